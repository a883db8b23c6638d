// "Compress selection to ZIP": the proposed name, the dialog request, the queued job (its
// kind, title, keys and journal), the answers that change nothing, the tabs refused, and
// the archive the job writes.
#include "app/actions/create_zip.h"

#include "archive/zip_reader.h"
#include "platform/positional_file.h"
#include "support/jobs_fixture.h"

namespace tf::jobs_test {
namespace {

using platform::SaveFilePick;
using platform::SaveFileRequest;

// The picker hook records each request and hands the action the receiving end of a channel,
// keeping the sender in `answer`. The dialog thus counts as open until reply() sends a pick, which
// lets a test act while it is still waiting.
class CreateZip : public JobsTest {
protected:
    void SetUp() override {
        JobsTest::SetUp();
        platform::set_save_file_picker_for_tests([this](const SaveFileRequest& r) {
            requests.push_back(r);
            auto [tx, rx] = make_channel<SaveFilePick>();
            answer = tx;
            // A structured binding is not moved implicitly on return, hence the explicit move.
            return std::move(rx);
        });
    }
    void TearDown() override {
        // The hook captures this fixture, so it must be gone before the fixture is destroyed.
        platform::set_save_file_picker_for_tests({});
        JobsTest::TearDown();
    }
    // The listing is reloaded first so that files written by the test have rows; the selection is
    // then filled with full paths, not row numbers.
    void select(std::initializer_list<std::string_view> names) {
        app.active_side = PaneSide::Left;
        Tab& t = tab(PaneSide::Left);
        tab_reload_listing(t, true);
        t.selection.clear();
        for (auto n : names) t.selection.insert(left_ / std::string(n));
    }
    // Sending alone changes nothing in the app: the logic frame that follows is what takes the
    // pick from the channel.
    void reply(SaveFilePick pick) {
        answer.send(std::move(pick));
        app_logic_frame(app);
    }

    std::vector<SaveFileRequest> requests;
    Sender<SaveFilePick> answer;
};

TEST_F(CreateZip, TheProposedNameFollowsTheSelection) {
    for (const char* n : {"notes.txt", "archive.tar.gz", ".profile", "other.txt"}) write_file(left_ / n, "x");
    fs::create_directories(left_ / "photos");
    // One item gives its own name with the last extension replaced, so archive.tar.gz becomes
    // archive.tar.zip. The leading dot of .profile starts no extension, so the whole name stays.
    // Several items fall back to archive.zip.
    const struct {
        std::vector<std::string_view> names;
        std::string proposed;
    } cases[] = {
        {{"notes.txt"}, "notes.zip"},
        {{"photos"}, "photos.zip"},
        {{"archive.tar.gz"}, "archive.tar.zip"},
        {{".profile"}, ".profile.zip"},
        {{"notes.txt", "other.txt"}, "archive.zip"},
    };
    for (const auto& c : cases) {
        requests.clear();
        app.active_side = PaneSide::Left;
        Tab& t = tab(PaneSide::Left);
        tab_reload_listing(t, true);
        t.selection.clear();
        for (auto n : c.names) t.selection.insert(left_ / std::string(n));
        create_zip_dialog(app);
        ASSERT_EQ(requests.size(), 1u) << c.proposed;
        EXPECT_EQ(requests[0].file_name, c.proposed);
        EXPECT_EQ(requests[0].title, "Create a ZIP archive");
        EXPECT_EQ(requests[0].folder, left_);
        // The cancel also clears app.zip_save. Without that the next round would get no request,
        // since a second dialog is refused while one is open.
        reply(SaveFilePick{SaveFilePick::Kind::Cancelled, {}, {}});
        EXPECT_FALSE(app.zip_save.has_value());
    }
    EXPECT_TRUE(jobs().empty());
}

TEST_F(CreateZip, APickedPathQueuesACompressJobThatWritesTheArchive) {
    write_file(left_ / "a.txt", "alpha");
    write_file(left_ / "docs/b.txt", "beta");
    select({"a.txt", "docs"});
    const std::size_t journal_before = app.journal.entries.size();
    create_zip_dialog(app);
    ASSERT_EQ(requests.size(), 1u);
    create_zip_dialog(app);  // one dialog at a time
    EXPECT_EQ(requests.size(), 1u);
    const fs::path dest = right_ / "packed.zip";
    reply(SaveFilePick{SaveFilePick::Kind::Picked, dest, {}});
    ASSERT_EQ(jobs().size(), 1u);
    EXPECT_EQ(jobs()[0].kind, zembops::JobKind::Compress);
    EXPECT_EQ(jobs()[0].title, "Compress to " + dest.string());
    // The keys cover the sources and the destination, since the job reads from the first and
    // writes to the second. The two checks below want them sorted and without duplicates, even
    // when paths share a key.
    EXPECT_EQ(jobs()[0].disk_keys, zembops::disk_keys_of({left_ / "a.txt", left_ / "docs", dest}));
    EXPECT_TRUE(std::is_sorted(jobs()[0].disk_keys.begin(), jobs()[0].disk_keys.end()));
    EXPECT_EQ(std::adjacent_find(jobs()[0].disk_keys.begin(), jobs()[0].disk_keys.end()), jobs()[0].disk_keys.end());
    EXPECT_FALSE(zembops::has_journal_info(jobs()[0].journal_info));
    ASSERT_TRUE(all_jobs_ended());
    EXPECT_TRUE(jobs()[0].errors.empty());
    // The folder counts as well: docs/, docs/b.txt and a.txt make three, the same three members
    // found in the archive.
    EXPECT_EQ(jobs()[0].files_done, 3u);
    EXPECT_EQ(app.journal.entries.size(), journal_before);
    auto file = platform::PositionalFile::open(dest);
    ASSERT_TRUE(file);
    auto zip = ZipArchive::open(std::move(*file));
    ASSERT_TRUE(zip);
    ASSERT_EQ(zip->count(), 3u);
    // The selection in listing order: folders first.
    EXPECT_EQ(zip->member(0).name, "docs/");
    EXPECT_EQ(zip->member(1).name, "docs/b.txt");
    EXPECT_EQ(zip->member(2).name, "a.txt");
}

TEST_F(CreateZip, NoSelectionNoDialogAndVirtualTabsAreRefused) {
    app.active_side = PaneSide::Left;
    Tab& t = tab(PaneSide::Left);
    tab_reload_listing(t, true);
    t.selection.clear();
    t.cursor = 0;  // the parent row
    if (!t.entries.empty() && t.entries[0].is_parent) {
        create_zip_dialog(app);
        EXPECT_TRUE(requests.empty());
    }
    itest::make_archive(left_ / "in.zip", {{"m.txt", "m"}});
    make_archive_tab(PaneSide::Left, left_ / "in.zip");
    app.active_side = PaneSide::Left;
    Tab& a = tab(PaneSide::Left);
    a.selection.clear();
    // The cursor is on a real member, so the refusal comes from the kind of tab and not from a
    // lack of anything to compress.
    a.cursor = row_of(a, "m.txt");
    create_zip_dialog(app);
    EXPECT_TRUE(requests.empty());
    ASSERT_TRUE(alert().has_value());
    EXPECT_EQ(alert()->message, "this operation is only possible in a local folder");
}

}  // namespace
}  // namespace tf::jobs_test
