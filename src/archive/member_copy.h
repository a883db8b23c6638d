#pragma once
// Copying one archive member to a file of the program's private temporary folder, so that
// it can be opened with its default application or in the text editor. Runs on a worker:
// the member streams through a small buffer into a new file, which replaces an older copy
// of that name only once it is complete.
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "util/error.h"

namespace tf {

// The copy is complete at `path`.
struct MemberCopied {
    std::filesystem::path path;
};
// Reading the member failed (alert "Cannot extract").
struct MemberReadFailed {
    std::string text;
};
// The temporary folder or file could not be made or written (alert "Cannot write
// temporary file").
struct MemberWriteFailed {
    std::string text;
};
using MemberCopyOutcome = std::variant<MemberCopied, MemberReadFailed, MemberWriteFailed>;

// `temp_folder` is one name inside the private temporary folder ("tarnwickfiler_open" or
// "tarnwickfiler_edit"), `file_name` the row's name, already checked as one component.
MemberCopyOutcome copy_member_to_temp(const std::filesystem::path& archive, std::string_view inner_name,
                                      std::string_view temp_folder, std::string_view file_name);

}  // namespace tf
