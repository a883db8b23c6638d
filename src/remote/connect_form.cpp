/*
 * Carries a connection form from typed text to an open backend, and from there to a stored
 * favorite. validate_and_connect checks the host and port, makes an event channel and a reply
 * channel, and gives a detached worker its own copy of the location, so form and worker meet only
 * through the channels. The worker finishes by sending Connected or Failed. Before that, the
 * host-key callable may send a question on the same event channel and block until the reply
 * channel brings an answer or closes.
 */
#include "remote/connect_form.h"

#include <fmt/format.h>

#include <mutex>

#include "platform/thread.h"
#include "remote/password_protect.h"
#include "remote/remote_connect.h"
#include "util/lang.h"
#include "util/trim.h"

namespace tf {
namespace {

// Connects with `connect` and sends Connected or Failed.
void connect_and_report(Sender<ConnectEvent> events, RemoteLocation location, HostKeyCallback on_host_key,
                        const RemoteConnector& connect) {
    auto backend = connect(location, on_host_key);
    // The callable holds a sender of the same channel: drop it, so that only this
    // worker's end keeps the channel open.
    on_host_key = nullptr;
    if (!backend) {
        events.send(ConnectEvent{connect_event::Failed{backend.error().text}});
        return;
    }
    // Worked out before the event is built, because the braces below move `location` away first.
    std::filesystem::path root = remote_virtual_root(location);
    events.send(ConnectEvent{connect_event::Connected{std::move(location), std::move(root), std::move(*backend)}});
}

}  // namespace

ConnectForm new_connect_form(PaneSide side) {
    ConnectForm form;
    form.side = side;
    return form;
}

ConnectForm connect_form_from_favorite(const RemoteFavorite& favorite, PaneSide side) {
    ConnectForm form = new_connect_form(side);
    form.protocol = favorite.protocol;
    form.host = favorite.host;
    form.port = fmt::format("{}", favorite.port);
    form.username = favorite.username;
    form.root_path = favorite.root_path;
    form.insecure_http = favorite.insecure_http;
    // Without a sealed password the field stays empty, as new_connect_form left it.
    if (favorite.password_protected) form.password = unprotect_password(*favorite.password_protected);
    return form;
}

std::uint16_t remote_default_port(RemoteProtocol protocol) {
    switch (protocol) {
        case RemoteProtocol::Ftp: return 21;
        case RemoteProtocol::Sftp: return 22;
        case RemoteProtocol::WebDav: return 443;
    }
    // Reached only by a value outside the enumerators; it gets the SFTP port.
    return 22;
}

std::optional<std::uint16_t> parse_port_text(std::string_view text) {
    const std::string t = trim_unicode_space(text);
    std::string_view digits(t);
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Checked after each digit, so `value` is at most 65535 before the next step and the
        // 32-bit product cannot overflow: "65536" goes from 6553 to 65536 and is refused, while
        // "00022" gives 22.
        if (value > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

HostKeyCallback host_key_prompt_callback(Sender<ConnectEvent> events, Receiver<bool> replies) {
    // Copies of the callable share the reply channel; one question waits at a time.
    struct Shared {
        Sender<ConnectEvent> events;
        std::mutex mutex;
        Receiver<bool> replies;
    };
    // A mutex cannot be copied, so the state sits behind a shared pointer that copies of the
    // callable can hold.
    auto shared = std::make_shared<Shared>();
    shared->events = std::move(events);
    shared->replies = std::move(replies);
    return [shared](const HostKeyPrompt& prompt) -> bool {
        // Held from the question until its answer: replies carry no mark of their question, so two
        // callers waiting at once could take each other's.
        std::lock_guard lock(shared->mutex);
        if (!shared->events.send(ConnectEvent{connect_event::HostKeyQuestion{prompt}})) return true;
        bool refuse = true;
        if (shared->replies.recv(refuse) != RecvStatus::Value) return true;
        return refuse;
    };
}

void remote_connect_thread(Sender<ConnectEvent> events, RemoteLocation location, HostKeyCallback on_host_key) {
    connect_and_report(std::move(events), std::move(location), std::move(on_host_key), remote_connector());
}

void validate_and_connect(std::optional<ConnectForm>& form) {
    if (!form) return;
    ConnectForm& f = *form;
    std::string host = trim_unicode_space(f.host);
    // Both checks return before any channel is replaced, so a refused form leaves an earlier
    // connect's channels in place.
    if (host.empty()) {
        f.error = std::string(tr("L'hote est requis.", "Host is required."));
        return;
    }
    const auto port = parse_port_text(f.port);
    if (!port) {
        f.error = std::string(tr("Port invalide.", "Invalid port."));
        return;
    }
    std::string root = trim_unicode_space(f.root_path);
    if (root.empty()) root = "/";
    f.error.reset();
    f.connecting = true;

    RemoteLocation location;
    location.host = std::move(host);
    location.port = *port;
    // Unlike host and root, the user name and password go untrimmed, as blanks can belong to them.
    location.username = f.username;
    location.password = f.password;
    location.root_path = std::move(root);
    location.insecure_http = f.insecure_http;
    location.protocol = f.protocol;

    auto [event_tx, event_rx] = make_channel<ConnectEvent>();
    auto [reply_tx, reply_rx] = make_channel<bool>();
    // Copies `event_tx`, so it must come before the move into the worker.
    HostKeyCallback callback = host_key_prompt_callback(event_tx, std::move(reply_rx));
    // The earlier connect's ends go first: its result is then lost.
    f.events = std::move(event_rx);
    // Replacing the old sender also wakes an earlier worker waiting for an answer: its receive
    // fails and it refuses the key.
    f.host_key_reply = std::move(reply_tx);
    // When no thread can be made the body is dropped with its senders: the closed channel
    // then reads as an internal error.
    // The worker gets the connector of this moment.
    platform::spawn_detached_thread([tx = std::move(event_tx), location = std::move(location),
                                     callback = std::move(callback), connect = remote_connector()]() mutable {
        connect_and_report(std::move(tx), std::move(location), std::move(callback), connect);
    });
}

RemoteFavorite favorite_from_form(const ConnectForm& form,
                                  const std::function<std::optional<std::string>(std::string_view)>& protect) {
    RemoteFavorite fav;
    fav.label = fmt::format("{}@{}", form.username, form.host);
    fav.protocol = form.protocol;
    fav.host = form.host;
    // An unreadable "abc" with FTP gives 21, but a typed "0" parses and is kept.
    fav.port = parse_port_text(form.port).value_or(remote_default_port(form.protocol));
    fav.username = form.username;
    fav.root_path = form.root_path;
    fav.insecure_http = form.insecure_http;
    // `protect` is tested because calling an empty std::function throws.
    if (form.save_password && !form.password.empty() && protect) fav.password_protected = protect(form.password);
    return fav;
}

void store_remote_favorite(std::vector<RemoteFavorite>& favorites, RemoteFavorite favorite) {
    for (RemoteFavorite& f : favorites) {
        // Folder, label and password are not compared, so saving again with another folder updates
        // the entry, while port 2222 instead of 22 adds a second one.
        if (f.host == favorite.host && f.port == favorite.port && f.username == favorite.username &&
            f.protocol == favorite.protocol) {
            // The whole entry is replaced: a new favorite without a sealed password drops the old
            // one's.
            f = std::move(favorite);
            return;
        }
    }
    favorites.push_back(std::move(favorite));
}

}  // namespace tf
