#include "platform/file_read.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/win32/win_file.h"
#include "util/lang.h"

namespace tf::platform {
namespace {

constexpr const char* kNotRegularEn = "not a regular file";
constexpr const char* kNotRegularFr = "pas un fichier ordinaire";

// Folders get the system's own error, other special files the fixed text.
Result<void> require_regular(FileType type) {
    if (type == FileType::Regular) return {};
    if (type == FileType::Directory) return std::unexpected(os_error(EISDIR));
    return std::unexpected(not_a_regular_file_error());
}

}  // namespace

Error not_a_regular_file_error() { return Error{std::string(tr(kNotRegularFr, kNotRegularEn)), {}}; }

bool is_not_a_regular_file(const Error& e) {
    return !e.os_code && (e.text == kNotRegularEn || e.text == kNotRegularFr);
}

Result<ReadFile> open_regular_file(const std::filesystem::path& path, bool follow_link) {
    auto st = follow_link ? stat_info(path) : lstat_info(path);
    if (!st) return std::unexpected(st.error());
    if (!follow_link && st->type == FileType::Symlink) return std::unexpected(os_error(ELOOP));
    if (auto ok = require_regular(st->type); !ok) return std::unexpected(ok.error());
    auto file = ReadFile::open(path, follow_link);
    if (!file) return std::unexpected(file.error());
    // The item may have been replaced between the two looks: the open file decides.
    auto info = file->info();
    if (!info) return std::unexpected(info.error());
    if (auto ok = require_regular(info->type); !ok) return std::unexpected(ok.error());
    return file;
}

Result<ReadFile> open_listed_regular_file(const std::filesystem::path& path) {
    auto file = ReadFile::open(path, false);
    if (!file) return std::unexpected(file.error());
    auto info = file->info();
    if (!info) return std::unexpected(info.error());
    if (auto ok = require_regular(info->type); !ok) return std::unexpected(ok.error());
    return file;
}

Result<WholeFile> read_whole_file(const std::filesystem::path& path, std::size_t max_bytes, bool follow_link) {
    auto file = open_regular_file(path, follow_link);
    if (!file) return std::unexpected(file.error());
    auto info = file->info();
    if (!info) return std::unexpected(info.error());
    WholeFile out;
    out.info = *info;
    if (info->size > max_bytes) {
        out.too_large = true;
        return out;
    }
    // Sized by the status, grown when the file grows while it is read; one byte past the
    // limit is enough to tell it is too large.
    const std::size_t cap = max_bytes == std::numeric_limits<std::size_t>::max() ? max_bytes : max_bytes + 1;
    std::string& bytes = out.bytes;
    bytes.resize(static_cast<std::size_t>(info->size));
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (bytes.size() > max_bytes) break;
            bytes.resize(std::min<std::size_t>(bytes.size() + 65536, cap));
        }
        auto n = file->read(bytes.data() + done, bytes.size() - done);
        if (!n) return std::unexpected(n.error());
        if (*n == 0) break;
        done += *n;
    }
    bytes.resize(done);
    if (done > max_bytes) {
        out.too_large = true;
        out.info.size = std::max<std::uint64_t>(out.info.size, done);
        bytes.clear();
        bytes.shrink_to_fit();
    }
    return out;
}

Result<std::string> read_file_prefix(const std::filesystem::path& path, std::size_t max_bytes, bool follow_link) {
    auto file = open_regular_file(path, follow_link);
    if (!file) return std::unexpected(file.error());
    std::string bytes(max_bytes, '\0');
    std::size_t done = 0;
    while (done < max_bytes) {
        auto n = file->read(bytes.data() + done, max_bytes - done);
        if (!n) return std::unexpected(n.error());
        if (*n == 0) break;
        done += *n;
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace tf::platform
