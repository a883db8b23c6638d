/*
 * Runs one drag from a pane, from the pressed row to the queued move. The row decides which items
 * are dragged, the system's drag loop runs until the drag ends, and the end position is turned
 * into the points of the drop rectangles to find a folder row under it. The small functions for
 * targets, hit test and trace text work on plain values and need no window. A move is queued only
 * for a drop on such a folder that no other window accepted.
 */
#include "app/actions/drag_drop.h"

#include <charconv>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "app/app.h"
#include "app/job_dispatch.h"
#include "pane/selection.h"
#include "platform/drag_source.h"
#include "platform/file_ops.h"
#include "platform/private_temp.h"
#include "util/error.h"
#include "util/file_time.h"
#include "util/lang.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

// Puts a path in double quotes for the trace line, with a backslash before each backslash and
// quote, so `a\b` becomes `"a\\b"`.
std::string quoted(const std::filesystem::path& p) {
    std::string out = "\"";
    for (char c : path_display(p)) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string drag_alert_title() { return std::string(tr("Glisser-deposer impossible", "Cannot drag and drop")); }

void append_trace(const std::string& line) {
    auto folder = platform::private_temp_folder();
    if (!folder) return;
    (void)platform::append_to_file(*folder, kDragTraceFile, line + "\n");  // a trace only, never required
}

std::uint64_t system_time_intervals() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // Rounded down and not toward zero, so the remainder lies between 0 and 999,999,999 ns even
    // for a time before the epoch and fits the unsigned argument.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds);
    return file_time_from_unix(seconds.count(), static_cast<std::uint32_t>(nanoseconds.count()));
}

void release_pointer(const DragSurface& surface) {
    if (surface.release_pointer) surface.release_pointer();
}

// The factor the pane views divide window pixels by to give their rectangles in points.
float pixels_per_point(const App& app, const DragSurface& surface) {
    const float k = surface.pixels_per_point;
    // A NaN fails the comparison with 0 and an infinity fails the second test. The result is used
    // as a divisor, so the fallback must be above 0 too.
    if (k > 0 && std::isfinite(k)) return k;
    return app.config.scale > 0 ? app.config.scale : 1.0f;
}

}  // namespace

std::string shortest_float_text(float v) {
    if (!std::isfinite(v)) return fmt::format("{}", v);
    // The shortest digits that read back to the value (scientific form), then written out
    // in positional form.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    if (r.ec != std::errc()) return fmt::format("{}", v);
    std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    std::string out;
    if (sci.front() == '-') {
        out = "-";
        sci.remove_prefix(1);
    }
    const std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    // The exponent comes with its sign, as in `e+00` or `e-02`, which `stoi` reads as it stands.
    const int exp = std::stoi(std::string(sci.substr(e + 1)));
    // Zero has no place to shift to; a negative zero keeps its sign and gives `-0`.
    if (digits == "0") return out + "0";
    // The digits are kept without their point, which is put back here. 1.25 is `1.25e+00`: digits
    // 125, point 1, giving 1.25. 0.05 is `5e-02`: point -1, so one zero goes between `0.` and the
    // 5. 1500 is `1.5e+03`: digits 15, point 4, so two zeros are appended.
    const int point = exp + 1;  // digits before the decimal point
    if (point <= 0) {
        out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

std::vector<ResolvedDropTarget> resolve_drop_targets(const Tab& tab, const std::vector<DropTarget>& targets) {
    std::vector<ResolvedDropTarget> out;
    out.reserve(targets.size());
    for (const DropTarget& t : targets) {
        // A row past the end of the listing is left out, so the result can be shorter than
        // `targets` and its indexes need not match.
        if (t.row >= tab.entries.size()) continue;
        out.push_back({tab.entries[t.row].path(), t.x, t.y, t.x + t.w, t.y + t.h});
    }
    return out;
}

std::optional<std::filesystem::path> drop_target_at(float x, float y, const std::vector<ResolvedDropTarget>& targets,
                                                    const std::vector<std::filesystem::path>& dragged) {
    for (const auto& t : targets) {
        // Written as the negation of "inside", so a NaN coordinate counts as outside.
        if (!(t.min_x <= x && x <= t.max_x && t.min_y <= y && y <= t.max_y)) continue;
        bool is_dragged = false;
        for (const auto& d : dragged)
            if (paths_equal(d, t.path)) is_dragged = true;
        // A dragged folder cannot be its own destination. The search goes on past it, since a
        // later rectangle may also hold the point.
        if (!is_dragged) return t.path;
    }
    return std::nullopt;
}

std::string drag_trace_line(std::uint64_t intervals, int cursor_x, int cursor_y, float ppp, float corner_x,
                            float corner_y, float local_x, float local_y,
                            const std::vector<ResolvedDropTarget>& targets,
                            const std::optional<std::filesystem::path>& dest) {
    std::string line = fmt::format(
        "[SystemTime {{ intervals: {} }}] cursor_phys=({}, {}) ppp={} inner_rect_min=({}, {}) "
        "local_pos=({}, {}) targets=[",
        intervals, cursor_x, cursor_y, shortest_float_text(ppp), shortest_float_text(corner_x),
        shortest_float_text(corner_y), shortest_float_text(local_x), shortest_float_text(local_y));
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const auto& t = targets[i];
        if (i > 0) line += ", ";
        line += fmt::format("({}, [[{:.1f} {:.1f}] - [{:.1f} {:.1f}]])", quoted(t.path), t.min_x, t.min_y, t.max_x,
                            t.max_y);
    }
    line += "] dest_dir=";
    line += dest ? fmt::format("Some({})", quoted(*dest)) : std::string("None");
    return line;
}

void drag_and_drop(App& app, PaneSide side, std::size_t row, const std::vector<DropTarget>& targets,
                   const DragSurface& surface) {
    Tab& tab = active_tab(app.pane(side));
    // Only the entries of a local folder are dragged, never "..".
    if (!tab.location().allows().local_paths || row >= tab.entries.size() || tab.entries[row].is_parent) return;
    // A selected row drags the selection; any other row becomes the selection alone.
    std::vector<std::filesystem::path> items;
    const std::filesystem::path row_path = tab.entries[row].path();
    // Tested against the row's path, as the selection holds paths and not row numbers.
    if (tab.selection.contains(row_path)) {
        items = selection_to_paths(tab);
    } else {
        tab.selection.clear();
        tab.selection.insert(row_path);
        tab.cursor = row;
        items = {row_path};
    }
    // The pane becomes the active one; without a window there is nothing to drag from.
    app.active_side = side;
    if (!app.window_handle) return;
    // Row numbers become paths before the drag loop starts, so the hit test afterwards does not
    // depend on the listing.
    const std::vector<ResolvedDropTarget> resolved_targets = resolve_drop_targets(tab, targets);

    // The system's drag loop, on the paths with every link resolved.
    platform::DragResult result;
    try {
        std::vector<std::filesystem::path> files;
        for (const auto& p : items) {
            // Only the list handed to the system is resolved; `items` keeps the paths as listed,
            // and those are what a drop in the pane moves. One path that cannot be resolved ends
            // the whole drag before it starts.
            auto resolved = platform::real_path(p);
            if (!resolved) {
                show_alert(app, drag_alert_title(), fmt::format("{}: {}", path_display(p), resolved.error().text));
                return;
            }
            files.push_back(std::move(*resolved));
        }
        auto r = platform::run_file_drag(*app.window_handle, files);
        // Released before the result is looked at, so the failure path has a clean pointer state
        // when its alert opens. The handler below does the same for an exception.
        release_pointer(surface);
        if (!r) {
            show_alert(app, drag_alert_title(), std::move(r.error().text));
            return;
        }
        result = std::move(*r);
    } catch (...) {
        release_pointer(surface);
        show_alert(app, drag_alert_title(), platform::unresolved_drag_path_text());
        return;
    }
    // Where the pointer was let go, in the points of the drop rectangles.
    if (!result.pointer || !result.client_origin) return;
    const float ppp = pixels_per_point(app, surface);
    // Both positions are in screen pixels and are divided by the same factor before subtracting.
    // With 1.25 pixels per point, a window origin at 250 and a pointer at 500 give 200 and 400, so
    // the pointer is 200 points into the window.
    const float corner_x = static_cast<float>(result.client_origin->x) / ppp;
    const float corner_y = static_cast<float>(result.client_origin->y) / ppp;
    const float local_x = static_cast<float>(result.pointer->x) / ppp - corner_x;
    const float local_y = static_cast<float>(result.pointer->y) / ppp - corner_y;
    const auto dest = drop_target_at(local_x, local_y, resolved_targets, items);
    // Written for cancelled drags and for drops taken elsewhere too, so `dest` in the trace can
    // name a folder although nothing was moved.
    append_trace(drag_trace_line(system_time_intervals(), result.pointer->x, result.pointer->y, ppp, corner_x, corner_y,
                                 local_x, local_y, resolved_targets, dest));
    // A drag cancelled with Escape moves nothing, wherever the pointer rests; nor does a
    // drop that another program's window took.
    if (dest && result.dropped && !result.accepted) enqueue_copy_move_job(app, true, std::move(items), *dest);
}

}  // namespace tf
