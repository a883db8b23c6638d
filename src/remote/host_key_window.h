#pragma once
// The two windows that put a host-key question to the user: "New host key" and "The host
// key has changed". Each shows the key's type and fingerprints and two buttons; the
// answer is true to refuse the key, false to accept it.
#include <optional>
#include <string_view>

#include "remote/host_key.h"

namespace tf {

// The answer of one frame: nullopt while none was given.
using HostKeyAnswer = std::optional<bool>;

// Draws the window of `prompt` at the centre of the program's window and returns the
// answer given in this frame. `host_text` is the host as the user typed it;
// `configured_dark` tells the configured theme, which colours the changed-key border.
HostKeyAnswer host_key_window(const HostKeyPrompt& prompt, std::string_view host_text, bool configured_dark);

// The bodies inside the current window.
void host_key_changed_dialog(const HostKeyChanged& prompt, HostKeyAnswer& answer);
void host_key_new_dialog(std::string_view host_text, const HostKeyNew& prompt, HostKeyAnswer& answer);

}  // namespace tf
