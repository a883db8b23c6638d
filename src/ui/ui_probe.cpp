/*
 * Collects what the widgets draw into one process-wide record, split into frames by hooks on the
 * ImGui context. The new-frame hook empties the current frame, probe_add appends items named from
 * the scope stack, and the end-frame hook writes the frame out if a file is named and copies it to
 * the last frame. The last item is remembered per scope depth, so a tooltip finds its widget even
 * after that widget's inner scopes have closed.
 */
#include "ui/ui_probe.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "platform/file_ops.h"
#include "util/path_utf8.h"

namespace tf::ui {
namespace {

struct ProbeState {
    bool enabled_by_test = false;
    bool env_checked = false;
    std::filesystem::path file_path;  // TARNWICK_UI_PROBE
    std::optional<platform::WriteFile> file;
    std::optional<Error> file_error;  // set: no line is written any more
    ImGuiContext* hooked = nullptr;
    ProbeFrame current;
    ProbeFrame last;
    std::unordered_map<std::string, int> seen;  // names of the current frame
    std::vector<std::string> scopes;            // full prefixes
    std::vector<int> last_at_depth{-1};         // last item index per scope depth
    std::string pending_name;
    std::size_t pending_depth = 0;
    bool has_pending = false;
};

ProbeState& state() {
    static ProbeState s;
    return s;
}

// Reads the variable once per process. probe_log_to calls this before it sets its own path, so a
// later first read cannot overwrite that path.
void check_env() {
    ProbeState& s = state();
    if (s.env_checked) return;
    s.env_checked = true;
    if (const char* p = std::getenv("TARNWICK_UI_PROBE"); p != nullptr && *p != '\0') s.file_path = p;
}

void begin_frame(int frame) {
    ProbeState& s = state();
    s.current.frame = frame;
    s.current.items.clear();
    s.seen.clear();
    s.scopes.clear();
    s.last_at_depth.assign(1, -1);
    s.has_pending = false;
}

// A file that cannot be written stops the writing, told once.
void log_failed(Error e) {
    ProbeState& s = state();
    s.file.reset();
    const std::string message = "UI probe: " + path_display(s.file_path) + ": " + e.text + "\n";
    std::fputs(message.c_str(), stderr);
    std::fflush(stderr);
    // Set last, because the message above still needs e.text. From here on write_frame_line
    // returns at its first check, until probe_log_to clears the error.
    s.file_error = std::move(e);
}

void write_frame_line() {
    ProbeState& s = state();
    if (s.file_path.empty() || s.file_error) return;
    if (!s.file) {
        // Creation waits for the first finished frame, so naming a file without finishing a frame
        // leaves an existing file untouched.
        auto opened = platform::WriteFile::create_or_truncate(s.file_path);
        if (!opened) return log_failed(std::move(opened.error()));
        s.file = std::move(*opened);
    }
    const std::string line = probe_frame_json(s.current) + "\n";
    if (auto w = s.file->write_all(line.data(), line.size()); !w) log_failed(std::move(w.error()));
}

void end_frame() {
    ProbeState& s = state();
    write_frame_line();
    s.last = s.current;
}

void hook_new_frame(ImGuiContext* ctx, ImGuiContextHook*) { begin_frame(ctx->FrameCount); }
void hook_end_frame(ImGuiContext*, ImGuiContextHook*) { end_frame(); }
void hook_shutdown(ImGuiContext* ctx, ImGuiContextHook*) {
    ProbeState& s = state();
    // A later context may be allocated at the same address; without this, probe_install would take
    // it for the hooked one and add no hooks.
    if (s.hooked == ctx) s.hooked = nullptr;
}

double round2(double v) { return std::round(v * 100.0) / 100.0; }

nlohmann::ordered_json colour_json(const Rgba& c) { return nlohmann::ordered_json::array({c.r, c.g, c.b, c.a}); }

}  // namespace

const ProbeItem* ProbeFrame::find(std::string_view name) const {
    for (const ProbeItem& it : items) {
        if (it.name == name) return &it;
        // A suffix counts only after a slash: "text" finds "badge:New/text" but not
        // "badge:New/subtext". The size test keeps the index of the slash from going below zero.
        if (it.name.size() > name.size() && it.name.ends_with(name) && it.name[it.name.size() - name.size() - 1] == '/')
            return &it;
    }
    return nullptr;
}

// The prefix is compared as plain characters, so "button:Co" also returns "button:Copy/text". The
// pointers go into items and hold only until that vector changes.
std::vector<const ProbeItem*> ProbeFrame::find_all_prefix(std::string_view prefix) const {
    std::vector<const ProbeItem*> out;
    for (const ProbeItem& it : items)
        if (std::string_view(it.name).starts_with(prefix)) out.push_back(&it);
    return out;
}

bool probe_enabled() {
    check_env();
    const ProbeState& s = state();
    return s.enabled_by_test || !s.file_path.empty();
}

void probe_enable(bool on) { state().enabled_by_test = on; }

void probe_log_to(const std::filesystem::path& path) {
    check_env();
    ProbeState& s = state();
    s.file.reset();
    s.file_error.reset();
    s.file_path = path;
}

std::optional<Error> probe_log_error() { return state().file_error; }

void probe_install() {
    check_env();
    ProbeState& s = state();
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    if (ctx == nullptr || s.hooked == ctx) return;
    s.hooked = ctx;
    ImGuiContextHook h;
    h.Type = ImGuiContextHookType_NewFramePost;
    h.Callback = hook_new_frame;
    ImGui::AddContextHook(ctx, &h);
    h.Type = ImGuiContextHookType_EndFramePost;
    h.Callback = hook_end_frame;
    ImGui::AddContextHook(ctx, &h);
    h.Type = ImGuiContextHookType_Shutdown;
    h.Callback = hook_shutdown;
    ImGui::AddContextHook(ctx, &h);
    // Installed inside a frame: that frame starts now (scopes already open are kept).
    if (ctx->WithinFrameScope) {
        s.current.frame = ctx->FrameCount;
        s.current.items.clear();
        s.seen.clear();
    }
}

namespace {
void ensure_hooked() {
    if (state().hooked != ImGui::GetCurrentContext()) probe_install();
}
}  // namespace

const ProbeFrame& probe_last_frame() { return state().last; }
const ProbeFrame& probe_current_frame() { return state().current; }

// Builds the name from the scope prefix, a slash and the pending or local name, then numbers
// repeats of that full name: a second "button:OK" inside "band:quit" becomes
// "band:quit/button:OK#2". The returned pointer goes into a growing vector, so fill the item in
// before anything else is recorded.
ProbeItem* probe_add(std::string_view local, ImVec2 min, ImVec2 max) {
    if (!probe_enabled()) return nullptr;
    ensure_hooked();
    ProbeState& s = state();
    const std::size_t depth = s.scopes.size();
    std::string name;
    if (!s.scopes.empty()) {
        name = s.scopes.back();
        name += '/';
    }
    // A pending name waits for an item at its own depth: one given at depth 0 is not used up by an
    // item inside a scope.
    if (s.has_pending && s.pending_depth == depth) {
        name += s.pending_name;
        s.has_pending = false;
    } else {
        name += local;
    }
    const int n = ++s.seen[name];
    if (n > 1) name += "#" + std::to_string(n);
    ProbeItem& it = s.current.items.emplace_back();
    it.name = std::move(name);
    it.rect = ImVec4(min.x, min.y, max.x - min.x, max.y - min.y);
    if (ImGuiContext* g = ImGui::GetCurrentContext()) {
        it.enabled = (g->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0;
        const ImGuiWindow* w = g->CurrentWindow;
        if (w != nullptr && !w->IsFallbackWindow) {
            const ImVec2 cmin = w->OuterRectClipped.Min, cmax = w->OuterRectClipped.Max;
            // With a window ending at x = 100, an item from 90 to 130 is cut to a width of 10. One
            // from 110 to 130 gets a left edge of 110 and a right edge of 100, so it counts as not
            // visible.
            const ImVec2 vmin(std::max(min.x, cmin.x), std::max(min.y, cmin.y));
            const ImVec2 vmax(std::min(max.x, cmax.x), std::min(max.y, cmax.y));
            // A zero-width or zero-height item (a line, a caret) is visible when it lies
            // inside; anything else needs some area inside the window.
            const bool inside_x = vmax.x > vmin.x || (min.x == max.x && vmin.x <= vmax.x);
            const bool inside_y = vmax.y > vmin.y || (min.y == max.y && vmin.y <= vmax.y);
            if (inside_x && inside_y) it.rect = ImVec4(vmin.x, vmin.y, vmax.x - vmin.x, vmax.y - vmin.y);
            else it.visible = false;
            // A window the toolkit hides in this frame (while it measures a new one) shows
            // none of its items.
            if (w->Hidden) it.visible = false;
        }
    }
    // Entries of deeper scopes are dropped. An index is stored, not a pointer, because items may
    // reallocate.
    s.last_at_depth.resize(depth + 1, -1);
    s.last_at_depth[depth] = static_cast<int>(s.current.items.size()) - 1;
    return &it;
}

ProbeItem* probe_last_item() {
    ProbeState& s = state();
    if (!probe_enabled()) return nullptr;
    const std::size_t depth = s.scopes.size();
    if (depth >= s.last_at_depth.size()) return nullptr;
    const int i = s.last_at_depth[depth];
    if (i < 0 || static_cast<std::size_t>(i) >= s.current.items.size()) return nullptr;
    return &s.current.items[static_cast<std::size_t>(i)];
}

void probe_set_tooltip(std::string_view text) {
    if (ProbeItem* it = probe_last_item()) it->tooltip = std::string(text);
}

void probe_next_name(std::string_view name) {
    if (!probe_enabled()) return;
    ensure_hooked();
    ProbeState& s = state();
    s.pending_name = std::string(name);
    s.pending_depth = s.scopes.size();
    s.has_pending = true;
}

ProbeScope::ProbeScope(std::string_view name) {
    if (!probe_enabled()) return;
    ensure_hooked();
    ProbeState& s = state();
    std::string full = s.scopes.empty() ? std::string() : s.scopes.back() + "/";
    // Whole prefixes are stored, so closing a scope only has to pop: "row" opened in "band:quit"
    // is kept as "band:quit/row".
    full += name;
    s.scopes.push_back(std::move(full));
    s.last_at_depth.resize(s.scopes.size() + 1, -1);
    // Starts the new depth empty, so that an item of an earlier scope at the same depth is not
    // taken for the last one here.
    s.last_at_depth[s.scopes.size()] = -1;
    pushed_ = true;
}

ProbeScope::ProbeScope(const ProbeItem* item) {
    if (item == nullptr || !probe_enabled()) return;
    ProbeState& s = state();
    // The item's name is already a full path and includes any "#2", so the parts of repeated
    // widgets stay apart.
    s.scopes.push_back(item->name);
    s.last_at_depth.resize(s.scopes.size() + 1, -1);
    s.last_at_depth[s.scopes.size()] = -1;
    pushed_ = true;
}

// pushed_ keeps push and pop matched when recording is switched while the scope lives; the empty
// test covers a new frame or probe_reset that cleared the stack meanwhile. The entry of the
// enclosing depth survives, which lets probe_set_tooltip reach a widget after its inner scope
// closed.
ProbeScope::~ProbeScope() {
    if (!pushed_) return;
    ProbeState& s = state();
    if (!s.scopes.empty()) s.scopes.pop_back();
    s.last_at_depth.resize(s.scopes.size() + 1, -1);
}

std::string probe_frame_json(const ProbeFrame& frame) {
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const ProbeItem& it : frame.items) {
        nlohmann::ordered_json j = nlohmann::ordered_json::object();
        j["name"] = it.name;
        j["rect"] =
            nlohmann::ordered_json::array({round2(it.rect.x), round2(it.rect.y), round2(it.rect.z), round2(it.rect.w)});
        if (!it.visible) j["visible"] = false;
        if (it.enabled) j["enabled"] = *it.enabled;
        if (it.text) j["text"] = *it.text;
        if (it.font) j["font"] = *it.font;
        if (it.size) j["size"] = round2(*it.size);
        if (it.color) j["color"] = colour_json(*it.color);
        if (it.icon) j["icon"] = *it.icon;
        if (it.tint) j["tint"] = colour_json(*it.tint);
        if (it.tooltip) j["tooltip"] = *it.tooltip;
        if (it.selected) j["selected"] = *it.selected;
        if (it.cursor) j["cursor"] = *it.cursor;
        if (it.hovered) j["hovered"] = *it.hovered;
        items.push_back(std::move(j));
    }
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    line["frame"] = frame.frame;
    line["items"] = std::move(items);
    // Texts that are not valid UTF-8 (file names) are written with U+FFFD.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Keeps the file, its error, the enabled flag and the hooked context, so recording carries on as
// it was set.
void probe_reset() {
    ProbeState& s = state();
    s.current = {};
    s.last = {};
    s.seen.clear();
    s.scopes.clear();
    s.last_at_depth.assign(1, -1);
    s.has_pending = false;
}

}  // namespace tf::ui
