/*
 * Chooses how soon background work gets its next frame, and decides from path text whether a
 * rename would change anything. request_job_repaint asks current_viewport_states, which uses the
 * installed reader or else GLFW, and picks the delayed or the immediate repaint. rename_needed
 * compares the last component found by path_final_component with the wanted name.
 */
#include "ui/helpers.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "util/path_utf8.h"
#include "util/repaint.h"

namespace tf::ui {
namespace {

ViewportStates glfw_states() {
    ViewportStates s;
    GLFWwindow* w = glfwGetCurrentContext();
    if (w == nullptr) return s;
    s.minimized = glfwGetWindowAttrib(w, GLFW_ICONIFIED) != 0;
    s.occluded = glfwGetWindowAttrib(w, GLFW_VISIBLE) == 0;
    return s;
}

ViewportStateReader g_reader = nullptr;

}  // namespace

void set_viewport_state_reader(ViewportStateReader reader) { g_reader = reader; }

ViewportStates current_viewport_states() { return g_reader != nullptr ? g_reader() : glfw_states(); }

void request_job_repaint() {
    // The toolkit always has its main viewport; without one its back end is broken.
    if (ImGui::GetCurrentContext() == nullptr || ImGui::GetMainViewport() == nullptr) {
        std::fputs("request_job_repaint: no ImGui context or viewport\n", stderr);
        std::abort();
    }
    // An absent state counts as no, so without a GLFW window the repaint is immediate.
    const ViewportStates s = current_viewport_states();
    if (s.minimized.value_or(false) || s.occluded.value_or(false))
        request_repaint_after(std::chrono::milliseconds(250));
    else request_repaint();
}

std::optional<std::string_view> path_final_component(std::string_view path, PathSyntax syntax) {
    const std::optional<std::string_view> last = path_text_last_name(path, syntax);
    if (!last || *last == "..") return std::nullopt;
    return last;
}

bool rename_needed(const std::filesystem::path& path, std::string_view new_name) {
    const std::string& text = path_utf8(path);
    const std::optional<std::string_view> name = path_final_component(text);
    // With no name to compare, the row counts as changed, so changed_renames does not drop it.
    if (!name) return true;
    if (!is_valid_utf8(*name)) return true;
    return *name != new_name;
}

}  // namespace tf::ui
