/*
 * Drives a network connection from the form to an open tab. `app.connect_form` holds the whole
 * attempt: validation starts the connect, each frame then takes at most one event from the form's
 * channel, and a host-key question is answered through its reply channel. Success stores the
 * favorite if wanted, adds the remote tab and drops the form; failure keeps the form for another
 * try.
 */
#include "app/actions/connect_actions.h"

#include "app/app.h"
#include "app/config_write.h"
#include "pane/listing.h"
#include "remote/password_protect.h"
#include "util/lang.h"
#include "util/repaint.h"

namespace tf {
namespace {

// The attempt is over: back to editing with `text` shown.
void end_attempt(ConnectForm& form, std::string text) {
    // Dropping the channels makes `take_connect_event` return early until a new attempt sets them
    // again. The fields the user typed are left alone.
    form.connecting = false;
    form.events.reset();
    form.host_key_prompt.reset();
    form.host_key_reply.reset();
    form.error = std::move(text);
}

void open_remote_tab(App& app, PaneSide side, connect_event::Connected connected) {
    Tab tab;
    // Copied here because `virtual_root` is moved into the remote state below.
    tab.path = connected.virtual_root;
    RemoteTabState remote;
    remote.location = std::move(connected.location);
    remote.virtual_root = std::move(connected.virtual_root);
    remote.connection = share_connection(std::move(connected.backend));
    tab.remote = std::move(remote);
    // The listing is read once the tab has its connection and before it joins the pane.
    tab_reload_listing(tab, false);
    Pane& pane = app.pane(side);
    pane.tabs.push_back(std::move(tab));
    pane.active = pane.tabs.size() - 1;
    app.active_side = side;
}

}  // namespace

void open_connect_form(App& app, PaneSide side) { app.connect_form = new_connect_form(side); }

void connect_remote_favorite(App& app, std::size_t index) {
    // Checked before the form is replaced, so a bad index leaves an open form untouched.
    if (index >= app.config.remote_favorites.size()) return;
    app.connect_form = connect_form_from_favorite(app.config.remote_favorites[index], app.active_side);
    validate_and_connect(app.connect_form);
}

void validate_and_connect(App& app) { validate_and_connect(app.connect_form); }

void save_remote_favorite(App& app) {
    if (!app.connect_form) return;
    RemoteFavorite fav = favorite_from_form(*app.connect_form, [](std::string_view p) { return protect_password(p); });
    store_remote_favorite(app.config.remote_favorites, std::move(fav));
    save_config_unreported(app.config, app.config_save);
}

void take_connect_event(App& app) {
    if (!app.connect_form || !app.connect_form->events) return;
    ConnectForm& form = *app.connect_form;
    ConnectEvent event;
    switch (form.events->try_recv(event)) {
        // Nothing has come yet, so a repaint is asked for to have this function called again.
        case RecvStatus::Empty: request_repaint(); return;
        case RecvStatus::Closed:
            end_attempt(form, std::string(tr("Erreur interne de connexion.", "Internal connection error.")));
            // The sender went away without a final event, which is shown as an error so the form
            // does not stay in its connecting state.
            return;
        case RecvStatus::Value: break;
    }
    if (auto* failed = std::get_if<connect_event::Failed>(&event)) {
        end_attempt(form, std::move(failed->text));
        return;
    }
    if (auto* question = std::get_if<connect_event::HostKeyQuestion>(&event)) {
        // `events` stays in place: the same attempt goes on after the answer, and later frames
        // keep reading from it.
        form.host_key_prompt = std::move(question->prompt);
        return;
    }
    auto& connected = std::get<connect_event::Connected>(event);
    form.host_key_prompt.reset();
    // The favorite is built from the open form, so it must be stored before the reset at the end.
    // `form` refers into `app.connect_form` and is not to be used after that reset.
    if (form.save_as_favorite) save_remote_favorite(app);
    const PaneSide side = form.side;
    open_remote_tab(app, side, std::move(connected));
    app.connect_form.reset();
}

void answer_host_key(App& app, bool refuse) {
    if (!app.connect_form) return;
    ConnectForm& form = *app.connect_form;
    form.host_key_prompt.reset();
    if (form.host_key_reply) (void)form.host_key_reply->send(refuse);  // a worker gone has stopped asking
}

void install_connect_hooks(App& app) {
    app.pane_views.hooks.new_connect_form = open_connect_form;
    app.pane_views.hooks.connect_remote_favorite = connect_remote_favorite;
}

}  // namespace tf
