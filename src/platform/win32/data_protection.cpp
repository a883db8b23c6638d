/*
 * Encrypts and decrypts byte strings through DPAPI under the current user's credentials. Both
 * directions check the length, lend the input to the service as a blob, and copy the output before
 * freeing the service's buffer.
 */
#include "platform/data_protection.h"

// windows.h comes first: the cryptography header needs its definitions.
#include <windows.h>

#include <dpapi.h>

#include "platform/win32/win_file.h"

namespace tf::platform {
namespace {

// The blob borrows the bytes, so they must outlive the call it is passed to.
DATA_BLOB blob_of(std::string_view bytes) {
    return DATA_BLOB{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

// The service's output copied, its buffer wiped (it may hold the secret) and released.
std::string take(DATA_BLOB& out) {
    std::string bytes(reinterpret_cast<const char*>(out.pbData), out.cbData);
    ::SecureZeroMemory(out.pbData, out.cbData);
    ::LocalFree(out.pbData);
    return bytes;
}

// Blob lengths are 32-bit: unchecked, 4 GiB plus 5 bytes would be cast to 5.
Result<void> fits(std::string_view bytes) {
    if (bytes.size() > 0x7fffffffu) return std::unexpected(win::win32_error(ERROR_INVALID_DATA));
    return {};
}

}  // namespace

Result<std::string> protect_for_user(std::string_view plain) {
    if (auto ok = fits(plain); !ok) return std::unexpected(ok.error());
    DATA_BLOB in = blob_of(plain);
    DATA_BLOB out{};
    // No extra entropy is given, and unprotect_for_user must match that. With UI forbidden, a call
    // that needs a prompt fails instead.
    if (!::CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::unexpected(win::last_error());
    // This output is encrypted, so it is freed without the wipe take() does.
    std::string blob(reinterpret_cast<const char*>(out.pbData), out.cbData);
    ::LocalFree(out.pbData);
    return blob;
}

Result<std::string> unprotect_for_user(std::string_view blob) {
    if (auto ok = fits(blob); !ok) return std::unexpected(ok.error());
    DATA_BLOB in = blob_of(blob);
    DATA_BLOB out{};
    if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::unexpected(win::last_error());
    return take(out);
}

}  // namespace tf::platform
