#include "support/env_vars.h"

#include <stdlib.h>

#include "util/path_utf8.h"

namespace tf::test {

// The wide forms: the narrow ones read and write the ANSI code page. The C runtime's
// _wputenv_s sets the process's environment as well (the one a started program inherits);
// an empty value removes the variable.
std::optional<std::string> env_var(const std::string& name) {
    const wchar_t* v = ::_wgetenv(utf8_to_utf16<wchar_t>(name).c_str());
    if (v == nullptr) return std::nullopt;
    return utf16_to_utf8(std::wstring_view(v));
}

void set_env_var(const std::string& name, const std::optional<std::string>& value) {
    const std::wstring n = utf8_to_utf16<wchar_t>(name);
    ::_wputenv_s(n.c_str(), value ? utf8_to_utf16<wchar_t>(*value).c_str() : L"");
}

}  // namespace tf::test
