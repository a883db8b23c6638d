// The network connection window, drawn every frame from `App.connect_form`.
#include "remote/connect_window.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>

#include "app/actions/connect_actions.h"
#include "app/app.h"
#include "app/config_write.h"
#include "remote/connect_form.h"
#include "remote/host_key_window.h"
#include "ui/draw.h"
#include "ui/icons.h"
#include "ui/palette.h"
#include "ui/style.h"
#include "ui/text_field.h"
#include "ui/ui_probe.h"
#include "ui/widgets.h"
#include "util/lang.h"

namespace tf {
namespace {

// Floor for the whole field grid, label column included, before ui::px scales it. The window sizes
// itself to its content, so the space it offers cannot be the only measure.
constexpr float kMinContentWidth = 360.0f;

// Works on a byte copy of form.protocol, so the numbers in kOptions must stay equal to the
// RemoteProtocol values: the cast goes both ways, here into the chips and below back into the
// form.
void protocol_chips(ConnectForm& form, const ui::ThemePalette& p) {
    static constexpr std::array<ui::SegmentOption, 3> kOptions{{{0, "FTP"}, {1, "SFTP"}, {2, "WebDAV"}}};
    std::uint8_t value = static_cast<std::uint8_t>(form.protocol);
    bool changed = false;
    {
        ui::FramedGroup frame(
            {.border = p[ui::kSlotBorder], .border_width = 1.0f, .rounding = 4.0f, .margin = {2.0f, 2.0f, 2.0f, 2.0f}});
        ui::ProbeScope scope("protocols");
        ui::segmented_choice(kOptions, value, p, changed);
        const auto [min, max] = frame.end();
        if (ui::ProbeItem* it = ui::probe_add("frame", min, max)) it->color = p[ui::kSlotBorder];
    }
    // The bound keeps the cast within the three options. The port is rewritten only on a change of
    // protocol: a port typed by hand, or filled in from a favorite, lasts until another chip is
    // chosen.
    if (changed && value <= 2) {
        form.protocol = static_cast<RemoteProtocol>(value);
        form.port = fmt::format("{}", remote_default_port(form.protocol));
    }
}

// A frameless button showing `text`; recorded as "favorite:<index>".
bool favorite_label(std::size_t index, std::string_view text, const ui::ThemePalette& p) {
    const ui::Font font = ui::Font::body();
    const ImVec2 ts = font.measure(text);
    ui::ButtonFrame look;
    look.framed = false;
    ImVec2 at;
    // "label" is the same text in every row; it is a distinct ID only because favorites_list has
    // pushed the row's index first.
    const ui::Response r = ui::button_frame(ImGui::GetID("label"), ts, look, &at);
    ui::ProbeItem* it = ui::probe_add(fmt::format("favorite:{}", index), r.min, r.max);
    if (it != nullptr) {
        it->text = std::string(text);
        it->color = p[ui::kSlotText];
    }
    ui::ProbeScope scope(it);
    ui::draw_text(ImGui::GetWindowDrawList(), font, at, p[ui::kSlotText], text, "text");
    return r.clicked;
}

// A frameless 18 x 18 button holding the "x" icon at 12, its right edge at `right` (the
// end of the row inside the list's frame, so that the frame never pushes the window wider).
bool favorite_remove(std::size_t index, float right, const ui::ThemePalette& p) {
    const ui::IconImage x = ui::lucide_icon("x", 12.0f, p[ui::kSlotWeak]);
    // At least as large as the icon, so rounding or scaling of the icon cannot make it overflow
    // its button.
    const ImVec2 size(std::max(ui::px(18.0f), x.size_px), std::max(ui::px(18.0f), x.size_px));
    ImGui::SameLine(0.0f, ui::px(6.0f));
    // Right-aligned, but never further left than the end of the label plus the gap. With right =
    // 340 and a width of 18 the button starts at 322; if the label and gap already reach 330, it
    // starts at 330 rather than covering the text.
    const float left = std::max(ImGui::GetCursorScreenPos().x, right - size.x);
    ImGui::SetCursorScreenPos(ImVec2(left, ImGui::GetCursorScreenPos().y));
    ui::ButtonFrame look;
    look.framed = false;
    look.min_size = size;
    ImVec2 at;
    const ui::Response r = ui::button_frame(ImGui::GetID("remove"), x.size(), look, &at);
    x.draw(ImGui::GetWindowDrawList(), at);
    if (ui::ProbeItem* it = ui::probe_add(fmt::format("remove:{}", index), r.min, r.max)) {
        it->icon = "x";
        it->tint = p[ui::kSlotWeak];
        it->size = 12.0f;
    }
    ui::item_tooltip(tr("Retirer ce favori", "Remove this favorite"));
    return r.clicked;
}

// The saved favorites, when there is one: a click on a label refills the form (without
// connecting), a click on the cross removes the favorite and saves the configuration.
void favorites_list(ConnectForm& form, App& app, const ui::ThemePalette& p) {
    // A reference into the live configuration, so the erase below changes what is then saved.
    auto& favorites = app.config.remote_favorites;
    if (favorites.empty()) return;
    ui::label(ui::to_upper(tr("Favoris", "Favorites")), p[ui::kSlotWeak],
              ui::Font::family(FontFamily::Proportional, 10.0f), "favorites_title");
    // Clicks are only noted while the rows are drawn and are applied after the loop: erasing
    // inside it would shift the later favorites under the running index.
    std::optional<std::size_t> chosen, removed;
    {
        ui::FramedGroup frame(
            {.fill = p[ui::kSlotSlot4], .rounding = 4.0f, .margin = {6.0f, 6.0f, 4.0f, 4.0f}, .full_width = true});
        ui::ProbeScope scope("favorites");
        for (std::size_t i = 0; i < favorites.size(); ++i) {
            // Gives the fixed "label" and "remove" IDs of this row their own scope; each push
            // needs the PopID at the end of the row.
            ImGui::PushID(static_cast<int>(i));
            const ui::IconImage star = ui::lucide_icon("star", 12.0f, p[ui::kSlotAccent]);
            const float row_h = std::max(ui::px(18.0f), ImGui::GetFrameHeight());
            const ImVec2 pos = ImGui::GetCursorScreenPos();
            // The frame's inner width (the item width it sets), not what the window offers.
            const float right = pos.x + ImGui::CalcItemWidth();
            // Drawing into the draw list does not move the layout cursor, so this empty item
            // reserves the star's place and gives SameLine something to follow.
            ImGui::Dummy(ImVec2(star.size_px, row_h));
            // Centred vertically and floored to a whole pixel: a row of 23 with a star of 12 gives
            // 5.5, so the star is drawn 5 below the top.
            star.draw(ImGui::GetWindowDrawList(), ImVec2(pos.x, pos.y + std::floor((row_h - star.size_px) * 0.5f)));
            if (ui::ProbeItem* it =
                    ui::probe_add(fmt::format("star:{}", i), pos, ImVec2(pos.x + star.size_px, pos.y + row_h))) {
                it->icon = "star";
                it->tint = p[ui::kSlotAccent];
            }
            ImGui::SameLine(0.0f, ui::px(6.0f));
            if (favorite_label(i, favorites[i].label, p)) chosen = i;
            if (favorite_remove(i, right, p)) removed = i;
            ImGui::PopID();
        }
        frame.end();
    }
    // Removal is tested first and excludes a choice, since after the erase the chosen index could
    // name another favorite or none.
    if (removed) {
        favorites.erase(favorites.begin() + static_cast<std::ptrdiff_t>(*removed));
        save_config_unreported(app.config, app.config_save);
    } else if (chosen) {
        // The whole form is replaced (a running connect and its error go with it); the
        // pane it opens in stays.
        form = connect_form_from_favorite(favorites[*chosen], form.side);
    }
}

// One row of field_grid. `text` points at the string being edited, so typing changes the form in
// place and the form must outlive the row; `masked` hides the characters typed.
struct Field {
    std::string_view label;
    std::string_view id;
    std::string* text;
    bool masked = false;
};

// Two columns: the labels, then the one-line fields filling the content width. The first
// field has the keyboard from the window's first frame: what is typed then goes to it, not
// to the pane behind the window.
void field_grid(std::span<const Field> fields, const ui::ThemePalette& p) {
    const ui::Font font = ui::Font::body();
    float label_w = 0.0f;
    // The widest label in the current language sets the column, so all the fields start at the
    // same x.
    for (const Field& f : fields) label_w = std::max(label_w, font.measure(f.label).x);
    const float column = label_w + ui::px(10.0f);
    // The floor applies before the column is taken off: with a column of 100 and 300 available at
    // scale 1, the field gets 360 - 100 = 260.
    const float width = std::max(ImGui::GetContentRegionAvail().x, ui::px(kMinContentWidth)) - column;
    for (const Field& f : fields) {
        // Read before the label moves the cursor. SameLine measures its offset from the window's
        // left edge, as this value does, so their sum lands on the field column.
        const float x = ImGui::GetCursorPosX();
        ImGui::AlignTextToFramePadding();
        ui::label(f.label, p[ui::kSlotText], font, fmt::format("label:{}", f.id));
        ImGui::SameLine(x + column, 0.0f);
        // The first field is recognised by its address in the span. Focus is requested only on the
        // frame the window appears; asking on each frame would pull the keyboard back from the
        // other fields.
        ui::text_field(f.id, *f.text,
                       {.width = width,
                        .request_focus = &f == fields.data() && ImGui::IsWindowAppearing(),
                        .flags = f.masked ? ImGuiInputTextFlags_Password : 0});
    }
}

// Only ever raises the flags, so the caller must start them at false.
void connect_button_row(const ConnectForm& form, bool& connect, bool& cancel, const ui::ThemePalette& p) {
    if (form.connecting) {
        ui::spinner(7.0f, p[ui::kSlotAccent]);
        ImGui::SameLine(0.0f, ui::px(8.0f));
        ui::label(tr("Connexion en cours...", "Connecting..."), p[ui::kSlotText], ui::Font::body(), "connecting");
        // While a connect runs neither button is drawn, so a second connect cannot be started from
        // here; the header's close button remains the way out.
        return;
    }
    if (ui::icon_text_button(p[ui::kSlotAccent], p[ui::kSlotOnAccent], lucide::IconName("plug"),
                             tr("Connecter", "Connect"))
            .clicked)
        connect = true;
    ImGui::SameLine(0.0f, ui::px(8.0f));
    if (ui::icon_text_button(ui::Rgba::transparent(), p[ui::kSlotText], std::nullopt, tr("Annuler", "Cancel")).clicked)
        cancel = true;
}

}  // namespace

void remote_connect_dialog(bool& close, ConnectForm& form, App& app, bool& connect, bool& cancel) {
    const ui::ThemePalette p = ui::current_theme_palette();
    if (ui::dialog_header(p, lucide::IconName("globe"), p[ui::kSlotAccent],
                          tr("Connexion reseau", "Network connection")))
        close = true;
    // The chips and favorites come before the fields because both can rewrite the form; the fields
    // then show the new values in the same frame.
    protocol_chips(form, p);
    favorites_list(form, app, p);
    const Field fields[] = {
        {tr("Hote", "Host"), "host", &form.host},
        {"Port", "port", &form.port},
        {tr("Utilisateur", "Username"), "username", &form.username},
        {tr("Mot de passe", "Password"), "password", &form.password, true},
        {tr("Dossier distant", "Remote folder"), "root_path", &form.root_path},
    };
    field_grid(fields, p);
    // Shown for WebDAV only. Hiding the box does not clear the flag, so it keeps its value when
    // the protocol changes and comes back.
    if (form.protocol == RemoteProtocol::WebDav)
        ui::check_box(tr("http:// non securise (au lieu de https://)", "insecure http:// (instead of https://)"),
                      "insecure_http", form.insecure_http);
    ui::check_box(tr("Enregistrer comme favori", "Save as favorite"), "save_as_favorite", form.save_as_favorite);
    // The password choice depends on saving a favorite at all; here too the hidden flag keeps its
    // last value.
    if (form.save_as_favorite) {
        ImGui::Indent();
        ui::check_box(tr("Enregistrer le mot de passe (chiffre, ce compte uniquement)",
                         "Save the password (encrypted, this account only)"),
                      "save_password", form.save_password);
        ImGui::Unindent();
    }
    if (form.error) {
        // Zero wraps at the right edge of the content, so a long error grows downwards instead of
        // widening the window.
        ImGui::PushTextWrapPos(0.0f);
        ui::label(*form.error, p[ui::kSlotDanger], ui::Font::body(), "error");
        ImGui::PopTextWrapPos();
    }
    ui::add_space(4.0f);
    ui::separator(0.0f);
    ui::add_space(6.0f);
    connect_button_row(form, connect, cancel, p);
}

void connect_window_step(App& app) {
    if (!app.connect_form) return;
    bool close = false, connect = false, cancel = false;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The 0.5 pivot puts the window's middle on the viewport's middle: 1280 x 800 at the origin
    // gives (640, 400). It is set on every frame because the window changes size as the error and
    // check boxes come and go.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    // ImGui takes the window's identity from "###" onwards, so a change of language alters the
    // title without making it a new window.
    const std::string title = fmt::format("{}###network_connection", tr("Connexion reseau", "Network connection"));
    if (ImGui::Begin(title.c_str(), nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                         ImGuiWindowFlags_NoSavedSettings)) {
        ui::ProbeScope scope("connect_window");
        remote_connect_dialog(close, *app.connect_form, app, connect, cancel);
    }
    // ImGui requires End after Begin even when Begin returned false, so it stays outside the
    // condition.
    ImGui::End();
    // Applied once the window is finished, because the dialog works on a reference into the form
    // that this call may destroy.
    apply_connect_window_flags(app, close, connect, cancel);
    // The running connect's host-key question, in its own window over this one: the
    // answer leaves the form and goes to the waiting connect.
    if (!app.connect_form || !app.connect_form->host_key_prompt) return;
    // The prompt and host are copied so that they stay valid whatever answering does to the form.
    const HostKeyPrompt prompt = *app.connect_form->host_key_prompt;
    const std::string host = app.connect_form->host;
    // The condition asks whether an answer was given, and the dereference reads which one. Without
    // an answer nothing is sent and the question is drawn again on the next frame.
    if (const HostKeyAnswer refuse = host_key_window(prompt, host, app.config.theme == Theme::Dark))
        answer_host_key(app, *refuse);
}

// Connect runs first, so if close is raised in the same frame the form is dropped last and does
// not survive the call.
void apply_connect_window_flags(App& app, bool close, bool connect, bool cancel) {
    if (connect) validate_and_connect(app);
    if (close || cancel) app.connect_form.reset();
}

}  // namespace tf
