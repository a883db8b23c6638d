#include "ui/question_focus.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <vector>

namespace tf::ui {
namespace {

struct QuestionWindows {
    const ImGuiContext* context = nullptr;
    std::vector<ImGuiID> this_frame;
    std::vector<ImGuiID> last_frame;
};

QuestionWindows& questions() {
    static QuestionWindows q;
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (q.context != g) {
        // A new toolkit context (a test's driver) starts with no question.
        q = QuestionWindows{};
        q.context = g;
    }
    return q;
}

bool held_last_frame(const ImGuiWindow* window) {
    if (window == nullptr) return false;
    const std::vector<ImGuiID>& ids = questions().last_frame;
    return std::find(ids.begin(), ids.end(), window->RootWindow->ID) != ids.end();
}

}  // namespace

void hold_question_window(const char* name) {
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (g == nullptr) return;
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    if (window == nullptr || window->LastFrameActive != g->FrameCount) return;
    questions().this_frame.push_back(window->ID);
    // A menu opened meanwhile (a pane's context menu) stays open, and an item held with
    // the pointer elsewhere gets its release: the question takes the keyboard back once
    // they are done.
    if (g->OpenPopupStack.Size > 0 || ImGui::IsAnyMouseDown()) return;
    const bool has_keyboard = g->NavWindow != nullptr && g->NavWindow->RootWindow == window;
    const bool in_front = !g->Windows.empty() && g->Windows.back() == window;
    if (!has_keyboard || !in_front) ImGui::FocusWindow(window);
}

bool question_navigation_after_new_frame() {
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (g == nullptr || !held_last_frame(g->NavWindow)) return false;
    const bool by_tab = g->NavMoveSubmitted && (g->NavMoveFlags & ImGuiNavMoveFlags_Tabbing) &&
                        !(g->NavMoveFlags & ImGuiNavMoveFlags_FocusApi);
    if (by_tab) {
        // Every item is a stop, not only the text fields; with an item focused (drawn with
        // the focus frame) a forward Tab goes on from it instead of starting again.
        g->NavMoveFlags |= ImGuiNavMoveFlags_FocusApi;
        if (g->NavTabbingDir == 0 && g->NavId != 0 && !g->NavDisableHighlight) g->NavTabbingDir = +1;
    }
    // Enter on a focused button presses it, as Space does (the toolkit's Enter only starts
    // editing a focused field).
    if (g->ActiveId == 0 && g->NavActivateInputId != 0 && g->NavActivateInputId == g->NavId) {
        g->NavActivateId = g->NavActivateDownId = g->NavActivatePressedId = g->NavId;
        g->NavActivateFlags = ImGuiActivateFlags_PreferInput;
    }
    return true;
}

void end_question_frame() {
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (g == nullptr) return;
    QuestionWindows& q = questions();
    q.last_frame.swap(q.this_frame);
    q.this_frame.clear();
    ImGuiIO& io = ImGui::GetIO();
    if (q.last_frame.empty()) io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
    else io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
}

bool navigation_focus_in_current_window() {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    return g != nullptr && g->NavId != 0 && !g->NavDisableHighlight && g->NavWindow != nullptr &&
           g->CurrentWindow != nullptr && g->NavWindow->RootWindow == g->CurrentWindow->RootWindow;
}

bool question_window_open() { return !questions().last_frame.empty(); }

}  // namespace tf::ui
