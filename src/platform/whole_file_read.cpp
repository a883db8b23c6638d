/*
 * Reads a regular file into memory under a byte limit, whole or as a prefix. Both readers loop
 * because one read may give fewer bytes than asked, and a failed read drops what was gathered. The
 * whole-file reader takes the status size as a first guess, and hands back an oversized file as
 * too_large without bytes.
 */
#include "platform/file_read.h"

// What reading whole files needs beyond opening them: the same on every system.
#include <algorithm>
#include <limits>

#include "util/lang.h"

namespace tf::platform {
namespace {

constexpr const char* kNotRegularEn = "not a regular file";
constexpr const char* kNotRegularFr = "pas un fichier ordinaire";

}  // namespace

Error not_a_regular_file_error() { return Error{std::string(tr(kNotRegularFr, kNotRegularEn)), {}}; }

// Either language matches, so the answer holds even if the language changed after the error was
// made.
bool is_not_a_regular_file(const Error& e) {
    return !e.os_code && (e.text == kNotRegularEn || e.text == kNotRegularFr);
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
        // Growing here keeps a read from asking for 0 bytes, which would look like the end. With
        // status size 10 and limit 12, the buffer goes to 13; a 13th byte ends the loop as too
        // large.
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

// A shorter file comes back whole, with nothing to tell it from a cut one.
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
