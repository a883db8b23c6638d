/*
 * Turns an archive file into an index or a stream of bytes, choosing the zip or the 7z path by the
 * file's extension. Both index readers build the same entry type and drop members whose name
 * normalises to nothing. Streaming opens the archive anew for each member, so no state is shared
 * between calls, and it keeps errors of the archive apart from errors of the sink. The index
 * thread body wraps the read in a channel: one result is sent, then a repaint is requested.
 */
#include "archive/archive_read.h"

#include <fmt/format.h>

#include <algorithm>

#include "archive/archive_names.h"
#include "archive/dos_time.h"
#include "archive/entry_paths.h"
#include "archive/zip_reader.h"
#include "platform/positional_file.h"
#include "util/file_time.h"
#include "util/lang.h"
#include "util/path_compare.h"
#include "util/repaint.h"

namespace tf {
namespace {

// Maps only 'A' to 'Z', whatever the locale; bytes of multi-byte UTF-8 characters pass through
// unchanged.
char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    return true;
}

Result<std::vector<ArchiveIndexEntry>> read_zip_index(const std::filesystem::path& path) {
    auto file = platform::PositionalFile::open(path);
    if (!file) return std::unexpected(file.error());
    auto zip = ZipArchive::open(std::move(*file));
    if (!zip) return std::unexpected(zip.error());
    std::vector<ArchiveIndexEntry> out;
    // An upper bound: members without a usable name are skipped below.
    out.reserve(zip->count());
    for (std::size_t i = 0; i < zip->count(); ++i) {
        // Runs before the name is looked at, so a damaged member fails the index even when its
        // name would have been left out.
        if (auto checked = zip->check_member(i); !checked) return std::unexpected(checked.error());
        const ZipMember& m = zip->member(i);
        ArchiveIndexEntry e;
        auto shown = zip_index_name(m.name);
        if (!shown) continue;
        e.name = std::move(*shown);
        // Asked of the stored name, because the ending separator that marks a folder need not
        // survive normalisation.
        e.is_dir = stored_name_is_dir(m.name);
        e.size = m.uncompressed_size;
        // A DOS time that does not convert, or that falls before 1970, leaves `modified` empty
        // instead of failing the index.
        if (auto secs = dos_to_unix_seconds(m.dos); secs && *secs >= 0) e.modified = file_time_from_unix(*secs, 0);
        out.push_back(std::move(e));
    }
    return out;
}

Result<std::vector<ArchiveIndexEntry>> read_7z_index(const std::filesystem::path& path) {
    auto entries = read_7z_entries(path);
    if (!entries) return std::unexpected(entries.error());
    std::vector<ArchiveIndexEntry> out;
    out.reserve(entries->size());
    for (SevenZipEntry& s : *entries) {
        ArchiveIndexEntry e;
        auto shown = sevenz_index_name(s.name);
        if (!shown) continue;
        e.name = std::move(*shown);
        e.is_dir = s.is_dir;
        e.size = s.size;
        e.modified = s.modified;
        out.push_back(std::move(e));
    }
    return out;
}

// For errors on the archive's side; a failing sink is reported with the flag set to true instead.
[[nodiscard]] std::expected<void, MemberReadError> read_failure(Error e) {
    return std::unexpected(MemberReadError{false, std::move(e)});
}

[[nodiscard]] std::expected<void, MemberReadError> stream_zip_member(const std::filesystem::path& path,
                                                                     std::string_view inner, const ByteSink& sink) {
    auto file = platform::PositionalFile::open(path);
    if (!file) return read_failure(file.error());
    auto zip = ZipArchive::open(std::move(*file));
    if (!zip) return read_failure(zip.error());
    const auto at = zip->find(inner);
    if (!at)
        return read_failure(
            Error{fmt::format("{} \"{}\"", tr("aucun membre nomme", "no member named"), inner), std::nullopt});
    auto reader = zip->open_member(*at);
    if (!reader) return read_failure(reader.error());
    // This buffer takes 64 KiB of the calling thread's stack.
    char buf[64 * 1024];
    for (;;) {
        auto n = reader->read(buf, sizeof buf);
        if (!n) return read_failure(n.error());
        // Zero bytes read means the end of the member. If a later read fails, the sink has already
        // received the earlier pieces, so its owner must be ready to discard partial output.
        if (*n == 0) return {};
        if (auto w = sink(buf, *n); !w) return std::unexpected(MemberReadError{true, w.error()});
    }
}

// The final component of a local path's text.
std::string_view final_component(std::string_view text) {
    // With drive syntax ':' separates too: "C:a.zip" gives "a.zip". A text that ends with a
    // separator gives an empty component.
    const std::size_t slash = text.find_last_of(kLocalPathSyntax == PathSyntax::Drive ? "/\\:" : "/");
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

// At least `least` characters, all ASCII digits.
bool all_digits(std::string_view s, std::size_t least) {
    // The length test also rejects an empty text, for which all_of would return true.
    if (s.size() < least) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<ArchiveKind> archive_kind_of(const std::filesystem::path& path) {
    const std::string& text = path_utf8(path);
    // `name` and `ext` are views into `text`, so `text` has to stay alive until the end.
    const std::string_view name = final_component(text);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    // "photos.old.ZIP" gives "ZIP" and so a zip; "photos." gives an empty extension and so no
    // kind.
    const std::string_view ext = name.substr(dot + 1);
    if (iequals(ext, "zip")) return ArchiveKind::Zip;
    if (iequals(ext, "7z")) return ArchiveKind::SevenZip;
    return std::nullopt;
}

bool is_archive_extension(std::string_view ext) { return iequals(ext, "zip") || iequals(ext, "7z"); }

bool is_multi_volume_archive_name(const std::filesystem::path& path) {
    const std::string& text = path_utf8(path);
    const std::string_view name = final_component(text);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view ext = name.substr(dot + 1);
    // name.z01, name.z02, ...: the parts before the last, name.zip, of a split zip.
    if ((ext.starts_with('z') || ext.starts_with('Z')) && all_digits(ext.substr(1), 2)) return true;
    // name.7z.001, name.zip.001, ...
    if (!all_digits(ext, 3)) return false;
    // "name.7z.001" leaves the stem "name.7z", whose extension "7z" makes it a volume. "data.001"
    // has no inner dot and ".7z.001" has its inner dot at position 0, so neither counts.
    const std::string_view stem = name.substr(0, dot);
    const std::size_t inner = stem.find_last_of('.');
    return inner != std::string_view::npos && inner > 0 && is_archive_extension(stem.substr(inner + 1));
}

std::string multi_volume_archive_text() {
    return std::string(tr("Les archives en plusieurs volumes ne sont pas prises en charge.",
                          "Multi-volume archives are not supported."));
}

std::string unsupported_archive_text() {
    return std::string(tr("Format d'archive non pris en charge.", "Unsupported archive format."));
}

Result<std::vector<ArchiveIndexEntry>> read_archive_index(const std::filesystem::path& path, ArchiveKind kind) {
    return kind == ArchiveKind::Zip ? read_zip_index(path) : read_7z_index(path);
}

void archive_index_thread(Sender<ArchiveIndexResult> sender, std::filesystem::path archive, ArchiveKind kind) {
    try {
        sender.send(read_archive_index(archive, kind));
    } catch (const std::exception& e) {
        // A std::exception, such as running out of memory on a large index, becomes an ordinary
        // error result, so the receiver gets a reason and not just a closed channel.
        sender.send(std::unexpected(Error{e.what(), std::nullopt}));
    }
    // Comes after the send, so that the frame it causes can find the result waiting.
    request_repaint();
}

[[nodiscard]] std::expected<void, MemberReadError> extract_archive_member(const std::filesystem::path& path,
                                                                          std::string_view inner_name,
                                                                          const ByteSink& sink) {
    const auto kind = archive_kind_of(path);
    if (!kind) return read_failure(Error{unsupported_archive_text(), std::nullopt});
    if (*kind == ArchiveKind::Zip) return stream_zip_member(path, inner_name, sink);
    // The 7z reader hands back one Error for both causes. The lambda records here, by reference,
    // whether the sink was the one that failed.
    bool sink_failed = false;
    auto r = read_7z_member(path, inner_name, [&](const char* data, std::size_t size) -> Result<void> {
        auto w = sink(data, size);
        if (!w) sink_failed = true;
        return w;
    });
    if (!r) return std::unexpected(MemberReadError{sink_failed, std::move(r.error())});
    return {};
}

}  // namespace tf
