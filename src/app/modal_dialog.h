#pragma once
// The one modal dialog open at a time. Each kind of dialog is one alternative.
#include <cstddef>
#include <string>
#include <variant>

namespace tf {

// Naming a new session, or renaming one.
struct SessionNameDialog {
    std::string session_name;
    std::size_t slot = 0;
    bool is_new = true;
};

using ModalDialog = std::variant<SessionNameDialog>;

}  // namespace tf
