#pragma once
// What the panes read of an archive: its kind (by the extension alone), its whole member
// index, and one member streamed to a sink. Zip archives are read with our zip reader,
// 7z archives with the 7z reader; nothing here touches a tab.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_index.h"
#include "archive/sevenz_reader.h"
#include "util/channel.h"
#include "util/error.h"

namespace tf {

enum class ArchiveKind { Zip, SevenZip };

// The text after the last '.' of the final component, compared without regard to case:
// "zip" or "7z". None for a path without a final component, for "..", for a name without
// '.', and for a name whose only '.' is its first character (".zip").
std::optional<ArchiveKind> archive_kind_of(const std::filesystem::path& path);

// "zip" or "7z", without regard to ASCII case.
bool is_archive_extension(std::string_view extension);

// A part of a multi-volume set, by the name of the final component alone, without regard
// to ASCII case: "name.7z.001" and "name.zip.001" (three digits or more), "name.z01" (two
// digits or more).
bool is_multi_volume_archive_name(const std::filesystem::path& path);

// "Multi-volume archives are not supported." in the interface language.
std::string multi_volume_archive_text();

// "Unsupported archive format." in the interface language.
std::string unsupported_archive_text();

// Every member in the archive's order, names normalised (members whose name is nothing
// but separators are left out). Zip: every member's local header is read and checked, so
// one encrypted or damaged member fails the whole index. Times: DOS fields as UTC (zip),
// the stored times to the tick (7z).
Result<std::vector<ArchiveIndexEntry>> read_archive_index(const std::filesystem::path& archive, ArchiveKind kind);

// Body of the background index read: reads the index and sends the result once (a
// receiver that is gone drops it), then asks the GUI for a frame.
void archive_index_thread(Sender<ArchiveIndexResult> sender, std::filesystem::path archive, ArchiveKind kind);

// Why streaming a member stopped: reading the archive, or the sink's own error.
struct MemberReadError {
    bool sink_failed = false;
    Error error;
};

// Streams the member `inner_name` (its stored name, or the normalised name the index
// shows) to `sink`, in pieces; nothing is held whole in memory. The zip member's size and
// CRC-32 are checked at its end, before the last call of the sink returns success.
[[nodiscard]] std::expected<void, MemberReadError> extract_archive_member(const std::filesystem::path& archive,
                                                                          std::string_view inner_name,
                                                                          const ByteSink& sink);

}  // namespace tf
