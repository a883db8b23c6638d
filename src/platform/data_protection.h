#pragma once
// Secrets sealed for the current user account by the system's data-protection service, so
// that only this account (on Windows: this user, with the keys the system keeps for it)
// opens them again: CryptProtectData and CryptUnprotectData for the current user, without a
// description, extra entropy or any prompt. The sealed bytes are the service's own blob.
// Only the Windows build has this service; the Linux build seals saved passwords under a
// key file of the account's own (private_key.h).
#include <string>
#include <string_view>

#include "util/error.h"

namespace tf::platform {

// The blob of `plain`. Error: the service refused (the system's text).
Result<std::string> protect_for_user(std::string_view plain);
// The bytes sealed in `blob`. Error: a damaged blob, one sealed for another account or on
// another machine, or any other refusal of the service (the system's text).
Result<std::string> unprotect_for_user(std::string_view blob);

}  // namespace tf::platform
