#pragma once
// The mark of where a file came from, which the system's warnings for downloaded files
// read: on Windows the file's Zone.Identifier stream ("[ZoneTransfer]", "ZoneId=3" for the
// Internet zone). Files taken out of a marked archive carry the archive's mark, files from
// a server the Internet zone's, as the system's own unpacker and browsers mark them. Linux
// keeps no such mark: reading finds none and writing does nothing.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace tf::platform {

// The mark the file carries (its text), or none.
std::optional<std::string> read_origin_mark(const std::filesystem::path& file);
// Gives the file the mark, replacing the one it had.
Result<void> write_origin_mark(const std::filesystem::path& file, std::string_view mark);
// The mark of a file that came from a server: the Internet zone.
std::string internet_origin_mark();
// "The file was written, but the mark of where it came from could not be given to it: …"
// in the interface language.
std::string origin_mark_failed_text(const Error& e);

// Stand-ins for tests: while set, the two calls above go to them instead of the system.
struct OriginMarkHooks {
    std::function<std::optional<std::string>(const std::filesystem::path&)> read;
    std::function<Result<void>(const std::filesystem::path&, std::string_view)> write;
};
void set_origin_mark_hooks_for_tests(OriginMarkHooks hooks);

}  // namespace tf::platform
