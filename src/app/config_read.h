#pragma once
// Reading the configuration file and the whole-file default.
#include <string_view>

#include "app/config.h"
#include "util/error.h"

namespace tf {

// The whole-file default: theme Dark, favorites = [H], both paths H (H = the profile
// folder, or "." when there is none or its name is not valid UTF-8), window 1440 x 880,
// font 15, nine empty session slots, no active session, Fr, scale 1.
AppConfig app_config_default();

// The strict reader: object or array form for every record, enumerations
// as "Name" or {"Name":null}, a repeated known key, a byte-order mark, trailing text, a
// number out of range (a float overflowing 32 bits included), null where none is allowed
// all fail. Unknown keys are skipped (their values must be well-formed JSON). The text
// must be valid UTF-8. The Error text says what failed and at which byte. Sessions are
// not padded here (see force_session_slots).
tf::Result<AppConfig> parse_config(std::string_view text);

struct ConfigLoad {
    AppConfig config;
    bool rejected = false;  // a file existed but was not usable (unreadable or rejected)
};

// Reads config_file_path() (which creates the configuration folder); a missing file
// gives the default (not rejected), an unusable one the default (rejected). Never fails,
// reports nothing, writes nothing.
ConfigLoad load_config();

// At start-up: exactly kSessionSlots slots, cut or padded with empty ones.
void force_session_slots(AppConfig& config);

}  // namespace tf
