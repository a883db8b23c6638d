#include "support/user_env.h"

#include <windows.h>

#include <stdlib.h>

#include "util/path_utf8.h"

namespace tf::test {

std::optional<std::string> get_env(const std::string& name) {
    const wchar_t* v = ::_wgetenv(utf8_to_utf16<wchar_t>(name).c_str());
    if (v == nullptr) return std::nullopt;
    return utf16_to_utf8(std::wstring_view(v));
}

// The C runtime's copy (getenv) and the system's (GetEnvironmentVariableW, what the system's
// own calls and the programs started read) both change.
void set_env(const std::string& name, const std::optional<std::string>& value) {
    const std::wstring n = utf8_to_utf16<wchar_t>(name);
    const std::wstring v = value ? utf8_to_utf16<wchar_t>(*value) : std::wstring();
    ::_wputenv_s(n.c_str(), v.c_str());  // an empty value removes the variable
    ::SetEnvironmentVariableW(n.c_str(), value ? v.c_str() : nullptr);
}

std::string private_temp_folder_name() { return "tarnwickfiler"; }

}  // namespace tf::test
