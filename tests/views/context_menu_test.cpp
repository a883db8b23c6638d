// The entry context menu, drawn headless and read through the UI probe.
#include "views/context_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ui_driver.h"
#include "ui/probe_click.h"
#include "ui/ui_probe.h"
#include "util/lang.h"

namespace tf {
namespace {

// Each test passes a MenuInput to show(), which stores it in the fixture, arms open_next and runs
// three frames of a body that opens a popup and draws entry_context_menu in it. The probe records
// what those frames drew, and rows(), icons() or a direct find() then read the last frame. The
// body reads the fixture's members on every frame, so a later show() in the same test changes the
// menu's content. A chosen row comes back through slot, and popup_open tells whether the popup was
// drawn in the latest frame.
struct MenuInput {
    std::string extension;
    bool folder = false, favorite = false, remote = false, archive = false;
};

class ContextMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 1 selects the English texts. It is set before every test because FrenchTexts changes
        // this global to 0.
        ui_language_flag = 1;
        ui::probe_enable(true);
    }
    void TearDown() override { ui::probe_enable(false); }

    void show(const MenuInput& in) {
        // Copied into the fixture because the body also runs on ticks made after show() has
        // returned, when the caller's temporary no longer exists.
        input = in;
        ui.set_frame_body([this] {
            ImGui::SetNextWindowPos(ImVec2(10, 10));
            ImGui::Begin("pane", nullptr, ImGuiWindowFlags_NoDecoration);
            ImGui::TextUnformatted("row");
            // One request per show(): if OpenPopup ran on every frame, the menu would come back
            // right after a choice closed it.
            if (open_next) {
                ImGui::OpenPopup("row_menu");
                open_next = false;
            }
            if (ImGui::BeginPopup("row_menu")) {
                popup_open = true;
                // The 7 is an arbitrary row number, expected back in slot.row once an entry is
                // chosen.
                entry_context_menu(7, input.extension, input.folder, input.favorite, input.remote, input.archive, slot);
                // ImGui wants EndPopup only when BeginPopup returned true, whereas End below is
                // needed in either case.
                ImGui::EndPopup();
            } else {
                popup_open = false;
            }
            ImGui::End();
        });
        open_next = true;
        ui.ticks(3);
    }
    // Labels and hints of the menu rows, in drawing order.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (const ui::ProbeItem* it : ui::probe_last_frame().find_all_prefix("")) {
            // The empty prefix lets every item through, so the choice is made here:
            // "menu_item:Open" is kept, while "menu_item:Open/hint" is dropped for its slash.
            if (it->name.find("menu_item:") == std::string::npos || it->name.find("/") != std::string::npos) continue;
            out.push_back(*it->text);
        }
        return out;
    }
    std::vector<std::string> icons() const {
        std::vector<std::string> out;
        // Items without an icon are skipped, so this list lines up with rows() only when every row
        // has one.
        for (const ui::ProbeItem& it : ui::probe_last_frame().items)
            if (it.name.starts_with("menu_item:") && it.name.find('/') == std::string::npos && it.icon)
                out.push_back(*it.icon);
        return out;
    }

    test::UiDriver ui;
    MenuInput input;
    ContextAction slot;
    bool open_next = false;
    bool popup_open = false;
};

TEST_F(ContextMenuTest, LocalFileWithEveryApplicableRow) {
    show({"zip"});
    EXPECT_EQ(rows(), (std::vector<std::string>{"Open", "Edit", "Rename", "Add to favorites", "Extract here",
                                                "Extract to...", "Delete", "Properties"}));
    EXPECT_EQ(icons(), (std::vector<std::string>{"folder-open", "file-pen-line", "pencil", "star", "archive-restore",
                                                 "archive", "trash-2", "info"}));
    const ui::ProbeItem* open_hint = ui::probe_last_frame().find("menu_item:Open/hint");
    ASSERT_TRUE(open_hint);
    EXPECT_EQ(open_hint->text, "Enter");
    const ui::ProbeItem* del_hint = ui::probe_last_frame().find("menu_item:Delete/hint");
    ASSERT_TRUE(del_hint);
    EXPECT_EQ(del_hint->text, "Del");
    EXPECT_FALSE(ui::probe_last_frame().find("menu_item:Properties/hint"));
    const ui::ProbeItem* open = ui::probe_last_frame().find("menu_item:Open");
    ASSERT_TRUE(open);
    // rect.z is the width, so the rows must be at least 200 wide.
    EXPECT_GE(open->rect.z, 200.0f);
}

TEST_F(ContextMenuTest, VideoExtensionsIgnoreCase) {
    show({"MKV"});
    const auto r = rows();
    EXPECT_NE(std::find(r.begin(), r.end(), "Compress video..."), r.end());
    EXPECT_EQ(std::find(r.begin(), r.end(), "Extract here"), r.end());
    for (const char* e :
         {"mp4", "avi", "mkv", "mov", "wmv", "flv", "webm", "m4v", "mpg", "mpeg", "m2ts", "mts", "3gp", "ts"})
        EXPECT_TRUE(is_video_extension(e)) << e;
    EXPECT_TRUE(is_video_extension("Mp4"));
    EXPECT_FALSE(is_video_extension("mp3"));
}

TEST_F(ContextMenuTest, FolderStartsWithOpenThenRenameAndHasNoExtractRows) {
    // The flags are folder and favorite: the second turns "Add to favorites" into "Remove from
    // favorites".
    show({"", true, true});
    EXPECT_EQ(rows(), (std::vector<std::string>{"Open", "Rename", "Remove from favorites", "Delete", "Properties"}));
}

TEST_F(ContextMenuTest, RemoteAndArchiveTabs) {
    // The extension stays "zip" in both cases, so it is the remote or archive flag that removes
    // the extract and favorites rows. The archive flag also removes Rename and Delete.
    show({"zip", false, false, true, false});
    EXPECT_EQ(rows(), (std::vector<std::string>{"Open", "Edit", "Rename", "Delete", "Properties"}));
    show({"zip", false, false, false, true});
    EXPECT_EQ(rows(), (std::vector<std::string>{"Open", "Edit", "Properties"}));
}

TEST_F(ContextMenuTest, FrenchTexts) {
    // Must come before show(), since the labels are picked while the frames are drawn.
    ui_language_flag = 0;
    show({"7z"});
    EXPECT_EQ(rows(), (std::vector<std::string>{"Ouvrir", "Editer", "Renommer", "Ajouter aux favoris", "Extraire ici",
                                                "Extraire vers...", "Supprimer", "Proprietes"}));
    EXPECT_EQ(ui::probe_last_frame().find("menu_item:Ouvrir/hint")->text, "Entree");
    EXPECT_EQ(ui::probe_last_frame().find("menu_item:Supprimer/hint")->text, "Suppr");
    show({"mp4", false, true});
    const auto r = rows();
    EXPECT_NE(std::find(r.begin(), r.end(), "Retirer des favoris"), r.end());
    EXPECT_NE(std::find(r.begin(), r.end(), "Compresser la video..."), r.end());
}

TEST_F(ContextMenuTest, ChoosingARowFillsTheSlotAndClosesTheMenu) {
    show({"txt"});
    EXPECT_EQ(slot.action, EntryAction::None);
    ASSERT_TRUE(ui::test::probe_click(ui, "menu_item:Rename"));
    EXPECT_EQ(slot.row, 7u);
    EXPECT_EQ(slot.action, EntryAction::Rename);
    // The frame that takes the click has already set popup_open to true before the row is drawn;
    // only the next frame can find the popup closed.
    ui.tick();
    EXPECT_FALSE(popup_open);
}

}  // namespace
}  // namespace tf
