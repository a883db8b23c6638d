#pragma once
// The network connection window: the protocol chips, the saved remote favorites, the
// fields, the check boxes, the form's error and the Connect / Cancel row; shown while
// `App.connect_form` is present. The body only edits the form and raises flags, which the
// UI step applies right after the window.
namespace tf {

struct App;
struct ConnectForm;

// Draws the body into the current window. Changes only the form, the configuration's
// remote favorites (a removal is saved at once) and the three flags.
void remote_connect_dialog(bool& close, ConnectForm& form, App& app, bool& connect, bool& cancel);

// The UI step's part: the window while the form is present; then Connect starts the
// connect, and Cancel or the close button drops the form (and with it a running connect,
// a waiting host-key question included, which is then refused). Otherwise a pending
// host-key question is drawn in its window and its answer sent to the connect.
void connect_window_step(App& app);

// The flags of one frame, in that order: Connect, then Cancel or close.
void apply_connect_window_flags(App& app, bool close, bool connect, bool cancel);

}  // namespace tf
