// Saved passwords sealed by the system's data-protection service for the current user,
// without a description, extra entropy or any prompt (platform/data_protection.h): the
// stored text is the Base64 of the service's blob.
#include "platform/data_protection.h"
#include "remote/password_protect.h"
#include "util/base64.h"
#include "util/secure_zero.h"
#include "util/utf8.h"

namespace tf {

std::optional<std::string> protect_password(std::string_view password) {
    auto blob = platform::protect_for_user(password);
    if (!blob) return std::nullopt;
    return base64_encode(*blob);
}

std::string unprotect_password(std::string_view stored) {
    if (stored.empty()) return {};
    auto blob = base64_decode_lenient(stored);
    if (!blob || blob->empty()) return {};
    auto plain = platform::unprotect_for_user(*blob);
    if (!plain) return {};
    if (!is_valid_utf8(*plain)) {
        secure_zero(plain->data(), plain->size());
        return {};
    }
    return std::move(*plain);
}

}  // namespace tf
