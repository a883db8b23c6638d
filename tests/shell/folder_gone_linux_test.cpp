// A folder that goes away while a pane shows it: the watcher's event lists it again, and the
// placeholder says that the folder no longer exists, with the way back to its parent. The
// event is the Linux watch's report of the watched folder's own removal; the Windows
// watcher reports changes inside the folder only, so the case runs on Linux.
#include <gtest/gtest.h>

#include "pane/navigation.h"
#include "shell_fixture.h"

namespace tf {
namespace {

class FolderGone : public shell_test::ShellTest {
protected:
    Tab& left_tab() { return active_tab(app().panes[0]); }
};

TEST_F(FolderGone, ARemovedFolderSaysItIsGoneAndItsButtonGoesToTheParent) {
    test::write_file(left_ / "kept.txt", "x");
    start();
    for (const Lang lang : {Lang::En, Lang::Fr}) {
        const bool english = lang == Lang::En;
        SCOPED_TRACE(english ? "English" : "French");
        ui_language_flag = english ? 1 : 0;
        const std::filesystem::path gone = left_ / "soon gone";
        test::write_file(gone / "inside.txt", "x");
        tab_navigate_to(left_tab(), gone, false);
        ASSERT_TRUE(frames_until([&] { return shows_row("inside.txt"); }));
        // Watched before it goes: the removal reaches the pane through the watcher alone.
        ASSERT_TRUE(frames_until([&] { return app().folder_refresh.watched_folders.contains(gone); }));
        std::filesystem::remove_all(gone);
        ASSERT_TRUE(frames_until([&] { return maybe("pane_area/pane_left/placeholder/placeholder_error"); }));
        EXPECT_EQ(item("pane_area/pane_left/placeholder/placeholder_title")->text,
                  english ? "Access denied" : "Acces refuse");
        // With the system's number, 2 or (Windows' "path not found") 3.
        const std::string text = item("pane_area/pane_left/placeholder/placeholder_error")->text.value_or("");
        EXPECT_TRUE(text.starts_with(english ? "This folder no longer exists (os error "
                                             : "Ce dossier n'existe plus (os error "))
            << text;
        ASSERT_FALSE(left_tab().entries.empty());
        EXPECT_TRUE(left_tab().entries.front().is_parent) << "the listing of a gone folder keeps its \"..\" row";
        const std::string button = english ? "Back to parent folder" : "Revenir au dossier parent";
        ASSERT_TRUE(click("pane_area/pane_left/placeholder/button:" + button));
        EXPECT_EQ(left_tab().path, left_);
        ASSERT_TRUE(frames_until([&] { return shows_row("kept.txt"); }));
        EXPECT_FALSE(left_tab().listing_error.has_value());
    }
}

}  // namespace
}  // namespace tf
