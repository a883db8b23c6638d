// The libarchive functions the program calls (7z archives, the pictures inside office
// documents), each with the library's own name and prototype (the headers check them),
// forwarding to the library opened when first used.
#include "archive/libarchive_loader.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// clang-format off
#define TF_ARCHIVE_FUNCTIONS(X)                                                                     \
    X(archive_entry_atime) X(archive_entry_atime_is_set) X(archive_entry_atime_nsec)                 \
    X(archive_entry_birthtime) X(archive_entry_birthtime_is_set) X(archive_entry_birthtime_nsec)     \
    X(archive_entry_filetype) X(archive_entry_is_data_encrypted) X(archive_entry_mtime)              \
    X(archive_entry_mtime_is_set) X(archive_entry_mtime_nsec) X(archive_entry_pathname)              \
    X(archive_entry_pathname_utf8) X(archive_entry_size) X(archive_entry_size_is_set)                \
    X(archive_entry_symlink) X(archive_entry_symlink_utf8) X(archive_error_string)                   \
    X(archive_read_data) X(archive_read_free) X(archive_read_new) X(archive_read_next_header)         \
    X(archive_read_open) X(archive_read_open_fd) X(archive_read_support_format_7zip)                 \
    X(archive_read_support_format_zip) X(archive_set_error)
// clang-format on

enum Index : std::size_t { TF_LAZY_INDEX(TF_ARCHIVE_FUNCTIONS) };
// Built from the same list as Index, so an entry's i_ number and its place in this array stay in
// step. A function added to the list gets both at once.
constexpr const char* kNames[] = {TF_LAZY_NAMES(TF_ARCHIVE_FUNCTIONS)};

// The library's function `f`, null when the library could not be loaded.
#define TF_ARCHIVE(f) reinterpret_cast<decltype(&(::f))>(tf::libarchive_library().function(i_##f))

using tf::platform::call_if;
using tf::platform::call_or;

}  // namespace

tf::platform::LazyLibrary& tf::libarchive_library() {
    // A function-local static is constructed once, on the first call, even when several threads
    // arrive together. Every forwarder below therefore shares this one object.
    static platform::LazyLibrary lib(TF_LIBARCHIVE_SONAME, kNames);
    return lib;
}

extern "C" {

// An entry only comes from a loaded library; without it the getters give "not set".
time_t archive_entry_atime(struct archive_entry* e) { return call_or(TF_ARCHIVE(archive_entry_atime), time_t{0}, e); }
// The fallback 0 reads as "not set", which is what lets a caller tell the zero time given above
// from a real timestamp at the epoch.
int archive_entry_atime_is_set(struct archive_entry* e) {
    return call_or(TF_ARCHIVE(archive_entry_atime_is_set), 0, e);
}
long archive_entry_atime_nsec(struct archive_entry* e) { return call_or(TF_ARCHIVE(archive_entry_atime_nsec), 0L, e); }
time_t archive_entry_birthtime(struct archive_entry* e) {
    return call_or(TF_ARCHIVE(archive_entry_birthtime), time_t{0}, e);
}
int archive_entry_birthtime_is_set(struct archive_entry* e) {
    return call_or(TF_ARCHIVE(archive_entry_birthtime_is_set), 0, e);
}
long archive_entry_birthtime_nsec(struct archive_entry* e) {
    return call_or(TF_ARCHIVE(archive_entry_birthtime_nsec), 0L, e);
}
// The fallback 0 equals none of the AE_IF types, so such an entry passes for neither a file, a
// folder nor a link.
__LA_MODE_T archive_entry_filetype(struct archive_entry* e) {
    return call_or(TF_ARCHIVE(archive_entry_filetype), static_cast<__LA_MODE_T>(0), e);
}
int archive_entry_is_data_encrypted(struct archive_entry* e) {
    return call_or(TF_ARCHIVE(archive_entry_is_data_encrypted), 0, e);
}
time_t archive_entry_mtime(struct archive_entry* e) { return call_or(TF_ARCHIVE(archive_entry_mtime), time_t{0}, e); }
int archive_entry_mtime_is_set(struct archive_entry* e) {
    return call_or(TF_ARCHIVE(archive_entry_mtime_is_set), 0, e);
}
long archive_entry_mtime_nsec(struct archive_entry* e) { return call_or(TF_ARCHIVE(archive_entry_mtime_nsec), 0L, e); }
const char* archive_entry_pathname(struct archive_entry* e) {
    return call_or(TF_ARCHIVE(archive_entry_pathname), static_cast<const char*>(nullptr), e);
}
// Null is also libarchive's own answer when a name cannot be given as UTF-8, so callers have to
// test for it even with the library loaded.
const char* archive_entry_pathname_utf8(struct archive_entry* e) {
    return call_or(TF_ARCHIVE(archive_entry_pathname_utf8), static_cast<const char*>(nullptr), e);
}
// A size of 0 is ambiguous alone: an empty file has it with archive_entry_size_is_set nonzero, an
// undeclared size with that at 0.
la_int64_t archive_entry_size(struct archive_entry* e) {
    return call_or(TF_ARCHIVE(archive_entry_size), la_int64_t{0}, e);
}
int archive_entry_size_is_set(struct archive_entry* e) { return call_or(TF_ARCHIVE(archive_entry_size_is_set), 0, e); }
const char* archive_entry_symlink(struct archive_entry* e) {
    return call_or(TF_ARCHIVE(archive_entry_symlink), static_cast<const char*>(nullptr), e);
}
const char* archive_entry_symlink_utf8(struct archive_entry* e) {
    return call_or(TF_ARCHIVE(archive_entry_symlink_utf8), static_cast<const char*>(nullptr), e);
}
const char* archive_error_string(struct archive* a) {
    // Tested by hand instead of through call_or, whose fallback argument would be evaluated on
    // every call. Here failure_text() is asked only when the function is absent, and `a`, null in
    // that case, is not touched.
    if (auto f = TF_ARCHIVE(archive_error_string)) return f(a);
    return tf::libarchive_library().failure_text();
}
// The fallback has to be negative: 0 means the end of the entry's data, so a read loop would take
// it for a complete, empty member.
la_ssize_t archive_read_data(struct archive* a, void* buf, size_t n) {
    return call_or(TF_ARCHIVE(archive_read_data), la_ssize_t{ARCHIVE_FATAL}, a, buf, n);
}
int archive_read_free(struct archive* a) { return call_or(TF_ARCHIVE(archive_read_free), int{ARCHIVE_FATAL}, a); }
struct archive* archive_read_new(void) {
    return call_or(TF_ARCHIVE(archive_read_new), static_cast<struct archive*>(nullptr));
}
// ARCHIVE_FATAL and not ARCHIVE_EOF, which would look like an archive without entries. `*e` is
// left as it was on this path.
int archive_read_next_header(struct archive* a, struct archive_entry** e) {
    return call_or(TF_ARCHIVE(archive_read_next_header), int{ARCHIVE_FATAL}, a, e);
}
int archive_read_open(struct archive* a, void* data, archive_open_callback* open, archive_read_callback* read,
                      archive_close_callback* close) {
    return call_or(TF_ARCHIVE(archive_read_open), int{ARCHIVE_FATAL}, a, data, open, read, close);
}
// The descriptor stays the caller's to close, whether or not the open succeeds.
int archive_read_open_fd(struct archive* a, int fd, size_t block_size) {
    return call_or(TF_ARCHIVE(archive_read_open_fd), int{ARCHIVE_FATAL}, a, fd, block_size);
}
int archive_read_support_format_7zip(struct archive* a) {
    return call_or(TF_ARCHIVE(archive_read_support_format_7zip), int{ARCHIVE_FATAL}, a);
}
int archive_read_support_format_zip(struct archive* a) {
    return call_or(TF_ARCHIVE(archive_read_support_format_zip), int{ARCHIVE_FATAL}, a);
}
// The message is formatted here and handed over whole.
void archive_set_error(struct archive* a, int err, const char* fmt, ...) {
    auto f = TF_ARCHIVE(archive_set_error);
    // Leaves before va_start, so there is no argument list to end on this path.
    if (!f) return;
    va_list args;
    va_start(args, fmt);
    va_list again;
    // The measuring pass uses up `args`, so the copy for the second pass has to be taken before
    // it.
    va_copy(again, args);
    // With no buffer this only counts the characters, without the terminator; a negative result is
    // a formatting error and ends as an empty message.
    const int n = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    // The limit counts the terminator: "bad %d" with 42 gives n = 6, so 7 is passed, and the final
    // null lands on the string's own. Passing 6 would cut the last digit.
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, fmt, again);
    va_end(again);
    // Passed as an argument to "%s", so a percent sign in the finished text is not read as a
    // format again.
    f(a, err, "%s", text.c_str());
}

}  // extern "C"
