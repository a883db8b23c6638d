/*
 * Draws the dialog held in the slot and turns what its body reports into a change of the
 * application's state. A visit picks the body function for the alternative held; that body edits
 * the alternative in place, so text typed in one frame is there in the next, and reports through
 * the locals close, about and result. These are acted on after the window has ended, because
 * acting on them can destroy the dialog being drawn. Title and window name are computed from the
 * dialog on demand, so the drawing step and the end-of-frame focus step arrive at the same window.
 */
#include "shell/modal_slot.h"

#include <imgui.h>

#include <algorithm>
#include <optional>
#include <type_traits>

#include "app/actions/apply_dialog.h"
#include "app/app.h"
#include "dialogs/batch_rename_dialog.h"
#include "dialogs/file_dialogs.h"
#include "shell/session_bar.h"
#include "shell/shell_dialogs.h"
#include "ui/draw.h"
#include "ui/question_focus.h"
#include "util/lang.h"

namespace tf {
namespace {

using ui::px;

// Joins several lambdas into one object whose call operator is overloaded by argument type, which
// std::visit needs. The visits below have no catch-all lambda, so a new alternative of ModalDialog
// does not compile until both of them handle it.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Deduces the base classes from the lambdas passed, whose types have no name that could be written
// out.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string modal_dialog_title(const ModalDialog& dialog) {
    return std::visit(
        Overloaded{
            [](const dialog::About&) { return std::string(tr("À propos de TarnwickFiler", "About TarnwickFiler")); },
            [](const dialog::NewFolder&) { return std::string(tr("Nouveau dossier", "New folder")); },
            [](const dialog::NewFile&) { return std::string(tr("Nouveau fichier", "New file")); },
            [](const dialog::Rename&) { return std::string(tr("Renommer", "Rename")); },
            [](const dialog::ConfirmDelete& d) {
                return std::string(d.permanent ? tr("Suppression definitive", "Permanent deletion")
                                               : tr("Mettre a la corbeille", "Move to recycle bin"));
            },
            [](const dialog::Message& d) { return d.title; },
            [](const dialog::Properties&) { return std::string(tr("Proprietes", "Properties")); },
            [](const dialog::Shortcuts&) {
                return std::string(tr("Aide - Raccourcis clavier", "Help - Keyboard shortcuts"));
            },
            [](const dialog::BatchRename&) { return std::string(tr("Renommage par lot", "Batch rename")); },
            [](const dialog::SessionName& d) {
                return std::string(d.is_new ? tr("Nouvelle session", "New session")
                                            : tr("Renommer la session", "Rename session"));
            },
        },
        dialog);
}

std::string modal_dialog_window_name(const ModalDialog& dialog) {
    // The window's identity comes from its title: windows of different titles keep apart.
    const std::string title = modal_dialog_title(dialog);
    // ImGui shows the text before ### and takes the identity from ### onwards. "New folder"
    // becomes "New folder###modal:New folder", so a title in another language is another window to
    // ImGui.
    return title + "###modal:" + title;
}

void hold_questions_in_front(const App& app) {
    if (app.dialog) ui::hold_question_window(modal_dialog_window_name(*app.dialog).c_str());
    // The form is tested first because the prompt is a member of it.
    if (app.connect_form && app.connect_form->host_key_prompt) {
        // Nothing here tells which of the two windows shows the prompt, so both names are passed.
        // The part from ### on is enough to identify a window, whatever title stands before it.
        ui::hold_question_window("###host_key_new");
        ui::hold_question_window("###host_key_changed");
    }
}

void modal_dialog_step(App& app) {
    if (!app.dialog) return;
    bool close = false;
    bool about = false;
    std::optional<DialogAction> result;

    // Refers into the slot itself: valid until the slot is reassigned or reset after the window.
    ModalDialog& held = *app.dialog;
    const std::string title = modal_dialog_title(held);
    const bool batch = std::holds_alternative<dialog::BatchRename>(held);
    const bool is_about = std::holds_alternative<dialog::About>(held);

    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Set in every frame with the pivot at the window's middle, so the dialog stays centred when
    // it or the main window changes size. A work area of 1280 x 700 at (0, 20) gives the point
    // (640, 370).
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoSavedSettings;
    if (batch) {
        // 640 x 540 where the screen has the room, never past its edges.
        const float margin = px(16.0f);
        // The lower bound keeps the limit positive when the work area is smaller than the two
        // margins.
        const ImVec2 most(std::max(vp->WorkSize.x - 2 * margin, px(200.0f)),
                          std::max(vp->WorkSize.y - 2 * margin, px(200.0f)));
        const ImVec2 wanted = px(ImVec2(640.0f, 540.0f));
        // The size applies when the window appears, so a later resize by the user is kept; the
        // constraint below is renewed in each frame and still pulls the window in when the main
        // window shrinks.
        ImGui::SetNextWindowSize(ImVec2(std::min(wanted.x, most.x), std::min(wanted.y, most.y)), ImGuiCond_Appearing);
        ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), most);
    } else {
        // Never larger than the main window: what does not fit scrolls inside the dialog,
        // its buttons included, instead of passing the screen's edge (a large zoom or scale).
        const float margin = px(8.0f);
        const ImVec2 most(std::max(vp->WorkSize.x - 2 * margin, 1.0f), std::max(vp->WorkSize.y - 2 * margin, 1.0f));
        if (is_about) {
            const float w = std::min(px(540.0f), most.x);
            // Equal minimum and maximum widths fix the width, which leaves the automatic sizing to
            // choose the height up to the limit.
            ImGui::SetNextWindowSizeConstraints(ImVec2(w, 0.0f), ImVec2(w, most.y));
        } else {
            ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), most);
        }
        flags |= ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoResize;
    }
    const std::string window_name = modal_dialog_window_name(held);
    if (ImGui::Begin(window_name.c_str(), nullptr, flags)) {
        ui::ProbeScope scope("modal");
        const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
        ui::probe_add("window", pos, ImVec2(pos.x + size.x, pos.y + size.y));
        std::visit(
            Overloaded{
                [&](dialog::About&) { about_window(close, app); },
                [&](dialog::NewFolder& d) { new_folder_dialog(close, d.folder_name, result, d.side); },
                [&](dialog::NewFile& d) { new_file_dialog(close, d.file_name, result, d.side, d.edit_after_create); },
                [&](dialog::Rename& d) {
                    const std::filesystem::path target = d.target;
                    rename_dialog(close, target, d.new_name, result, d.side);
                },
                [&](dialog::ConfirmDelete& d) {
                    const auto targets = d.targets;
                    delete_confirm_dialog(title, close, d.permanent, targets, result, d.side);
                },
                [&](dialog::Message& d) {
                    const std::string t = d.title, m = d.message;
                    alert_dialog(t, m, close);
                },
                [&](dialog::Properties& d) {
                    const auto targets = d.targets;
                    properties_window(close, targets, d.file_count, d.folder_count, d.direct_size);
                },
                [&](dialog::Shortcuts&) { shortcuts_window(close, about); },
                [&](dialog::BatchRename& d) { batch_rename_dialog(close, d, result); },
                [&](dialog::SessionName& d) {
                    const std::string_view confirm = d.is_new ? tr("Enregistrer", "Save") : tr("Renommer", "Rename");
                    save_session_dialog(title, close, d.is_new, d.session_name, confirm, result, d.slot);
                },
            },
            held);
    }
    // ImGui requires End for every Begin, also when Begin returned false and the body was skipped.
    ImGui::End();

    // From here on held may refer to a destroyed dialog and must not be used. About wins when both
    // flags are set.
    if (about) app.dialog = dialog::About{};
    else if (close) app.dialog.reset();
    // The request is a local of this function, so it outlives the dialog that filled it.
    if (result) apply_dialog_result(app, std::move(*result));
}

}  // namespace tf
