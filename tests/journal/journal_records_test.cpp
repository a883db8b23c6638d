// The journal's entries: the builders of the dialogs' operations and the entries of
// finished jobs, with their labels, descriptions, ops, statuses and ids.
#include <gtest/gtest.h>

#include "journal/journal.h"
#include "util/lang.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
namespace ji = zembops::journal_info;

// Sets the global language flag for one scope: 1 gives the English texts, 0 the French ones. The
// destructor writes 0 instead of the value found at construction, so once a guard nested in
// another ends, the outer one's language is no longer in force.
struct LanguageFlag {
    explicit LanguageFlag(int english) { ui_language_flag = static_cast<std::uint8_t>(english); }
    ~LanguageFlag() { ui_language_flag = 0; }
};

// Each builder runs once per language, and the results are compared after the loop, when the guard
// has already put the flag back to 0. English labels that still match then show that an entry
// stores its finished text rather than translating it when read.
TEST(JournalBuilders, DialogOperationsInBothLanguages) {
    // Made before the entries, since their timestamps are compared with its reading at the end;
    // nothing moves it on in between.
    ManualClock clock;
    struct Case {
        int english;
        JournalEntry entry;
        std::string label, description;
    };
    std::vector<Case> cases;
    // English goes first so that cases[0] to cases[4] below are the five English entries in the
    // order they are pushed here.
    for (int en : {1, 0}) {
        LanguageFlag lang(en);
        cases.push_back({en, build_rename_record(7, "/d/report.txt", "/d/Report.txt"), en ? "Rename" : "Renommage",
                         "report.txt \u2192 Report.txt"});
        cases.push_back({en, build_new_folder_record(8, "/d/new"), en ? "New folder" : "Nouveau dossier", "/d/new"});
        cases.push_back({en, build_new_file_record(9, "/d/n.txt"), en ? "New file" : "Nouveau fichier", "/d/n.txt"});
        cases.push_back({en, build_batch_rename_record(10, {{"/d/a", "/d/x"}}),
                         en ? "Batch rename \u00b7 1 file(s)" : "Renommage par lot \u00b7 1 fichier(s)", "a \u2192 x"});
        // The first pair is spelled out and the others are counted: three renames give the pair a,
        // x and 3 - 1 = 2 more.
        cases.push_back({en, build_batch_rename_record(11, {{"/d/a", "/d/x"}, {"/d/b", "/d/y"}, {"/d/c", "/d/z"}}),
                         en ? "Batch rename \u00b7 3 file(s)" : "Renommage par lot \u00b7 3 fichier(s)",
                         en ? "a \u2192 x (+2 more)" : "a \u2192 x (+2 autres)"});
    }
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.entry.label, c.label);
        EXPECT_EQ(c.entry.description, c.description);
        EXPECT_EQ(c.entry.status, JournalStatus::Undoable);
        EXPECT_FALSE(c.entry.undone);
        EXPECT_EQ(c.entry.timestamp, clock.get());
    }
    // These are positions in the entry's op variant, so reordering its alternatives fails here
    // even when the labels stay right.
    EXPECT_EQ(cases[0].entry.op.index(), 7u);
    EXPECT_EQ(cases[1].entry.op.index(), 1u);
    EXPECT_EQ(cases[2].entry.op.index(), 2u);
    EXPECT_EQ(std::get<journal_op::Rename>(cases[0].entry.op).from, fs::path("/d/report.txt"));
    EXPECT_EQ(std::get<journal_op::CreateFolder>(cases[1].entry.op).path, fs::path("/d/new"));
    EXPECT_EQ(std::get<journal_op::BatchRename>(cases[4].entry.op).renames.size(), 3u);
    EXPECT_EQ(cases[4].entry.id, 11u);
}

TEST(JournalBuilders, ARenameOfAPathWithoutANameAndInvalidBytes) {
    LanguageFlag lang(1);
    // The root has no file name, so the text left of the arrow is empty.
    EXPECT_EQ(build_rename_record(1, "/", "/d/b").description, " \u2192 b");
    // The byte 0xff can't occur in UTF-8, so the description carries U+FFFD (EF BF BD) in its
    // place. The literals are split before the a because a hex escape takes in the hex digits that
    // follow it, and a is one.
    EXPECT_EQ(build_rename_record(1,
                                  "/d/\xff"
                                  "a",
                                  "/d/b")
                  .description,
              "\xEF\xBF\xBD"
              "a \u2192 b");
}

TEST(JournalDescriptions, ItemsAndCommonParent) {
    LanguageFlag lang(1);
    EXPECT_EQ(journal_items_label({"/a/one"}, "/b"), "/a/one \u2192 /b");
    EXPECT_EQ(journal_items_label({"/a/one", "/a/two", "/a/three"}, "/b"), "/a/one \u2192 /b (+2 more)");
    EXPECT_EQ(common_parent_label({"/a/one", "/a/two"}), "/a");
    EXPECT_EQ(common_parent_label({"/a/one", "/c/two"}), "multiple folders");
    EXPECT_EQ(common_parent_label({"/"}), "");
    EXPECT_EQ(common_parent_label({}), "");
    EXPECT_EQ(common_parent_label({"/", "/a/x"}), "/a");  // a root is skipped
    // Takes over while the English guard is still alive; both write 0 when the test ends, so their
    // order of destruction doesn't matter.
    LanguageFlag fr(0);
    EXPECT_EQ(journal_items_label({"/a/one", "/a/two", "/a/three"}, "/b"), "/a/one \u2192 /b (+2 autres)");
    EXPECT_EQ(common_parent_label({"/a/one", "/c/two"}), "plusieurs dossiers");
}

// Builds the record a finished job hands to the journal. files is the count the label shows,
// independent of how many items info lists, and trashed is what a deletion to the Recycle Bin can
// be restored from.
zembops::FinishedJobRecord record(zembops::JobJournalInfo info, std::uint64_t files, bool no_errors,
                                  std::vector<zembops::TrashedItem> trashed = {}) {
    zembops::FinishedJobRecord r;
    r.journal_info = std::move(info);
    r.files_done = files;
    r.no_errors = no_errors;
    r.trashed_items = std::move(trashed);
    return r;
}

TEST(FinishedJobs, EachKindGetsItsLabelOpAndStatus) {
    LanguageFlag lang(1);
    zembops::TrashedItem item;
    item.deleted_path = "/a/one";
    struct Case {
        zembops::FinishedJobRecord rec;
        std::string label, description;
        std::size_t op_index;
        JournalStatus status;
    };
    // The count is files_done, not the number of items: one moved folder with 30 files reads 30.
    // Errors turn a move or a Recycle Bin deletion into ErrorsOccurred, but a copy stays
    // NothingToUndo and a permanent deletion Irreversible whatever the outcome.
    std::vector<Case> cases = {
        {record(ji::Move{{"/a/d"}, "/b", {{"/a/d", "/b/d"}}}, 30, true), "Move \u00b7 30 element(s)", "/a/d \u2192 /b",
         3, JournalStatus::Undoable},
        {record(ji::Move{{"/a/d", "/a/e", "/a/f"}, "/b", {}}, 3, false), "Move \u00b7 3 element(s)",
         "/a/d \u2192 /b (+2 more)", 3, JournalStatus::ErrorsOccurred},
        {record(ji::Copy{{"/a/d"}, "/b"}, 2, true), "Copy \u00b7 2 element(s)", "/a/d \u2192 /b", 4,
         JournalStatus::NothingToUndo},
        {record(ji::Copy{{"/a/d"}, "/b"}, 1, false), "Copy \u00b7 1 element(s)", "/a/d \u2192 /b", 4,
         JournalStatus::NothingToUndo},
        {record(ji::Delete{true, {"/a/x", "/a/y"}}, 2, false), "Permanent deletion \u00b7 2 element(s)", "/a", 6,
         JournalStatus::Irreversible},
        {record(ji::Delete{false, {"/a/one"}}, 1, true, {item}), "Recycle Bin \u00b7 1 element(s)", "/a", 5,
         JournalStatus::Undoable},
        {record(ji::Delete{false, {"/a/one", "/c/two"}}, 2, true), "Recycle Bin \u00b7 2 element(s)",
         "multiple folders", 5, JournalStatus::ErrorsOccurred},  // no item list: nothing to restore from
        {record(ji::Delete{false, {"/a/one"}}, 0, false, {item}), "Recycle Bin \u00b7 0 element(s)", "/a", 5,
         JournalStatus::ErrorsOccurred},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label + " " + c.description);
        // The record is moved out of the table, so c.rec must not be read after this line.
        JournalEntry e = build_finished_job_record(4, std::move(c.rec));
        EXPECT_EQ(e.label, c.label);
        EXPECT_EQ(e.description, c.description);
        EXPECT_EQ(e.op.index(), c.op_index);
        EXPECT_EQ(e.status, c.status);
        EXPECT_FALSE(e.undone);
    }
    JournalEntry mv = build_finished_job_record(1, record(ji::Move{{"/a/d"}, "/b", {{"/a/d", "/b/d"}}}, 1, true));
    const auto& op = std::get<journal_op::Move>(mv.op);
    EXPECT_EQ(op.items, std::vector<fs::path>{"/a/d"});
    EXPECT_EQ(op.destination, fs::path("/b"));
    ASSERT_EQ(op.moved.size(), 1u);
    EXPECT_EQ(op.moved[0].destination, fs::path("/b/d"));
    JournalEntry trash = build_finished_job_record(2, record(ji::Delete{false, {"/a/one"}}, 1, true, {item}));
    EXPECT_EQ(std::get<journal_op::Trash>(trash.op).items, std::vector<zembops::TrashedItem>{item});
}

TEST(FinishedJobs, FrenchLabels) {
    LanguageFlag lang(0);
    EXPECT_EQ(build_finished_job_record(1, record(ji::Move{{"/a/d"}, "/b", {}}, 3, true)).label,
              "Deplacer \u00b7 3 element(s)");
    EXPECT_EQ(build_finished_job_record(1, record(ji::Copy{{"/a/d"}, "/b"}, 3, true)).label,
              "Copier \u00b7 3 element(s)");
    EXPECT_EQ(build_finished_job_record(1, record(ji::Delete{true, {"/a/d"}}, 3, true)).label,
              "Suppression definitive \u00b7 3 element(s)");
    EXPECT_EQ(build_finished_job_record(1, record(ji::Delete{false, {"/a/d"}}, 3, true)).label,
              "Corbeille \u00b7 3 element(s)");
}

TEST(FinishedJobs, RecordsAreAppendedInOrderWithConsecutiveIdsSharedWithTheDialogs) {
    Journal journal;
    // Counting from 5, the folder takes 5, the copy 6 and the move 7, leaving 8 as the next; a
    // None record that used up a number would make the move 8.
    journal.next_id = 5;
    {
        LanguageFlag fr(0);
        journal_push(journal, build_new_folder_record(take_journal_id(journal), "/a/n"));
        std::vector<zembops::FinishedJobRecord> recs;
        recs.push_back(record(ji::Copy{{"/a/x"}, "/b"}, 1, true));
        recs.push_back(record(ji::None{}, 1, true));  // never journaled, takes no id
        recs.push_back(record(ji::Move{{"/a/y"}, "/b", {}}, 1, true));
        journal_record_finished_job(journal, std::move(recs));
    }
    LanguageFlag en(1);  // entries keep the language they were made in
    ASSERT_EQ(journal.entries.size(), 3u);
    EXPECT_EQ(journal.entries[0].id, 5u);
    EXPECT_EQ(journal.entries[1].id, 6u);
    EXPECT_EQ(journal.entries[2].id, 7u);
    EXPECT_EQ(journal.next_id, 8u);
    EXPECT_EQ(journal.entries[1].label, "Copier \u00b7 1 element(s)");
    EXPECT_EQ(journal.entries[2].label, "Deplacer \u00b7 1 element(s)");
}

TEST(FinishedJobs, AThousandOperationsKeepEveryEntryWithIncreasingIds) {
    Journal journal;
    for (int i = 0; i < 1000; ++i) journal_push(journal, build_new_file_record(take_journal_id(journal), "/a/f"));
    // No cap drops old entries: ids start at 1, so the thousandth entry has id 1000 and the first
    // is still there.
    ASSERT_EQ(journal.entries.size(), 1000u);
    for (std::size_t i = 1; i < journal.entries.size(); ++i)
        EXPECT_GT(journal.entries[i].id, journal.entries[i - 1].id);
    EXPECT_EQ(journal.entries.back().id, 1000u);
}

TEST(LatestOpen, TheNewestEntryNotUndoneWhateverItsStatus) {
    std::vector<JournalEntry> j;
    EXPECT_EQ(latest_open_entry(j), nullptr);
    j.push_back(build_new_file_record(1, "/a"));
    j.push_back(build_finished_job_record(2, record(ji::Copy{{"/a/x"}, "/b"}, 1, true)));
    j.push_back(build_new_file_record(3, "/c"));
    // With 3 undone, the newest open entry is 2, a copy that can't be undone. It is returned all
    // the same, so that the caller can refuse it instead of reaching past it to 1.
    j[2].undone = true;
    ASSERT_NE(latest_open_entry(j), nullptr);
    EXPECT_EQ(latest_open_entry(j)->id, 2u);
    // Lookup by id ignores the undone mark. The result points into the vector, so adding entries
    // can invalidate it.
    EXPECT_EQ(find_journal_entry(j, 3), &j[2]);
    EXPECT_EQ(find_journal_entry(j, 4), nullptr);
}

}  // namespace
}  // namespace tf
