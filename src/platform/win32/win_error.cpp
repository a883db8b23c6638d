/*
 * Turns system error codes into Error values that hold a readable message and a C library error
 * number. win32_error does the main work: it asks the system for the text, trims it, passes it
 * through drop_inserts, converts it to UTF-8 and adds the number from errno_of. last_error,
 * hresult_error and the system category branch of error_of_code all go through it, while other
 * categories go to os_error. hresult_error then replaces the number, because errno_of does not
 * know the layout of an HRESULT.
 */
#include "platform/win32/win_error.h"

// winsock2.h comes before windows.h, which would otherwise bring the old socket header.
#include <windows.h>
#include <winsock2.h>

#include <cerrno>
#include <string>

#include <fmt/format.h>

#include "platform/win32/win_text.h"
#include "util/lang.h"

namespace tf::platform::win {

// Several system codes fold into one number, so the way back is lost; the original code survives
// only in the message text. Zero has no case here and gives EIO like an unknown code.
int errno_of(std::uint32_t code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_PATHNAME:
        case ERROR_NO_MORE_FILES: return ENOENT;
        case ERROR_DIRECTORY: return ENOTDIR;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_ACCESS_DENIED:
        case ERROR_INVALID_ACCESS:
        case ERROR_CANNOT_MAKE:
        case ERROR_NETWORK_ACCESS_DENIED:
        case ERROR_PRIVILEGE_NOT_HELD: return EACCES;
        case ERROR_WRITE_PROTECT: return EROFS;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_BUSY:
        case ERROR_DRIVE_LOCKED:
        case ERROR_USER_MAPPED_FILE: return EBUSY;
        case ERROR_NOT_SAME_DEVICE: return EXDEV;
        case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_FILE_TOO_LARGE: return EFBIG;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_PARAMETER:
        case ERROR_NEGATIVE_SEEK: return EINVAL;
        case ERROR_INVALID_HANDLE: return EBADF;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
        case ERROR_CALL_NOT_IMPLEMENTED: return EOPNOTSUPP;
        case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
        case ERROR_OPERATION_ABORTED: return EINTR;
        case ERROR_SEM_TIMEOUT:
        case WAIT_TIMEOUT:
        case WSAETIMEDOUT: return ETIMEDOUT;
        case WSAEINTR: return EINTR;
        case WSAEACCES: return EACCES;
        case WSAEINVAL: return EINVAL;
        case WSAEWOULDBLOCK: return EWOULDBLOCK;
        case WSAENOTSOCK:
        case WSAEBADF: return EBADF;
        case WSAEADDRINUSE: return EADDRINUSE;
        case WSAEADDRNOTAVAIL: return EADDRNOTAVAIL;
        case WSAENETDOWN: return ENETDOWN;
        case WSAENETUNREACH: return ENETUNREACH;
        case WSAECONNABORTED: return ECONNABORTED;
        case WSAECONNRESET: return ECONNRESET;
        case WSAENOTCONN: return ENOTCONN;
        case WSAECONNREFUSED: return ECONNREFUSED;
        case WSAEHOSTUNREACH: return EHOSTUNREACH;
        case WSAENAMETOOLONG: return ENAMETOOLONG;
        default: return EIO;
    }
}

// An HRESULT with the Win32 facility holds the Win32 code in its low 16 bits: 0x80070005 gives 5,
// access denied, and so EACCES. E_ACCESSDENIED, E_OUTOFMEMORY and E_INVALIDARG have this form,
// which is why the switch below does not list them.
int errno_of_hresult(std::int32_t hresult) {
    const HRESULT hr = static_cast<HRESULT>(hresult);
    if (HRESULT_FACILITY(hr) == FACILITY_WIN32) return errno_of(static_cast<std::uint32_t>(HRESULT_CODE(hr)));
    switch (hr) {
        case E_NOTIMPL:
        case E_NOINTERFACE: return EOPNOTSUPP;
        case E_ABORT: return EINTR;
        case E_POINTER: return EINVAL;
        default: return EIO;
    }
}

namespace {

// A system text read with its inserts ignored still holds them ("Bad EXE format for %1."):
// each "%n" (with its "!format!" when it has one) is dropped, and the spaces left before a
// mark or at either end with it. "%%" stays a "%", "%n" line breaks become spaces.
std::wstring drop_inserts(const std::wstring& msg) {
    // Works in two passes: the first drops the inserts, the second tidies the spaces they leave.
    // "Bad EXE format for %1." becomes "Bad EXE format for ." in the first and "Bad EXE format
    // for." in the second.
    std::wstring out;
    for (std::size_t i = 0; i < msg.size(); ++i) {
        // A "%" that ends the text introduces nothing and is kept.
        if (msg[i] != L'%' || i + 1 == msg.size()) {
            out += msg[i];
            continue;
        }
        const wchar_t next = msg[i + 1];
        if (next >= L'1' && next <= L'9') {
            i += 1;
            while (i + 1 < msg.size() && msg[i + 1] >= L'0' && msg[i + 1] <= L'9') ++i;
            if (i + 1 < msg.size() && msg[i + 1] == L'!') {
                // Without a closing "!" only the number is dropped, and the "!" stays as ordinary
                // text.
                const std::size_t end = msg.find(L'!', i + 2);
                if (end != std::wstring::npos) i = end;
            }
            while (!out.empty() && out.back() == L' ') out.pop_back();
            // One space stays in place of the insert, so that the words on both sides do not run
            // together; the second pass removes it if another space or a mark follows.
            if (!out.empty()) out += L' ';
        } else if (next == L'%') {
            out += L'%';
            ++i;
        } else if (next == L'n') {
            out += L' ';
            ++i;
        } else {
            // An unknown sequence keeps its "%", and the next turn of the loop reads the character
            // after it as usual.
            out += msg[i];
        }
    }
    std::wstring tidy;
    for (const wchar_t c : out) {
        const bool mark = c == L'.' || c == L',' || c == L';' || c == L':' || c == L'!' || c == L'?';
        if (mark) {
            while (!tidy.empty() && tidy.back() == L' ') tidy.pop_back();
        }
        // Skips a space at the start or after another space, so "file %1 not found" ends as "file
        // not found".
        if (c == L' ' && (tidy.empty() || tidy.back() == L' ')) continue;
        tidy += c;
    }
    while (!tidy.empty() && tidy.back() == L' ') tidy.pop_back();
    return tidy;
}

}  // namespace

Error win32_error(std::uint32_t code) {
    wchar_t* buf = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
    // buf, hence the cast; it must be released with LocalFree. No insert arguments are passed, so
    // FORMAT_MESSAGE_IGNORE_INSERTS is needed to keep the call from looking for them.
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::wstring msg = n > 0 && buf != nullptr ? std::wstring(buf, n) : std::wstring();
    if (buf != nullptr) ::LocalFree(buf);
    while (!msg.empty() && (msg.back() == L'\n' || msg.back() == L'\r' || msg.back() == L' ')) msg.pop_back();
    msg = drop_inserts(msg);
    // A code the system has no text for, or whose text is empty once tidied, still gives a message
    // that names the code.
    std::string text = msg.empty() ? fmt::format("{} {}", tr("erreur Windows", "Windows error"), code) : to_utf8(msg);
    return Error{fmt::format("{} (os error {})", text, code), errno_of(code)};
}

// Must be called straight after the failed call, since other system calls may overwrite the
// thread's last error.
Error last_error() { return win32_error(::GetLastError()); }

Error hresult_error(std::int32_t hresult) {
    // The system's table also has texts for HRESULT values, so the whole value is looked up and
    // shown as an unsigned decimal: 0x80070005 appears as 2147942405.
    Error e = win32_error(static_cast<std::uint32_t>(hresult));
    e.os_code = errno_of_hresult(hresult);
    return e;
}

Error error_of_code(const std::error_code& ec) {
    if (ec.category() == std::system_category()) return win32_error(static_cast<std::uint32_t>(ec.value()));
    return os_error(ec.value());
}

}  // namespace tf::platform::win
