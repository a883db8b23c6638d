#pragma once
// Headless test helpers over the UI probe: find a drawn item by name in the last frame and
// click it with the UI driver (hovered for one frame first, as a real pointer is, which
// ImGui needs for click targets that allow overlap). Include as "ui/probe_click.h".
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/ui_driver.h"
#include "ui/ui_probe.h"

namespace tf::ui::test {

// The item named `name` (exactly, or ending in "/" + name) of the last frame; fails the
// test and lists the names drawn when there is none.
inline const ProbeItem* probe_item(std::string_view name) {
    const ProbeItem* it = probe_last_frame().find(name);
    if (it == nullptr) {
        std::string all;
        for (const ProbeItem& i : probe_last_frame().items) all += i.name + "\n";
        ADD_FAILURE() << "no probe item " << name << " in:\n" << all;
    }
    return it;
}

// Clicks the centre of the item (or the point `offset` from its top-left corner).
inline bool probe_click(tf::test::UiDriver& ui, std::string_view name, ImVec2 offset = ImVec2(-1, -1)) {
    const ProbeItem* it = probe_item(name);
    if (it == nullptr) return false;
    const ImVec2 at = offset.x < 0 ? it->center() : ImVec2(it->rect.x + offset.x, it->rect.y + offset.y);
    ui.mouse_move(at);
    ui.tick();
    ui.click(at);
    return true;
}

}  // namespace tf::ui::test
