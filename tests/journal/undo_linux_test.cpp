// Undo through the App where a symbolic link stands in the way: a new folder that became a
// link to a folder is no longer that folder (links are made by symlink(2); MinGW's runtime
// makes none and Wine's CreateSymbolicLinkW reports a link made without making it).
#include <gtest/gtest.h>

#include "support/journal_fixture.h"

namespace tf::jtest {
namespace {

class UndoLinks : public JournalTest {};

TEST_F(UndoLinks, ANewFolderThatBecameALinkToAFolderIsRefusedAndKept) {
    apply_dialog_result(app, action::NewFolder{"nl", PaneSide::Left});
    ASSERT_FALSE(alert()) << alert()->message;
    fs::remove(left_ / "nl");
    fs::create_directory(left_ / "target");
    fs::create_directory_symlink(left_ / "target", left_ / "nl");
    undo_last(app);
    EXPECT_EQ(status_text(), "Cannot undo: \"" + (left_ / "nl").string() + "\" is no longer a folder: undo refused");
    EXPECT_FALSE(last_entry().undone);
    EXPECT_TRUE(fs::is_symlink(left_ / "nl"));
    EXPECT_TRUE(fs::is_directory(left_ / "target"));
}

}  // namespace
}  // namespace tf::jtest
