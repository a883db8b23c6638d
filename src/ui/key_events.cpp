/*
 * Spreads queued window input over frames and passes it to ImGui. take_frame_input moves a share
 * of the queue into the frame's lists, and feed_toolkit copies those lists into ImGui's IO, which
 * has to happen before ImGui starts its frame. Input that comes too early goes from the frame to
 * the held list through hold_frame_input, and replay_held_input returns it to the queue, so it
 * passes through take_frame_input again. The queue, the frame lists and the held list are
 * function-local statics shared by their callers.
 */
#include "ui/key_events.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <GLFW/glfw3.h>

#include <algorithm>

#include "ui/question_focus.h"

namespace tf {
namespace {

// Keys whose press types a character when no Ctrl, Alt or Super is held.
bool types_text(const KeyEvent& ev) {
    if ((ev.mods & (kModCtrl | kModAlt | kModSuper)) != 0) return false;
    return (ev.key >= GLFW_KEY_SPACE && ev.key <= GLFW_KEY_GRAVE_ACCENT) || ev.key == GLFW_KEY_WORLD_1 ||
           ev.key == GLFW_KEY_WORLD_2 || (ev.key >= GLFW_KEY_KP_0 && ev.key <= GLFW_KEY_KP_EQUAL) ||
           ev.key == GLFW_KEY_UNKNOWN;
}

bool is_modifier(int key) { return key >= GLFW_KEY_LEFT_SHIFT && key <= GLFW_KEY_RIGHT_SUPER; }

bool is_down(const ImGuiIO& io, int a, int b) { return io.KeysDown[a] || io.KeysDown[b]; }

}  // namespace

FrameKeyEvents& frame_key_events() {
    static FrameKeyEvents events;
    return events;
}

std::deque<PendingInput>& pending_input() {
    static std::deque<PendingInput> queue;
    return queue;
}

bool take_frame_input(std::deque<PendingInput>& queue, FrameKeyEvents& frame) {
    bool moved = false;
    bool command_key_pressed = false;
    bool key_pressed = false;
    std::vector<int> keys_seen;
    // Events already in the frame count towards its limits, so a key present there cannot get a
    // second event from the queue.
    for (const KeyEvent& ev : frame.keys) {
        keys_seen.push_back(ev.key);
        if (ev.action != KeyAction::Release && ev.key != GLFW_KEY_UNKNOWN && !is_modifier(ev.key)) key_pressed = true;
    }
    while (!queue.empty()) {
        PendingInput& in = queue.front();
        if (in.is_button) {
            // The button's frame holds nothing after its mark.
            if (!moved && frame.keys.empty() && frame.chars.empty()) {
                queue.pop_front();
                moved = true;
            }
            // A mark that could not go stays at the front and blocks what follows it until a call
            // finds the frame empty.
            break;
        }
        if (in.is_char) {
            if (command_key_pressed) break;
            frame.chars.push_back(in.ch);
        } else {
            // Keys the window library does not know share one code: they are not
            // held state and no shortcut names them, so any number of them may go in
            // one frame.
            const int key = in.key.key;
            const bool press = in.key.action != KeyAction::Release;
            if (key != GLFW_KEY_UNKNOWN) {
                // With A pressed, A released, B pressed in the queue, the first frame gets A's
                // press and stops here; the next takes A's release and B's press together.
                if (std::find(keys_seen.begin(), keys_seen.end(), key) != keys_seen.end()) break;
                // The dispatcher acts on a frame's presses in the order of its shortcut
                // table, so a second pressed key waits for the next frame and every
                // press acts in the order it was made.
                if (press && !is_modifier(key)) {
                    if (key_pressed) break;
                    key_pressed = true;
                }
                keys_seen.push_back(key);
            }
            // Shift alone leaves a key a typing key, so Shift+A lets its character follow in the
            // same frame, while Ctrl+A does not.
            if (press && !types_text(in.key) && !is_modifier(key)) command_key_pressed = true;
            frame.keys.push_back(std::move(in.key));
        }
        queue.pop_front();
        moved = true;
    }
    return moved;
}

HeldInput& held_input() {
    static HeldInput held;
    return held;
}

void hold_frame_input(FrameKeyEvents& frame, HeldInput& held) {
    for (const char32_t c : frame.chars) {
        PendingInput in;
        in.is_char = true;
        in.ch = c;
        held.events.push_back(in);
    }
    frame.chars.clear();
    for (KeyEvent& ev : frame.keys) {
        if (ev.consumed || ev.action == KeyAction::Release) continue;
        PendingInput in;
        // Copied before the original is marked consumed, so the event is still unconsumed when it
        // is replayed.
        in.key = ev;
        in.key.action = KeyAction::Press;
        held.events.push_back(std::move(in));
        ev.consumed = true;
        hide_key_from_toolkit(ev.key);
    }
}

// A held "a" and a held Down become "a", Down press, Down release, ahead of what the queue already
// had. Building the list first and inserting it once keeps that order.
void replay_held_input(HeldInput& held, std::deque<PendingInput>& queue) {
    std::vector<PendingInput> out;
    for (PendingInput& in : held.events) {
        out.push_back(in);
        if (!in.is_char) {
            in.key.action = KeyAction::Release;
            out.push_back(std::move(in));
        }
    }
    queue.insert(queue.begin(), out.begin(), out.end());
    held.events.clear();
    held.waits_for.clear();
}

void feed_toolkit(const FrameKeyEvents& frame) {
    if (ImGui::GetCurrentContext() == nullptr) return;
    ImGuiIO& io = ImGui::GetIO();
    for (const KeyEvent& ev : frame.keys) {
        if (ev.key < 0 || ev.key >= IM_ARRAYSIZE(io.KeysDown) || ev.action == KeyAction::Repeat) continue;
        io.KeysDown[ev.key] = ev.action == KeyAction::Press;
    }
    // Read after the loop, so a Ctrl pressed in this same frame already counts for the keys beside
    // it.
    io.KeyCtrl = is_down(io, GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL);
    io.KeyShift = is_down(io, GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT);
    io.KeyAlt = is_down(io, GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT);
    io.KeySuper = is_down(io, GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER);
    for (const char32_t c : frame.chars) io.AddInputCharacter(static_cast<unsigned int>(c));
}

void hide_key_from_toolkit(int key) {
    if (ImGui::GetCurrentContext() == nullptr) return;
    ImGuiIO& io = ImGui::GetIO();
    if (key < 0 || key >= IM_ARRAYSIZE(io.KeysDown) || !io.KeysDown[key]) return;
    // ImGui reports a press while the duration is exactly zero; a tiny positive value makes the
    // key look already held, and max keeps a longer duration. KeysDown stays set, so the later
    // release is still noticed.
    io.KeysDownDuration[key] = std::max(io.KeysDownDuration[key], 1e-4f);
    io.KeysDownDurationPrev[key] = std::max(io.KeysDownDurationPrev[key], 1e-4f);
}

void keep_toolkit_navigation_between_fields() {
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (g == nullptr) return;
    g->NavWindowingTarget = nullptr;
    // A question's Tab goes through its buttons too.
    if (ui::question_navigation_after_new_frame()) return;
    // ImGui also uses tabbing requests for focus set from code; those carry the FocusApi flag and
    // must not be cancelled.
    const bool by_key =
        (g->NavMoveFlags & ImGuiNavMoveFlags_Tabbing) != 0 && (g->NavMoveFlags & ImGuiNavMoveFlags_FocusApi) == 0;
    if (g->NavMoveSubmitted && by_key && !text_field_has_keyboard()) ImGui::NavMoveRequestCancel();
}

bool text_field_has_keyboard() {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    // InputTextState keeps the ID of the last edited field after it loses the keyboard, so it only
    // counts while it matches the active item.
    return g != nullptr && g->ActiveId != 0 && g->ActiveId == g->InputTextState.ID;
}

}  // namespace tf
