#pragma once
// Saved passwords of remote favorites, sealed for the current user account and stored as
// Base64 text. Where the system has a data-protection service (platform/data_protection.h,
// password_protect_win32.cpp) the stored text is the Base64 of its blob of the password's
// UTF-8 bytes. Elsewhere (password_protect_linux.cpp) a password is sealed with AES-256-GCM
// under a key of 32 random bytes kept in a file only this account can read (made on first
// use), and stored as Base64 of: version byte (1), nonce (12 bytes), ciphertext, tag (16
// bytes).
// A text sealed for another account or on another machine (or under a key file made again)
// does not open: its password is simply not known.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tf {

// The stored text of `password` (its UTF-8 bytes), or nullopt when it cannot be sealed
// (the service refuses, no key file can be read or made). Silent: the caller keeps no
// password then.
std::optional<std::string> protect_password(std::string_view password);

// The password of a stored text; empty for an absent or empty text, text that is not
// Base64 (blanks, line ends and '=' are ignored), a seal that does not open for this
// account, and bytes that are not UTF-8. Never reports a failure.
std::string unprotect_password(std::string_view stored);

// The key file's form only (password_protect_linux.cpp):
// <local application data>/TarnwickFiler/TarnwickFiler/remote.key; nullopt when the system
// gives no such folder.
std::optional<std::filesystem::path> password_key_file();
// protect_password and unprotect_password under the key in `key_file`.
std::optional<std::string> protect_password_with(std::string_view password, const std::filesystem::path& key_file);
std::string unprotect_password_with(std::string_view stored, const std::filesystem::path& key_file);

}  // namespace tf
