// Tab creation, captions, duplication and closing.
#include "pane/tab.h"

#include <gtest/gtest.h>

#include "archive/archive_index.h"
#include "pane/listing.h"
#include "pane_test_support.h"
#include "util/lang.h"

namespace tf {
namespace {

using test::TempDir;

Pane pane_of(const TempDir& dir, std::initializer_list<const char*> names, std::size_t active) {
    Pane p;
    for (const char* n : names) {
        std::filesystem::create_directory(dir / n);
        p.tabs.push_back(tab_new(dir / n, false));
    }
    p.active = active;
    return p;
}

std::string title_at(const Pane& p, std::size_t i) { return tab_title(p.tabs[i]); }

struct Statuses {
    std::vector<std::string> texts;
    StatusSink sink() {
        return [this](std::string s) { texts.push_back(std::move(s)); };
    }
};

TEST(TabNew, FreshValues) {
    TempDir dir;
    Tab t = tab_new(dir.path(), false);
    EXPECT_EQ(t.path, dir.path());
    EXPECT_TRUE(t.filter.empty());
    EXPECT_TRUE(t.back.empty());
    EXPECT_TRUE(t.forward.empty());
    EXPECT_TRUE(t.selection.empty());
    EXPECT_FALSE(t.remote);
    EXPECT_FALSE(t.archive);
    EXPECT_TRUE(t.is_local());
    EXPECT_EQ(t.cursor, 0u);
    EXPECT_EQ(t.sort_column, SortColumn::Name);
    EXPECT_EQ(t.sort_order, SortOrder::Asc);
    EXPECT_FALSE(t.pinned || t.focus_filter || t.scroll_to_cursor);
    EXPECT_EQ(t.path_text, dir.path().native());
    EXPECT_EQ(t.entries.size(), 1u);  // the parent row
}

TEST(NewPane, OneTabActiveZero) {
    TempDir dir;
    Pane p = new_pane(dir.path(), true);
    EXPECT_EQ(p.tabs.size(), 1u);
    EXPECT_EQ(p.active, 0u);
}

TEST(CloseTab, ClosingLeftOfActiveWhenActiveIsLast) {
    TempDir dir;
    Pane p = pane_of(dir, {"A", "B", "C"}, 2);
    close_tab(p, 0, {});
    ASSERT_EQ(p.tabs.size(), 2u);
    EXPECT_EQ(title_at(p, 0), "B");
    EXPECT_EQ(p.active, 1u);  // C stays active
    EXPECT_EQ(title_at(p, p.active), "C");
}

TEST(CloseTab, ClosingLeftOfActiveShiftsActiveToTheFollower) {
    TempDir dir;
    Pane p = pane_of(dir, {"A", "B", "C"}, 1);
    close_tab(p, 0, {});
    EXPECT_EQ(p.active, 1u);
    EXPECT_EQ(title_at(p, p.active), "C");
}

TEST(CloseTab, ClosingActiveActivatesRightNeighbourOrLeftWhenLast) {
    TempDir dir;
    {
        Pane p = pane_of(dir, {"A", "B", "C"}, 1);
        close_tab(p, 1, {});
        EXPECT_EQ(title_at(p, p.active), "C");
    }
    {
        Pane p = pane_of(dir, {"A", "B", "C"}, 1);
        close_tab(p, 2, {});
        EXPECT_EQ(title_at(p, p.active), "B");
    }
    {
        Pane p = pane_of(dir, {"A", "B", "C"}, 2);
        close_tab(p, 2, {});
        EXPECT_EQ(p.active, 1u);
        EXPECT_EQ(title_at(p, p.active), "B");
    }
}

TEST(CloseTab, OutOfRangeAndLastTabIgnoredSilently) {
    TempDir dir;
    Statuses st;
    Pane p = pane_of(dir, {"A", "B"}, 0);
    close_tab(p, 2, st.sink());
    EXPECT_EQ(p.tabs.size(), 2u);
    Pane one = pane_of(dir, {"A"}, 0);
    close_tab(one, 0, st.sink());
    EXPECT_EQ(one.tabs.size(), 1u);
    EXPECT_TRUE(st.texts.empty());
}

TEST(CloseTab, PinnedRefusedWithStatusTextInBothLanguages) {
    TempDir dir;
    Statuses st;
    Pane p = pane_of(dir, {"A", "B"}, 0);
    p.tabs[1].pinned = true;
    ui_language_flag = 1;
    close_tab(p, 1, st.sink());
    ui_language_flag = 0;
    close_tab(p, 1, st.sink());
    EXPECT_EQ(p.tabs.size(), 2u);
    ASSERT_EQ(st.texts.size(), 2u);
    EXPECT_EQ(st.texts[0], "Tab pinned: cannot close it (click its pin to unpin it).");
    EXPECT_EQ(st.texts[1], "Onglet epingle : impossible de le fermer (cliquez sur son epingle pour le detacher).");
    // A pinned single tab is refused with the text too; an empty sink is allowed.
    Pane one = pane_of(dir, {"A"}, 0);
    one.tabs[0].pinned = true;
    close_tab(one, 0, {});
    EXPECT_EQ(one.tabs.size(), 1u);
}

TEST(DuplicateTab, AppendsFreshCopyAndActivatesIt) {
    TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    test::write_file(dir / "sub" / ".dot", "x");
    Pane p = pane_of(dir, {"sub"}, 0);
    Tab& t = p.tabs[0];
    t.back.push_back("/somewhere");
    t.filter = "x";
    t.pinned = true;
    t.sort_column = SortColumn::Size;
    duplicate_active_tab(p, false);
    ASSERT_EQ(p.tabs.size(), 2u);
    EXPECT_EQ(p.active, 1u);
    const Tab& c = p.tabs[1];
    EXPECT_EQ(c.path, dir / "sub");
    EXPECT_TRUE(c.back.empty());
    EXPECT_TRUE(c.filter.empty());
    EXPECT_FALSE(c.pinned);
    EXPECT_EQ(c.sort_column, SortColumn::Name);
    EXPECT_EQ(c.entries.size(), 1u);  // hidden entry left out with the flag off
    duplicate_active_tab(p, true);
    EXPECT_EQ(p.tabs[2].entries.size(), 2u);
}

TEST(DuplicateTab, RemoteOrArchiveTabGivesLocalTabWhoseListingFails) {
    TempDir dir;
    Pane p;
    p.tabs.push_back(test::remote_tab(std::make_unique<test::FolderRemoteFs>(dir.path())));
    tab_reload_listing(p.tabs[0], false);
    duplicate_active_tab(p, false);
    const Tab& c = p.tabs[1];
    EXPECT_TRUE(c.is_local());
    EXPECT_EQ(c.path.native(), "\\REMOTE\\sftp\\files.example_2222");
    EXPECT_EQ(c.listing_error, "No such file or directory (os error 2)");
}

TEST(TabTitle, LocalRemoteArchive) {
    Tab local;
    local.path = "/home/ann";
    EXPECT_EQ(tab_title(local), "ann");
    local.path = "/";
    EXPECT_EQ(tab_title(local), "/");
    local.path = std::string("/data/bad\xFF");
    EXPECT_EQ(tab_title(local), "bad\xEF\xBF\xBD");

    Tab remote = test::remote_tab(std::make_unique<test::FolderRemoteFs>("/"));
    EXPECT_EQ(tab_title(remote), "SFTP files.example_2222");
    remote.path = path_join(remote.path, "docs");
    EXPECT_EQ(tab_title(remote), "SFTP docs");
    remote.remote->location.protocol = RemoteProtocol::WebDav;
    EXPECT_EQ(tab_title(remote), "WebDAV docs");
    remote.remote->location.protocol = RemoteProtocol::Ftp;
    remote.path = "\\";
    EXPECT_EQ(tab_title(remote), "FTP files.example");  // no last component: the host

    Tab arch;
    arch.archive = ArchiveTabState{"/home/ann/dl/photos.zip", archive_virtual_root(2), {}};
    arch.path = arch.archive->virtual_root;
    EXPECT_EQ(tab_title(arch), "photos.zip");
    arch.path = "\\ARCHIVE\\2\\2019\\summer";
    EXPECT_EQ(tab_title(arch), "summer");
}

}  // namespace
}  // namespace tf
