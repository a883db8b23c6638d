#pragma once
// Small shared helpers: the repaint request for background work, the node
// count of a disk-usage tree and the renames a batch rename really has to perform.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/path_compare.h"
#include "util/utf8.h"

namespace tf::ui {

// The two optional yes/no states of the current window that select the slow rate.
struct ViewportStates {
    std::optional<bool> minimized;  // the window is iconified
    std::optional<bool> occluded;   // the window is not visible (hidden)
};
// Reads the states of the current window. The default reads the GLFW window of the
// current OpenGL context (both absent when there is none, as in headless tests).
using ViewportStateReader = ViewportStates (*)();
void set_viewport_state_reader(ViewportStateReader reader);  // nullptr = the default
ViewportStates current_viewport_states();

// Asks for a frame after 250 ms when the window is minimised or hidden, at once otherwise.
// Needs a current ImGui context (stops with ImGui's own assertion otherwise).
void request_job_repaint();

// 1 for a node without children, else 1 + the counts of its children. Iterative: a very
// deep tree does not exhaust the stack. `Node` has an ordered range `children` of Node.
template <class Node>
std::uint64_t count_tree_nodes(const Node& root) {
    std::uint64_t count = 0;
    std::vector<const Node*> stack{&root};
    while (!stack.empty()) {
        const Node* n = stack.back();
        stack.pop_back();
        ++count;
        for (const auto& c : n->children) stack.push_back(&c);
    }
    return count;
}

// The final component of a path's text the way the batch rename sees it, its separators
// those of `syntax` (util/path_compare.h: '\' separates in a virtual path and on a system
// of drives, as '/' does): trailing separators and "." components are ignored; none for a
// root, "", "." or a path ending in "..".
std::optional<std::string_view> path_final_component(std::string_view path, PathSyntax syntax = kLocalPathSyntax);

// True when the row's item must be renamed to `new_name`: no final component, a final
// component that is not valid UTF-8, or one that differs from `new_name` byte-wise.
bool rename_needed(const std::filesystem::path& path, std::string_view new_name);

// The rows that need a rename, lazily, in order, as (copy of path, copy of new name).
// `Rows` is a range of records with `path` (std::filesystem::path) and `new_name` (text).
template <std::ranges::viewable_range Rows>
auto changed_renames(Rows&& rows) {
    return std::views::all(std::forward<Rows>(rows)) |
           std::views::filter([](const auto& row) { return rename_needed(row.path, row.new_name); }) |
           std::views::transform([](const auto& row) {
               return std::pair<std::filesystem::path, std::string>(row.path, std::string(row.new_name));
           });
}

}  // namespace tf::ui
