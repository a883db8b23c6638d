/*
 * Holds the part of the file operations that leaves the actual system calls to other functions:
 * sorting errors by code, temporary names, descriptor ownership and the buffered copy. ReadFile,
 * WriteFile and DirHandle each own at most one descriptor, with -1 for none, and hand it on by
 * move.
 */
#include "platform/file_ops.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <string>

#include "platform/native_text.h"
#include "platform/process.h"
#include "platform/system_steps.h"
#include "util/lang.h"
#include "util/path_utf8.h"

namespace tf::platform {
namespace {

std::atomic<bool> g_no_unnamed_files{false};
std::atomic<bool> g_no_rename_noreplace{false};

}  // namespace

// ENOTDIR counts too: a parent in the path is not a folder, so nothing can exist below it.
bool is_not_found(const Error& e) { return e.os_code == ENOENT || e.os_code == ENOTDIR; }
bool is_cross_device(const Error& e) { return e.os_code == EXDEV; }
bool is_already_exists(const Error& e) { return e.os_code == EEXIST; }

// Told apart from the system's own errors by its code: no call of the system gives
// ELOOP for a folder opened this way once the link check is done.
Error folder_changed_error() {
    return Error{std::string(tr("Le dossier a ete remplace pendant le travail (par un lien ou un autre element) : "
                                "son contenu est laisse de cote.",
                                "The folder was replaced while the job ran (by a link or another item): its content "
                                "was left out.")),
                 ELOOP};
}
bool is_folder_changed(const Error& e) { return e.os_code == ELOOP; }

bool unnamed_files_forced_off() { return g_no_unnamed_files.load(std::memory_order_relaxed); }
bool rename_noreplace_forced_off() { return g_no_rename_noreplace.load(std::memory_order_relaxed); }

// Each call sets both switches, so a default FsFallbacks turns both off again.
void force_fs_fallbacks(const FsFallbacks& f) {
    g_no_unnamed_files.store(f.no_unnamed_files, std::memory_order_relaxed);
    g_no_rename_noreplace.store(f.no_rename_noreplace, std::memory_order_relaxed);
}

// Staying in the destination's folder lets the later rename stay on one file system. In process
// 812 the first two calls for "/a/b" give "/a/.tarnwickfiler-tmp-812-0" and
// "/a/.tarnwickfiler-tmp-812-1".
std::filesystem::path temp_path_beside(const std::filesystem::path& destination) {
    static std::atomic<std::uint64_t> counter{0};
    static const std::string prefix = ".tarnwickfiler-tmp-" + std::to_string(current_process_id()) + "-";
    const std::uint64_t n = counter.fetch_add(1, std::memory_order_relaxed);
    return destination.parent_path() / path_from_utf8(prefix + std::to_string(n));
}

// --- descriptors ---

namespace {

// Takes over the descriptor `from` holds, closing the one `fd` held before.
void take_descriptor(int& fd, int& from) noexcept {
    // Without this, a self-move would close the descriptor and lose it.
    if (&fd == &from) return;
    if (fd >= 0) close_descriptor(fd);
    fd = from;
    from = -1;
}

}  // namespace

ReadFile ReadFile::adopt(int fd) {
    ReadFile f;
    f.fd_ = fd;
    return f;
}

ReadFile& ReadFile::operator=(ReadFile&& o) noexcept {
    take_descriptor(fd_, o.fd_);
    return *this;
}

ReadFile::~ReadFile() {
    if (fd_ >= 0) close_descriptor(fd_);
}

WriteFile WriteFile::adopt(int fd) {
    WriteFile f;
    f.fd_ = fd;
    return f;
}

WriteFile& WriteFile::operator=(WriteFile&& o) noexcept {
    take_descriptor(fd_, o.fd_);
    return *this;
}

WriteFile::~WriteFile() {
    if (fd_ >= 0) close_descriptor(fd_);
}

DirHandle& DirHandle::operator=(DirHandle&& o) noexcept {
    take_descriptor(fd_, o.fd_);
    return *this;
}

DirHandle::~DirHandle() {
    if (fd_ >= 0) close_descriptor(fd_);
}

// --- data copy ---

Result<std::uint64_t> copy_data(ReadFile& from, WriteFile& to, std::uint64_t expected_size) {
    auto by_system = copy_data_by_system(from, to, expected_size);
    if (!by_system) return std::unexpected(by_system.error());
    // An empty optional means the system copied nothing itself, so the loop below does the work.
    if (*by_system) return **by_system;
    std::uint64_t total = 0;
    constexpr std::size_t kBuf = std::size_t{1} << 20;
    std::unique_ptr<char[]> buf(new char[kBuf]);
    for (;;) {
        std::size_t want = kBuf;
        if (expected_size > 0) {
            // With an expected size of 1,500,000 and full reads, the rounds ask for 1,048,576 and
            // 451,424 bytes, then stop here. Bytes appended to the source meanwhile are not
            // copied.
            if (total >= expected_size) return total;
            want = static_cast<std::size_t>(std::min<std::uint64_t>(kBuf, expected_size - total));
        }
        auto n = from.read(buf.get(), want);
        if (!n) return std::unexpected(n.error());
        // A source that shrank ends here with a total below the expected size and no error; the
        // caller can compare the two.
        if (*n == 0) return total;
        if (auto w = to.write_all(buf.get(), *n); !w) return std::unexpected(w.error());
        total += *n;
    }
}

}  // namespace tf::platform
