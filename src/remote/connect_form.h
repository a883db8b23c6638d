#pragma once
// The network connection form: what the user typed (or a saved favorite filled in), its
// checks, the worker thread that connects by protocol, and the messages by which that
// worker, and the host-key check while it runs, talk to the GUI thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pane/types.h"
#include "remote/host_key.h"
#include "remote/remote_favorite.h"
#include "remote/remote_fs.h"
#include "remote/remote_location.h"
#include "util/channel.h"
#include "util/error.h"

namespace tf {

namespace connect_event {
// The connect succeeded: the location used, the tab's virtual root and the open backend,
// which the message owns until a tab takes it.
struct Connected {
    RemoteLocation location;
    std::filesystem::path virtual_root;
    std::unique_ptr<RemoteFs> backend;
};
// The connect failed with the protocol's own text.
struct Failed {
    std::string text;
};
// The SSH check asks about a server key; the worker waits for the answer on the reply
// channel (true = refuse).
struct HostKeyQuestion {
    HostKeyPrompt prompt;
};
}  // namespace connect_event

using ConnectEvent = std::variant<connect_event::Connected, connect_event::Failed, connect_event::HostKeyQuestion>;

// The state of the network connection window (`App.connect_form`); present while the
// window is open.
struct ConnectForm {
    // The running connect's events; absent while no connect runs.
    std::optional<Receiver<ConnectEvent>> events;
    // Where the answer to a host-key question goes (true = refuse); dropping it refuses.
    std::optional<Sender<bool>> host_key_reply;
    std::string host;
    std::string port = "22";
    std::string username;
    std::string password;
    std::string root_path = "/";
    std::optional<std::string> error;
    std::optional<HostKeyPrompt> host_key_prompt;
    PaneSide side = PaneSide::Left;  // where the new tab opens
    bool insecure_http = false;
    bool save_as_favorite = true;
    bool save_password = true;
    bool connecting = false;
    RemoteProtocol protocol = RemoteProtocol::Sftp;
};

// A fresh form for the pane `side`: SFTP, port "22", remote folder "/", both save boxes on.
ConnectForm new_connect_form(PaneSide side);

// A fresh form for `side` filled from a favorite, its password unsealed (empty when it
// does not open).
ConnectForm connect_form_from_favorite(const RemoteFavorite& favorite, PaneSide side);

// 21, 22 or 443.
std::uint16_t remote_default_port(RemoteProtocol protocol);

// A port text without surrounding blanks, an optional '+', then decimal digits only, at
// most 65535 (0 included). nullopt otherwise.
std::optional<std::uint16_t> parse_port_text(std::string_view text);

// Checks the form and starts a connect: "Host is required." or "Invalid port." in `error`
// and nothing started, or `error` cleared, `connecting` set, the worker started and its
// channels in `events` and `host_key_reply` (replacing, and so abandoning, earlier ones).
// Nothing without a form.
void validate_and_connect(std::optional<ConnectForm>& form);

// The host-key callable of one connect: sends the question on `events`, then waits for
// the answer on `replies`; a failed send or a closed reply channel refuses the key.
HostKeyCallback host_key_prompt_callback(Sender<ConnectEvent> events, Receiver<bool> replies);

// The body of a connect worker: connects with remote_connector() (validate_and_connect's
// worker uses the one of the moment it started) and sends Connected or Failed. The event
// is dropped, and the backend with it, when the GUI no longer listens.
void remote_connect_thread(Sender<ConnectEvent> events, RemoteLocation location, HostKeyCallback on_host_key);

// The favorite a successful connect of `form` leaves: the texts as typed, the port read
// again (the protocol's default when unreadable), the label "<user>@<host>", the sealed
// password when it is to be saved and not empty (`protect` gives it; nullopt: none kept).
RemoteFavorite favorite_from_form(const ConnectForm& form,
                                  const std::function<std::optional<std::string>(std::string_view)>& protect);

// Puts `favorite` in place of the first one with the same host, port, user name and
// protocol (all compared exactly), or appends it.
void store_remote_favorite(std::vector<RemoteFavorite>& favorites, RemoteFavorite favorite);

}  // namespace tf
