// Icons and shared widgets in a real ImGui context with
// the real fonts and style, textures from a recording fake, clicks by probe name.
#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "fake_textures.h"
#include "probe_click.h"
#include "support/ui_driver.h"
#include "ui/gallery.h"
#include "ui/icon_raster.h"
#include "ui/icon_set.h"
#include "ui/icons.h"
#include "ui/palette.h"
#include "ui/style.h"
#include "ui/ui_probe.h"
#include "ui/widgets.h"

namespace tf::ui {
namespace {

using tf::test::UiDriver;
using tf::ui::test::FakeTextureFactory;

// A full-display undecorated window around `body`.
void in_window(const std::function<void()>& body) {
    // Position and size apply to the next window begun, so both calls come before Begin. Filling
    // the display from (0, 0) lets tests work out positions and widths from the display size and
    // the window padding alone.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("widgets_test", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    body();
    ImGui::End();
}

// Each test starts and ends with an empty icon cache and probe, so texture counts and item lookups
// see only its own frames. The fake texture factory is a member and therefore still exists when
// TearDown clears the cache, and it outlives the driver that a test body creates.
class Widgets : public ::testing::Test {
protected:
    void SetUp() override {
        probe_enable(true);
        probe_reset();
        icon_cache_clear(false);
    }
    void TearDown() override {
        icon_cache_clear(false);
        probe_enable(false);
        probe_reset();
    }
    // Runs a few frames so that fonts requested by size are built.
    void settle(UiDriver& ui) { ui.ticks(3); }
    // An unknown name gives an empty item, so a misspelt or undrawn widget shows up as failed
    // expectations instead of a null dereference. To check that something was not drawn, ask
    // probe_last_frame().find() instead. Callers that run more frames afterwards take a copy of
    // the item.
    const ProbeItem& item(std::string_view name) {
        static ProbeItem none;
        const ProbeItem* it = test::probe_item(name);
        return it != nullptr ? *it : none;
    }
    void click(UiDriver& ui, std::string_view name, ImVec2 offset = ImVec2(-1, -1)) {
        test::probe_click(ui, name, offset);
    }
    FakeTextureFactory textures;
    const ThemePalette dark = theme_palette(true);
};

// ------------------------------------------------------------------ icons

TEST_F(Widgets, SameIconAtTwoSizesGivesTwoRasters) {
    UiDriver ui;
    ui.tick([&] {
        in_window([&] {
            // Three icons but two rasters: 61.6 is rasterised at 62 whole pixels, and the third
            // icon has the size of the first and reuses its texture.
            lucide_icon("folder", 14.0f, dark[kSlotText]).show();
            lucide_icon("folder", 61.6f, dark[kSlotText]).show();
            lucide_icon("folder", 14.0f, dark[kSlotText]).show();  // cached
        });
    });
    ASSERT_EQ(textures.created.size(), 2u);
    EXPECT_EQ(textures.created[0].width, 14);
    EXPECT_EQ(textures.created[0].height, 14);
    EXPECT_EQ(textures.created[1].width, 62);
    EXPECT_EQ(textures.created[0].label, "bytes://../vendor/icons/lucide/folder.svg@14");
    EXPECT_EQ(textures.created[1].label, "bytes://../vendor/icons/lucide/folder.svg@62");
    // Both are drawn sharp: rasterised at their own size, so the large one has far more
    // covered pixels than the small one scaled up would have distinct values.
    EXPECT_GT(textures.created[1].opaque_pixels(), 4 * textures.created[0].opaque_pixels());
    EXPECT_EQ(icon_cache_size(), 2u);
    ui.ticks(5);
    EXPECT_EQ(textures.created.size(), 2u);  // nothing rasterised again
}

// The documents parsed on a worker: asked for at once, while it may still run, and after
// it, every icon gets its own document, rendering the pixels of one parsed on the spot.
TEST(IconDocuments, ParsedOnAWorkerEachIconGetsItsOwn) {
    IconDocuments docs;
    docs.prepare();
    docs.prepare();  // once
    // Asked for right after prepare(), when the worker may not have finished. The count on the
    // next line must already cover all icons, so by then the whole batch has been waited for, not
    // just this document.
    const lucide::SvgDocument* first = docs.get("zoom-out");
    EXPECT_EQ(docs.parsed(), lucide::icon_docs().size());
    EXPECT_EQ(docs.get("zoom-out"), first);  // kept, not parsed again
    for (const lucide::IconDoc& d : lucide::icon_docs()) {
        SCOPED_TRACE(d.name);
        const lucide::SvgDocument* doc = docs.get(IconName::named(d.name));
        ASSERT_NE(doc, nullptr);
        const auto got = doc->render(19, 19);
        // Comparing the pixels with a fresh rasterisation of the same source catches two icons
        // whose documents were swapped, which a null check would miss.
        const auto want = lucide::rasterize_svg(d.svg, 19, 19);
        ASSERT_TRUE(got && want);
        EXPECT_EQ(got->rgba, want->rgba);
    }
}

// Without a worker, each document is parsed when first asked for.
TEST(IconDocuments, ParsedWhenFirstAskedForWithoutAWorker) {
    IconDocuments docs;
    // Nothing is parsed by constructing the object, and the first get() parses that one icon only,
    // so the count goes from 0 to 1.
    EXPECT_EQ(docs.parsed(), 0u);
    ASSERT_NE(docs.get("folder"), nullptr);
    EXPECT_EQ(docs.parsed(), 1u);
}

TEST_F(Widgets, RasterSizeFollowsTheZoom) {
    UiDriver::Options o;
    o.scale = 1.5f;
    UiDriver ui(o);
    IconImage img;
    ui.ticks(2);
    ui.tick([&] {
        in_window([&] {
            img = lucide_icon("folder", 14.0f, dark[kSlotText]);
            img.show();
        });
    });
    // 14 logical pixels at scale 1.5 make 21. The raster and the drawn size must agree, so that
    // one texture pixel covers one screen pixel.
    EXPECT_EQ(img.raster_px, 21);
    EXPECT_FLOAT_EQ(img.size_px, 21.0f);
    ASSERT_FALSE(textures.created.empty());
    EXPECT_EQ(textures.created.back().width, 21);
}

TEST_F(Widgets, ClearTintStillTakesItsBox) {
    UiDriver ui;
    ImVec2 before, after;
    ImDrawList* dl = nullptr;
    // Counts vertices, in spite of its name. It starts at -1 so that a frame body that never ran
    // cannot pass for an icon that drew nothing.
    int images = -1;
    ui.tick([&] {
        in_window([&] {
            before = ImGui::GetCursorScreenPos();
            const int v0 = ImGui::GetWindowDrawList()->VtxBuffer.Size;
            lucide_icon("folder", 14.0f, Rgba::transparent()).show();
            images = ImGui::GetWindowDrawList()->VtxBuffer.Size - v0;
            after = ImGui::GetCursorScreenPos();
            dl = ImGui::GetWindowDrawList();
        });
    });
    (void)dl;
    EXPECT_EQ(images, 0);  // nothing visible drawn
    // The cursor moves down by the icon's height plus the usual item spacing, just as after a
    // visible icon, so a layout does not shift when a tint becomes clear.
    EXPECT_FLOAT_EQ(after.y - before.y, 14.0f + ImGui::GetStyle().ItemSpacing.y);
    const ProbeItem& it = item("icon:folder");
    // A probe rectangle is x, y, width and height, so z and w are sizes and not the far corner.
    EXPECT_FLOAT_EQ(it.rect.z, 14.0f);
    EXPECT_FLOAT_EQ(it.rect.w, 14.0f);
    EXPECT_EQ(it.tint, Rgba::transparent());
}

TEST_F(Widgets, TranslucentTintIsDrawnWithItsAlpha) {
    UiDriver ui;
    ImU32 vertex_colour = 0;
    ui.tick([&] {
        in_window([&] {
            ImDrawList* dl = ImGui::GetWindowDrawList();
            const int v0 = dl->VtxBuffer.Size;
            lucide_icon("folder", 14.0f, Rgba{255, 0, 0, 128}).show();
            // The icon's first vertex carries the tint. If nothing is drawn, the colour stays 0
            // and the check below fails, instead of an index past the end of the buffer being
            // read.
            if (dl->VtxBuffer.Size > v0) vertex_colour = dl->VtxBuffer[v0].col;
        });
    });
    EXPECT_EQ(vertex_colour, IM_COL32(255, 0, 0, 128));
}

TEST_F(Widgets, IconImageButtonIs20x20AndClickableInItsCorner) {
    UiDriver ui;
    int clicks = 0;
    ui.set_frame_body([&] {
        in_window([&] {
            if (lucide_icon_image("pause", dark[kSlotWeak]).clicked) ++clicks;
        });
    });
    ui.tick();
    // Copied, because the clicks below run further frames.
    const ProbeItem b = item("icon_button:pause");
    EXPECT_FLOAT_EQ(b.rect.z, 20.0f);
    EXPECT_FLOAT_EQ(b.rect.w, 20.0f);
    // An item drawn inside another is recorded under its parent's name, separated by a slash. The
    // icon is 13 pixels wide in a 20 pixel button.
    EXPECT_FLOAT_EQ(item("icon_button:pause/icon:pause").rect.z, 13.0f);
    // This click and the one at (19, 19) land one pixel inside opposite corners of the 20x20 box,
    // so the whole box has to react and not only the smaller icon in it.
    click(ui, "icon_button:pause", ImVec2(1, 1));
    EXPECT_EQ(clicks, 1);
    click(ui, "icon_button:pause", ImVec2(19, 19));
    EXPECT_EQ(clicks, 2);
}

TEST_F(Widgets, IdenticalIconButtonsUnderPushIdDoNotCollide) {
    UiDriver ui;
    std::array<int, 2> clicks{};
    ui.set_frame_body([&] {
        in_window([&] {
            for (int i = 0; i < 2; ++i) {
                // Both buttons have the same icon and would get the same ImGui ID; the pushed
                // index keeps them apart.
                ImGui::PushID(i);
                if (lucide_icon_image("x", dark[kSlotWeak]).clicked) ++clicks[static_cast<std::size_t>(i)];
                ImGui::PopID();
            }
        });
    });
    ui.tick();
    // When a name occurs again in a frame, the probe appends a number: the first button keeps the
    // plain name and the second gets "#2". Each click must count for its own button only.
    click(ui, "icon_button:x#2");
    EXPECT_EQ(clicks[0], 0);
    EXPECT_EQ(clicks[1], 1);
    click(ui, "icon_button:x");
    EXPECT_EQ(clicks[0], 1);
}

// ------------------------------------------------------------------ widgets

TEST_F(Widgets, IconTextButtonWithoutIconHasTheSameHeightAndFill) {
    UiDriver ui;
    ui.tick([&] {
        in_window([&] {
            icon_text_button(dark[kSlotAccent], dark[kSlotOnAccent], "plug", "Connect");
            // The empty icon name asks for a button with text alone, which must still be 26 high
            // like its neighbour.
            icon_text_button(dark[kSlotAccent], dark[kSlotOnAccent], {}, "Cancel");
        });
    });
    const ProbeItem a = item("button:Connect");
    const ProbeItem b = item("button:Cancel");
    EXPECT_FLOAT_EQ(a.rect.w, 26.0f);
    EXPECT_FLOAT_EQ(b.rect.w, 26.0f);
    EXPECT_EQ(a.icon, "plug");
    EXPECT_FALSE(b.icon.has_value());
    EXPECT_EQ(item("button:Connect/icon:plug").size, 14.0f);
    EXPECT_EQ(item("button:Cancel/text").color, dark[kSlotOnAccent]);
    // Looked up with find(), since item() would return an empty item and hide whether the icon was
    // recorded.
    EXPECT_EQ(probe_last_frame().find("button:Cancel/icon:plug"), nullptr);
}

TEST_F(Widgets, ToolbarAndDeleteButtons) {
    UiDriver ui;
    int deletes = 0;
    ui.set_frame_body([&] {
        in_window([&] {
            toolbar_icon_button(dark[kSlotClear], dark[kSlotText], "git-compare-arrows", "Compare");
            // Only the fill and the label are passed in. The trash icon and the colour of icon and
            // text, checked below, come from the button itself.
            if (delete_confirm_button(dark[kSlotDanger], "Delete").clicked) ++deletes;
        });
    });
    ui.tick();
    const ProbeItem t = item("button:Compare");
    EXPECT_GE(t.rect.w, 24.0f);
    EXPECT_EQ(item("button:Compare/icon:git-compare-arrows").size, 16.0f);
    const ProbeItem d = item("button:Delete");
    EXPECT_FLOAT_EQ(d.rect.w, 26.0f);
    EXPECT_EQ(d.icon, "trash-2");
    EXPECT_EQ(item("button:Delete/text").color, (Rgba{255, 243, 241, 255}));
    EXPECT_EQ(item("button:Delete/icon:trash-2").tint, (Rgba{255, 243, 241, 255}));
    click(ui, "button:Delete");
    EXPECT_EQ(deletes, 1);
}

TEST_F(Widgets, ToolbarDividerIsOneBy18InSlot5) {
    UiDriver ui;
    ui.tick([&] {
        in_window([&] {
            ImGui::TextUnformatted("a");
            ImGui::SameLine();
            // SameLine before and after keeps the divider in a row of text, where it must be 18
            // high whatever the line's own height.
            toolbar_divider(dark);
            ImGui::SameLine();
            ImGui::TextUnformatted("b");
        });
    });
    const ProbeItem d = item("toolbar_divider");
    EXPECT_FLOAT_EQ(d.rect.z, 1.0f);
    EXPECT_FLOAT_EQ(d.rect.w, 18.0f);
    EXPECT_EQ(d.color, dark[kSlotBorder]);
}

TEST_F(Widgets, DialogHeaderReturnsTrueOnlyOnTheCloseClick) {
    UiDriver ui;
    // Gets one entry per frame, so the checks below can tell in which frame the header returned
    // true.
    std::vector<bool> results;
    ui.set_frame_body(
        [&] { in_window([&] { results.push_back(dialog_header(dark, "info", dark[kSlotAccent], "Properties")); }); });
    ui.ticks(3);
    const ProbeItem close = item("dialog_header:Properties/close");
    EXPECT_GE(close.rect.z, 20.0f);
    EXPECT_GE(close.rect.w, 20.0f);
    const ProbeItem title = item("dialog_header:Properties/title");
    EXPECT_EQ(title.font, "GeistSans-SemiBold");
    EXPECT_EQ(title.size, 14.0f);
    EXPECT_EQ(title.color, dark[kSlotText]);
    EXPECT_EQ(item("dialog_header:Properties/icon:info").size, 15.0f);
    EXPECT_EQ(item("dialog_header:Properties/close/icon:x").tint, dark[kSlotWeak]);
    // The close button sits at the right end of the row.
    const ProbeItem row = item("dialog_header:Properties");
    // Compares right edges, each being x plus width.
    EXPECT_FLOAT_EQ(close.rect.x + close.rect.z, row.rect.x + row.rect.z);

    // Hovering the close button: still false.
    ui.mouse_move(close.center());
    ui.ticks(3);
    // A click on the title does nothing.
    ui.click(title.center());
    // Covers every frame so far: the idle ones, those hovering over the close button and those of
    // the click on the title.
    for (bool r : results) EXPECT_FALSE(r);
    results.clear();
    ui.click(close.center());
    // A click takes two frames, one with the mouse button down and one with it up again. Clearing
    // the results beforehand makes these two the only entries, so the indices below name the press
    // and the release.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0]);  // pressed
    EXPECT_TRUE(results[1]);   // released: clicked
    results.clear();
    // The result must be true for one frame only; a caller that closes its dialog on it would
    // otherwise react twice.
    ui.ticks(2);
    for (bool r : results) EXPECT_FALSE(r);
}

TEST_F(Widgets, MenuItemRowCountsAClickOnItsHintAndItsGap) {
    UiDriver ui;
    int copy = 0, paste = 0;
    ui.set_frame_body([&] {
        in_window([&] {
            if (menu_item_row(dark, "copy", "Copy", "Ctrl+C").clicked) ++copy;
            // Without a hint, no hint item may be recorded at all, which the find() below checks.
            if (menu_item_row(dark, "download", "Paste", std::nullopt).clicked) ++paste;
        });
    });
    ui.ticks(3);
    const ProbeItem row = item("menu_item:Copy");
    const ProbeItem hint = item("menu_item:Copy/hint");
    EXPECT_EQ(hint.font, "GeistMono-Medium");
    EXPECT_EQ(hint.size, 11.0f);
    EXPECT_EQ(hint.color, dark[kSlotWeak]);
    EXPECT_EQ(item("menu_item:Copy/label").color, dark[kSlotText]);
    EXPECT_EQ(item("menu_item:Copy/icon:copy").tint, dark[kSlotWeak]);
    EXPECT_GE(row.rect.w, 24.0f);
    // The row spans the window's whole content width: the display width less the padding on both
    // sides.
    EXPECT_FLOAT_EQ(row.rect.z, ImGui::GetIO().DisplaySize.x - 2 * ImGui::GetStyle().WindowPadding.x);
    // The hint ends at the right end of the row.
    EXPECT_NEAR(hint.rect.x + hint.rect.z, row.rect.x + row.rect.z, 1.0f);
    EXPECT_EQ(probe_last_frame().find("menu_item:Paste/hint"), nullptr);

    ui.click(hint.center());
    EXPECT_EQ(copy, 1);
    // Halfway along the row, between the label at its left and the hint at its right, there is
    // nothing drawn, yet the click must count.
    ui.click(ImVec2(row.rect.x + row.rect.z * 0.5f, row.center().y));  // empty middle
    EXPECT_EQ(copy, 2);
    EXPECT_EQ(paste, 0);
    click(ui, "menu_item:Paste");
    EXPECT_EQ(paste, 1);
    // Copy is checked again after the click on Paste, so that a click reaching both rows would
    // show.
    EXPECT_EQ(copy, 2);
}

TEST_F(Widgets, SegmentedChoice) {
    UiDriver ui;
    const SegmentOption options[] = {{0, "FTP"}, {1, "SFTP"}, {2, "WebDAV"}};
    std::uint8_t selected = 9;  // matches no option
    int changes = 0;
    ui.set_frame_body([&] {
        in_window([&] {
            // Reset in each frame, so the counter goes up once per change and not once per frame
            // after it.
            bool changed = false;
            segmented_choice(options, selected, dark, changed);
            if (changed) ++changes;
        });
    });
    ui.ticks(3);
    // With a value that matches no option, every chip must be drawn as unselected; none is picked
    // as a default.
    for (const char* n : {"chip:FTP", "chip:SFTP", "chip:WebDAV"}) {
        EXPECT_EQ(item(n).selected, false) << n;
        EXPECT_EQ(item(n).color, dark[kSlotWeak]) << n;
        EXPECT_EQ(item(n).font, "GeistMono-Medium");
        EXPECT_EQ(item(n).size, 12.5f);
        EXPECT_FLOAT_EQ(item(n).rect.w, 26.0f);
    }
    // The gap between neighbours: the left edge of SFTP less the right edge of FTP.
    EXPECT_FLOAT_EQ(item("chip:SFTP").rect.x - (item("chip:FTP").rect.x + item("chip:FTP").rect.z), 2.0f);

    click(ui, "chip:SFTP");
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(changes, 1);
    // The chips are drawn in order, so in the frame of the click FTP was drawn before SFTP changed
    // the value. One more frame shows all of them with the new selection.
    ui.tick();
    EXPECT_EQ(item("chip:SFTP").selected, true);
    EXPECT_EQ(item("chip:SFTP").color, dark[kSlotText]);
    EXPECT_EQ(item("chip:FTP").selected, false);

    click(ui, "chip:SFTP");  // already selected: nothing
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(changes, 1);
    click(ui, "chip:WebDAV");
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(changes, 2);
}

TEST_F(Widgets, SectionTitleIsUpperCasedWithUnicodeRules) {
    UiDriver ui;
    ui.ticks(1);
    ui.tick([&] {
        in_window([&] {
            section_title(dark[kSlotWeak], "Favoris");
            section_title(dark[kSlotWeak], "Lecteurs réseau");
            // Upper-casing can lengthen the text: the sharp s becomes two letters, giving STRASSE.
            // Converting ASCII letters alone would leave it and the accented letters as they are.
            // The probe's name keeps the caller's spelling while its text holds what is shown.
            section_title(dark[kSlotWeak], "straße");
        });
    });
    const ProbeItem f = item("section_title:Favoris");
    EXPECT_EQ(f.text, "FAVORIS");
    EXPECT_EQ(f.font, "GeistMono-Medium");
    EXPECT_EQ(f.size, 10.5f);
    EXPECT_EQ(f.color, dark[kSlotWeak]);
    EXPECT_EQ(item("section_title:Lecteurs réseau").text, "LECTEURS RÉSEAU");
    EXPECT_EQ(item("section_title:straße").text, "STRASSE");
}

TEST_F(Widgets, SidebarItemClicksOverItsWholeWidthIncludingMargins) {
    UiDriver ui;
    int home = 0, docs = 0;
    ui.set_frame_body([&] {
        in_window([&] {
            if (sidebar_item(dark, "house", "Home", true).clicked) ++home;
            if (sidebar_item(dark, "folder", "Documents", false).clicked) ++docs;
        });
    });
    ui.ticks(3);
    const ProbeItem h = item("sidebar_item:Home");
    const ProbeItem d = item("sidebar_item:Documents");
    EXPECT_EQ(h.selected, true);
    EXPECT_EQ(h.color, dark[kSlotAccent]);
    EXPECT_EQ(d.color, dark[kSlotText]);
    EXPECT_GE(d.rect.w, 26.0f);
    // Both rows are equally wide although their labels differ in length, so the width does not
    // come from the text.
    EXPECT_FLOAT_EQ(d.rect.z, h.rect.z);
    EXPECT_FLOAT_EQ(item("sidebar_item:Documents/icon:folder").rect.x, d.rect.x + 8.0f);
    // The icon begins 8 pixels in, so a click at 2 pixels hits neither icon nor label. The click 2
    // pixels from the right edge does the same at the other end.
    ui.click(ImVec2(d.rect.x + 2, d.center().y));  // in the left margin
    EXPECT_EQ(docs, 1);
    ui.click(ImVec2(d.rect.x + d.rect.z - 2, d.center().y));  // far right
    EXPECT_EQ(docs, 2);
    EXPECT_EQ(home, 0);
}

TEST_F(Widgets, CommandBoxIsOneTargetAtLeast218Wide) {
    UiDriver ui;
    int opened = 0;
    ui.set_frame_body([&] {
        in_window([&] {
            if (command_box(dark, "Search or command").clicked) ++opened;
            // Belongs to the item drawn just before it, so nothing may come between this call and
            // the command box.
            item_tooltip("Command palette (Ctrl+K)");
        });
    });
    ui.ticks(3);
    const ProbeItem b = item("command_box");
    EXPECT_GE(b.rect.z, 218.0f);
    EXPECT_FLOAT_EQ(b.rect.w, 24.0f);
    // The tooltip is recorded although the test has not moved the mouse over the box.
    EXPECT_EQ(b.tooltip, "Command palette (Ctrl+K)");
    EXPECT_EQ(item("command_box/hint").text, "Ctrl K");
    EXPECT_EQ(item("command_box/icon:search").size, 13.0f);
    // Clicks the hint inside the box, which must not take the click away from the box.
    click(ui, "command_box/hint");
    EXPECT_EQ(opened, 1);
}

TEST_F(Widgets, StatusBadgeAndColouredLabel) {
    UiDriver ui;
    ui.ticks(1);
    ui.tick([&] {
        in_window([&] {
            status_badge("lock", "Read only", dark[kSlotWarning], dark[kSlotWarning].with_alpha(40));
            status_badge({}, "waiting", dark[kSlotWeak], Rgba::transparent());
            coloured_text_label(dark[kSlotDanger], "Failed");
        });
    });
    const ProbeItem b = item("badge:Read only");
    EXPECT_EQ(b.icon, "lock");
    EXPECT_EQ(b.size, 11.5f);
    EXPECT_FLOAT_EQ(b.rect.w, 26.0f);  // interactive height + 1 + 1
    EXPECT_EQ(item("badge:Read only/icon:lock").size, 10.0f);
    const ProbeItem icon = item("badge:Read only/icon:lock");
    const ProbeItem text = item("badge:Read only/text");
    EXPECT_FLOAT_EQ(icon.rect.x, b.rect.x + 7.0f);
    // From the left edge the badge has 7 pixels of padding, the 10 pixel icon and a gap of 5, so
    // the text starts at 22. The next check finds the same 7 pixels of padding at the right end,
    // within a pixel.
    EXPECT_FLOAT_EQ(text.rect.x, icon.rect.x + 10.0f + 5.0f);
    EXPECT_NEAR(text.rect.x + text.rect.z + 7.0f, b.rect.x + b.rect.z, 1.0f);
    // An empty icon name must be recorded as no icon, not as an icon with an empty name.
    EXPECT_FALSE(item("badge:waiting").icon.has_value());
    EXPECT_EQ(item("label:Failed").color, dark[kSlotDanger]);
}

TEST_F(Widgets, DisabledItemsAreMarkedAndDoNotClick) {
    UiDriver ui;
    int clicks = 0;
    ui.set_frame_body([&] {
        in_window([&] {
            // Covers Apply only; Cancel, drawn after EndDisabled, shows that the state does not
            // leak to later widgets.
            ImGui::BeginDisabled();
            if (icon_text_button(dark[kSlotAccent], dark[kSlotOnAccent], "check", "Apply").clicked) ++clicks;
            ImGui::EndDisabled();
            icon_text_button(dark[kSlotClear], dark[kSlotText], {}, "Cancel");
        });
    });
    ui.tick();
    EXPECT_EQ(item("button:Apply").enabled, false);
    EXPECT_EQ(item("button:Cancel").enabled, true);
    // A disabled button is still recorded and can be found by name, so this does send a click to
    // it; the button must ignore it.
    click(ui, "button:Apply");
    EXPECT_EQ(clicks, 0);
}

TEST_F(Widgets, PaletteFollowsTheStyleFlag) {
    UiDriver ui;
    ThemePalette early, late;
    ui.tick([&] {
        early = current_theme_palette();
        // Switches the theme in the middle of a frame, between two reads of the palette. Each read
        // gives a palette for the style in force at that moment.
        apply_style(Theme::Light, 15.0f, 1.0f);
        late = current_theme_palette();
    });
    EXPECT_EQ(early, theme_palette(true));  // built before the switch: keeps its colours
    EXPECT_EQ(late, theme_palette(false));
    // The switch also holds in the next frame, as the driver does not put its starting theme back.
    ui.tick([&] { early = current_theme_palette(); });
    EXPECT_EQ(early, theme_palette(false));
}

TEST_F(Widgets, ProbeJsonLineLeavesOutMissingKeys) {
    ProbeFrame f;
    // Filled by hand, without a driver, so that only the JSON writer is tested.
    f.frame = 7;
    ProbeItem& a = f.items.emplace_back();
    a.name = "button:Copy";
    a.rect = ImVec4(1, 2.5f, 30, 26);
    a.enabled = true;
    a.text = "Copy";
    a.color = Rgba{1, 2, 3, 255};
    ProbeItem& b = f.items.emplace_back();
    b.name = "row:\xff";
    b.rect = ImVec4(0, 0, 1, 1);
    b.selected = true;
    // Being false is not the same as being missing: this key must be written, while the keys never
    // set on either item must not appear.
    b.cursor = false;
    // The invalid byte 0xFF in the second name must come out as U+FFFD, the bytes EF BF BD. They
    // stand in an ordinary literal between the raw ones, because raw strings do not process
    // escapes.
    EXPECT_EQ(probe_frame_json(f),
              R"({"frame":7,"items":[{"name":"button:Copy","rect":[1.0,2.5,30.0,26.0],"enabled":true,)"
              R"("text":"Copy","color":[1,2,3,255]},{"name":"row:)"
              "\xEF\xBF\xBD"
              R"(","rect":[0.0,0.0,1.0,1.0],)"
              R"("selected":true,"cursor":false}]})");
}

TEST_F(Widgets, ProbeCutsItemsToTheirWindow) {
    UiDriver ui;
    ImVec2 o;
    ui.tick([&] {
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::BeginChild("pane", ImVec2(100, 50));
        // The probe takes screen coordinates, so the rectangles below are built from the child's
        // own corner. The child covers 100x50 pixels from there.
        o = ImGui::GetWindowPos();
        probe_add("inside", ImVec2(o.x + 10, o.y + 10), ImVec2(o.x + 40, o.y + 30));
        // Reaches from (80, 40) to (130, 70) within the child and is cut at (100, 50), which
        // leaves 20x10.
        probe_add("across", ImVec2(o.x + 80, o.y + 40), ImVec2(o.x + 130, o.y + 70));
        // Lies wholly to the right of the child. Such an item keeps its uncut rectangle and is
        // marked as not visible.
        probe_add("outside", ImVec2(o.x + 150, o.y + 10), ImVec2(o.x + 180, o.y + 30));
        // A line without width exactly on the right edge. It only touches the child's area but
        // must count as visible, so an empty cut rectangle alone does not mean hidden.
        probe_add("edge_line", ImVec2(o.x + 100, o.y), ImVec2(o.x + 100, o.y + 50));
        ImGui::EndChild();
        ImGui::End();
    });
    const ProbeFrame& f = probe_last_frame();
    struct Case {
        const char* name;
        ImVec4 rect;
        bool visible;
    };
    for (const Case& c : {Case{"inside", ImVec4(o.x + 10, o.y + 10, 30, 20), true},
                          Case{"across", ImVec4(o.x + 80, o.y + 40, 20, 10), true},
                          Case{"outside", ImVec4(o.x + 150, o.y + 10, 30, 20), false},
                          Case{"edge_line", ImVec4(o.x + 100, o.y, 0, 50), true}}) {
        const ProbeItem* it = f.find(c.name);
        ASSERT_NE(it, nullptr) << c.name;
        EXPECT_EQ(it->visible, c.visible) << c.name;
        EXPECT_FLOAT_EQ(it->rect.x, c.rect.x) << c.name;
        EXPECT_FLOAT_EQ(it->rect.y, c.rect.y) << c.name;
        EXPECT_FLOAT_EQ(it->rect.z, c.rect.z) << c.name;
        EXPECT_FLOAT_EQ(it->rect.w, c.rect.w) << c.name;
    }
    const std::string json = probe_frame_json(f);
    EXPECT_NE(json.find(R"("name":"outside","rect":[)"), std::string::npos);
    EXPECT_NE(json.find(R"(,"visible":false)"), std::string::npos);
    // Visibility is written only when it is false, so a reader has to take a missing key as
    // visible.
    EXPECT_EQ(json.find(R"("visible":true)"), std::string::npos);
}

TEST_F(Widgets, ProbeScopesAndDuplicates) {
    UiDriver ui;
    ui.tick([&] {
        in_window([&] {
            ProbeScope left("left");
            {
                // The scope lasts until the end of this block. The label after it is therefore
                // named under "left" alone, while the two inside get the path of both scopes.
                ProbeScope toolbar("toolbar");
                coloured_text_label(dark[kSlotText], "a");
                coloured_text_label(dark[kSlotText], "a");
            }
            // Replaces the name that the next item would give itself, here "label:b", but not the
            // scope's prefix: the result is "left/row:3".
            probe_next_name("row:3");
            coloured_text_label(dark[kSlotText], "b");
        });
    });
    EXPECT_NE(probe_last_frame().find("left/toolbar/label:a"), nullptr);
    EXPECT_NE(probe_last_frame().find("left/toolbar/label:a#2"), nullptr);
    EXPECT_NE(probe_last_frame().find("left/row:3"), nullptr);
    EXPECT_EQ(probe_last_frame().frame, ui.frame_count());
}

}  // namespace
}  // namespace tf::ui

namespace tf::ui {
namespace {

TEST(Gallery, DrawsEveryWidgetAndAllIconsInBothThemes) {
    // This test does not use the fixture, so it does the setup and cleanup itself. The textures
    // are declared outside the inner block because the icon cache is cleared after the driver is
    // gone and the factory must still exist then.
    tf::ui::test::FakeTextureFactory textures;
    probe_enable(true);
    probe_reset();
    icon_cache_clear(false);
    {
        tf::test::UiDriver ui;
        ui.set_frame_body([] { draw_test_gallery(); });
        ui.ticks(3);
        const ProbeFrame& f = probe_last_frame();
        // Both themes are drawn in the same frame, each under its own prefix, so one recorded
        // frame is enough to check them both.
        for (const char* half : {"gallery/dark/", "gallery/light/"}) {
            const std::string h = half;
            for (const char* n :
                 {"dialog_header:", "button:Compare", "toolbar_divider", "icon_button:pause", "button:Connect",
                  "button:Cancel", "button:Delete", "menu_item:Copy", "sidebar_item:Home", "command_box", "chip:SFTP",
                  "badge:Read only", "label:Access denied", "section_title:Favoris"})
                EXPECT_FALSE(f.find_all_prefix(h + n).empty()) << h << n;
            // Goes through the icon set's own list of names, so an icon added there but not drawn
            // in the gallery fails here.
            for (std::string_view name : lucide::kIconNames)
                EXPECT_FALSE(f.find_all_prefix(h + "icon:" + std::string(name)).empty()) << name;
        }
        EXPECT_EQ(f.find("gallery/dark/chip:SFTP")->selected, true);
        // The light half must have the light palette's colour although both halves share one
        // driver and one style.
        EXPECT_EQ(f.find("gallery/light/label:Access denied")->color, theme_palette(false)[kSlotDanger]);
    }
    icon_cache_clear(false);
    probe_enable(false);
    probe_reset();
}

}  // namespace
}  // namespace tf::ui

#include <GLFW/glfw3.h>

#include "ui/text_field.h"

namespace tf::ui {
namespace {

TEST_F(Widgets, TextFieldKeepsItsEditOnEscape) {
    UiDriver ui;
    std::string name = "report";
    TextFieldResult last;
    bool escaped = false, submitted = false;
    bool focus = true;
    ui.set_frame_body([&] {
        in_window([&] {
            TextFieldOptions o;
            o.request_focus = focus;
            // Focus is requested for a single frame. Asking in every frame would take it back
            // after Escape, and the field would never be seen inactive.
            focus = false;
            last = text_field("name", name, o);
            // The result is replaced in each frame, so the two events are collected over all
            // frames; otherwise one reported before the last frame would be lost.
            escaped |= last.escaped;
            submitted |= last.submitted;
        });
    });
    ui.ticks(2);
    EXPECT_TRUE(last.active);
    // Puts the caret behind the text and drops any selection made on focusing, so that what is
    // typed is appended and does not replace "report".
    ui.key_press(GLFW_KEY_END);
    ui.tick();
    ui.type_text(".txt");
    ui.tick();
    EXPECT_EQ(name, "report.txt");
    EXPECT_EQ(item("text_field:name").text, "report.txt");
    ui.key_press(GLFW_KEY_ESCAPE);
    ui.ticks(2);
    EXPECT_TRUE(escaped);
    EXPECT_FALSE(last.active);
    EXPECT_EQ(name, "report.txt");  // ImGui alone would have gone back to "report"

    // Enter is reported as a submission.
    focus = true;
    ui.ticks(2);
    ui.key_press(GLFW_KEY_END);
    ui.tick();
    ui.type_text("s");
    ui.tick();
    ui.key_press(GLFW_KEY_ENTER);
    ui.ticks(2);
    EXPECT_TRUE(submitted);
    EXPECT_EQ(name, "report.txts");
}

TEST_F(Widgets, TextFieldCanStillRevertOnEscapeWhenAsked) {
    UiDriver ui;
    std::string name = "a";
    bool focus = true;
    ui.set_frame_body([&] {
        in_window([&] {
            TextFieldOptions o;
            o.request_focus = focus;
            // Leaves Escape to ImGui, which restores the text the field had when it became active.
            o.keep_edit_on_escape = false;
            focus = false;
            text_field("name", name, o);
        });
    });
    ui.ticks(2);
    ui.key_press(GLFW_KEY_END);
    ui.tick();
    ui.type_text("bc");
    ui.tick();
    // The string already holds the edit while the field is active, so Escape has to write the old
    // value back and not merely drop an unsaved one.
    EXPECT_EQ(name, "abc");
    ui.key_press(GLFW_KEY_ESCAPE);
    ui.ticks(2);
    EXPECT_EQ(name, "a");
}

TEST_F(Widgets, FramedGroupDrawsItsFillBehindContentOfUnknownSize) {
    UiDriver ui;
    std::pair<ImVec2, ImVec2> rect, inner_rect;
    ImVec2 label_pos, after;
    ImU32 first_colour = 0;
    ui.tick([&] {
        in_window([&] {
            ImDrawList* dl = ImGui::GetWindowDrawList();
            // Remembers where the window's indices end before the group, so that the first index
            // added after it leads to what is drawn first.
            const int i0 = dl->IdxBuffer.Size;
            FrameLook look;
            look.fill = dark[kSlotAccentFill];
            look.rounding = 4;
            // The sides come before top and bottom: 8 at the left, 2 above and 3 below, as the
            // positions checked further down show.
            look.margin = ImVec4(8, 8, 2, 3);
            {
                FramedGroup outer(look);
                label_pos = ImGui::GetCursorScreenPos();
                coloured_text_label(dark[kSlotText], "inside");
                FrameLook l2;
                l2.fill = dark[kSlotWarning];
                FramedGroup inner(l2);  // frames nest
                coloured_text_label(dark[kSlotText], "nested");
                // The inner group ends first, as the outer one has to enclose it. Both are ended
                // by hand because end() returns the frame's rectangle.
                inner_rect = inner.end();
                rect = outer.end();
            }
            after = ImGui::GetCursorScreenPos();
            // Vertices are stored in the order written; the indices give the drawing order.
            first_colour = dl->VtxBuffer[dl->IdxBuffer[i0]].col;
        });
    });
    // The window sits at (0, 0), so its content starts at the padding.
    const ImVec2 start(ImGui::GetStyle().WindowPadding.x, ImGui::GetStyle().WindowPadding.y);
    EXPECT_FLOAT_EQ(rect.first.x, start.x);
    EXPECT_FLOAT_EQ(label_pos.x, start.x + 8);
    EXPECT_FLOAT_EQ(label_pos.y, start.y + 2);
    // The outer frame ends 3 pixels below the inner one, its last content, so its size follows
    // from what was drawn in it. The next check makes sure that later widgets start below the
    // frame, margin included.
    EXPECT_FLOAT_EQ(rect.second.y, inner_rect.second.y + 3);
    EXPECT_GE(after.y, rect.second.y);
    EXPECT_EQ(first_colour, dark[kSlotAccentFill].u32());  // the fill comes first
}

}  // namespace
}  // namespace tf::ui
