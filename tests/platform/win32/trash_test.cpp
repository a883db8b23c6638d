// The Recycle Bin: an item moved there is listed with its origin, comes back byte for byte,
// and a restore never replaces what took its place; a job of many items lists the bin
// once. Under Wine the Recycle Bin is the freedesktop trash of $XDG_DATA_HOME, which must
// exist.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/remove_tree.h"
#include "platform/trash.h"
#include "platform/win32/com_thread.h"
#include "platform/win32/trash_listings.h"
#include "platform/win32/win_temp.h"
#include "support/language_guard.h"

namespace tf::platform {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::write_bytes;

// The length is 70000 bytes. The low byte of 7919 is 239, an odd number, so the pattern runs
// through all 256 values, zero and line ends included, before it repeats: 0, 239, 222 and so on.
// The largest product, 69999 * 7919, still fits a 32-bit int.
std::string some_bytes() {
    std::string bytes;
    for (int i = 0; i < 70000; ++i) bytes.push_back(static_cast<char>((i * 7919) & 0xff));
    return bytes;
}

// A file with accented letters and a blank in its name, and a folder with a file inside, each make
// the trip alone, so a failure names its item through the trace.
TEST(RecycleBin, RoundTripOfAFileAndAFolder) {
    test::WinTempFolder temp;
    const std::string bytes = some_bytes();
    const fs::path file = temp.path() / L"r\u00e9sum\u00e9 one.bin";
    write_bytes(file, bytes);
    const fs::path folder = temp.path() / "a folder";
    fs::create_directories(folder / "inner");
    write_bytes(folder / "inner" / "x.txt", "inside");

    for (const fs::path& p : {file, folder}) {
        SCOPED_TRACE(test::utf8_of(p));
        auto moved = move_to_trash(p);
        ASSERT_TRUE(moved) << moved.error().text;
        EXPECT_FALSE(fs::exists(p));
        EXPECT_EQ(moved->deleted_path, p);
        // A move can succeed and still leave this name empty, when the entry was not found
        // afterwards, so it is checked apart from the success of the move.
        EXPECT_FALSE(moved->parsing_name.empty()) << "the moved item was not found in the Recycle Bin";
        EXPECT_EQ(moved->origin_folder, temp.path());
        EXPECT_EQ(moved->display_name, test::utf8_of(p.filename()));
        // The record holds seconds since the epoch. Two minutes either way allow for a slow
        // machine, yet catch a time in another unit or shifted by a time zone.
        EXPECT_LE(std::abs(moved->deleted_at - static_cast<std::int64_t>(std::time(nullptr))), 120);

        auto restored = restore_from_trash(*moved);
        ASSERT_TRUE(restored) << restored.error().os_text;
        ASSERT_TRUE(fs::exists(p));
        // The same record no longer names anything in the Recycle Bin.
        auto again = restore_from_trash(*moved);
        ASSERT_FALSE(again);
        // The first restore put the item back at its origin, so the occupied place is what gets
        // reported, ahead of the missing entry. A test for NotInTrash has to empty the origin
        // first.
        EXPECT_EQ(again.error().kind, RestoreFailure::OriginTaken);
    }
    EXPECT_EQ(read_bytes(file), bytes);
    EXPECT_EQ(read_bytes(folder / "inner" / "x.txt"), "inside");
}

// The shell names items by plain paths, which cut a trailing space or dot: "report " beside
// "report" is refused, and neither item moves.
TEST(RecycleBin, ANameThePlainPathsCannotReachIsRefusedAndNothingMoves) {
    // The refusal is compared as English text below, so the language is fixed for the whole test.
    test::LanguageGuard english(1);
    test::WinTempFolder temp;
    for (const wchar_t* name : {L"report", L"report ", L"dot.", L"nul.txt"}) {
        const std::wstring w = L"\\\\?\\" + (temp.path() / name).native();
        // CREATE_NEW fails on a name that exists. Since "report" is made first, a "report " cut
        // down to the same name would stop the test here.
        HANDLE h = ::CreateFileW(w.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        ::CloseHandle(h);
    }
    // Plain "report" is left out, because it can be reached as written. It is the neighbour that
    // must not be moved in place of "report ".
    for (const wchar_t* name : {L"report ", L"dot.", L"nul.txt"}) {
        auto moved = move_to_trash(temp.path() / name);
        ASSERT_FALSE(moved) << test::utf8_of(name);
        EXPECT_NE(moved.error().text.find("\": the Recycle Bin cannot reach this name as written"), std::string::npos)
            << moved.error().text;
        EXPECT_EQ(moved.error().text.find("\u00ab"), std::string::npos) << "French quotes in an English text";
    }
    for (const wchar_t* name : {L"report", L"report ", L"dot.", L"nul.txt"}) {
        const std::wstring w = L"\\\\?\\" + (temp.path() / name).native();
        // The check uses the prefixed path again. A plain path could find "report" when asked for
        // "report " and hide a loss.
        EXPECT_NE(::GetFileAttributesW(w.c_str()), INVALID_FILE_ATTRIBUTES) << test::utf8_of(name);
    }
    // The temporary folder's own destructor drops its error code, so a failed clean-up would go
    // unnoticed there. Here it fails the test.
    EXPECT_TRUE(remove_tree_no_follow(temp.path()));  // names the C runtime's calls cannot reach
}

// Two different contents, "old" in the bin and "new" at the origin, show which of the two files is
// in place after each step.
TEST(RecycleBin, RestoreRefusesAnOccupiedOriginAndKeepsTheEntry) {
    test::WinTempFolder temp;
    const fs::path file = temp.path() / "taken.txt";
    write_bytes(file, "old");
    auto moved = move_to_trash(file);
    ASSERT_TRUE(moved) << moved.error().text;
    write_bytes(file, "new");

    auto refused = restore_from_trash(*moved);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, RestoreFailure::OriginTaken);
    EXPECT_EQ(refused.error().location, file);
    EXPECT_EQ(read_bytes(file), "new");

    // With the origin free, the very same record must work. That proves the refused attempt
    // neither used up the entry nor damaged it.
    ASSERT_TRUE(fs::remove(file));
    auto restored = restore_from_trash(*moved);
    ASSERT_TRUE(restored) << restored.error().os_text;
    EXPECT_EQ(read_bytes(file), "old");
    auto gone = restore_from_trash(*moved);
    ASSERT_FALSE(gone);
    // The restored file occupies the origin and would be reported first. Once it is removed, the
    // missing entry itself becomes the reason for the refusal.
    ASSERT_TRUE(fs::remove(file));
    gone = restore_from_trash(*moved);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().kind, RestoreFailure::NotInTrash);
}

// The records of a job's items come from one listing of the bin after the moves, however
// many items the bin holds, and each names its own item: the same name from two folders
// included.
TEST(RecycleBin, AJobOfManyItemsListsTheBinOnceAndEachRecordRestoresItsItem) {
    test::WinTempFolder temp;
    const fs::path one = temp.path() / "one";
    const fs::path two = temp.path() / "two";
    fs::create_directories(one);
    fs::create_directories(two);
    // One call stands for one job: a mover of its own, all the moves, then one completion that
    // fills in the records.
    auto trash_all = [](const std::vector<fs::path>& paths) {
        TrashMover mover;
        std::vector<TrashedItem> items;
        for (const fs::path& p : paths) {
            auto moved = mover.move(p);
            EXPECT_TRUE(moved) << moved.error().text;
            // The ASSERT macros return without a value and cannot be used in a lambda that returns
            // the items, so a failed move is noted and skipped.
            if (!moved) continue;
            EXPECT_FALSE(fs::exists(p));
            items.push_back(std::move(*moved));
        }
        // The counter is read after the moves, so the difference of one belongs to complete alone.
        // The moves are covered by a second count around the whole job.
        const std::uint64_t before = win::recycle_bin_listings();
        mover.complete(items);
        EXPECT_EQ(win::recycle_bin_listings(), before + 1);
        mover.complete(items);  // whole already: the bin is not listed again
        EXPECT_EQ(win::recycle_bin_listings(), before + 1);
        return items;
    };

    std::vector<fs::path> filler;
    // Sixty foreign entries lie in the bin before the job starts, so a listing per entry or per
    // item would show clearly in the count.
    for (int i = 0; i < 60; ++i) filler.push_back(one / ("filler " + std::to_string(i) + ".txt"));
    std::vector<fs::path> job;
    // This gives 20 paths in pairs such as one/item 3.txt and two/item 3.txt. Both have the same
    // display name, so the origin folder has to tell them apart.
    for (int i = 0; i < 10; ++i) {
        job.push_back(one / ("item " + std::to_string(i) + ".txt"));
        job.push_back(two / ("item " + std::to_string(i) + ".txt"));
    }
    // Each file holds its own path as text, so a restore that swaps two items shows up in the
    // content.
    for (const auto* list : {&filler, &job})
        for (const fs::path& p : *list) write_bytes(p, test::utf8_of(p));

    const std::vector<TrashedItem> filled = trash_all(filler);
    const std::uint64_t before = win::recycle_bin_listings();
    const std::vector<TrashedItem> moved = trash_all(job);
    EXPECT_EQ(win::recycle_bin_listings(), before + 1) << "the moves themselves list nothing";
    ASSERT_EQ(moved.size(), job.size());

    // A set drops duplicates, so 20 records must leave 20 pairs. Fewer would mean that two records
    // lead to one entry and one item is lost.
    std::set<std::pair<std::string, fs::path>> records;
    for (std::size_t i = 0; i < moved.size(); ++i) {
        SCOPED_TRACE(test::utf8_of(job[i]));
        EXPECT_FALSE(moved[i].parsing_name.empty()) << "the item was not found in the Recycle Bin";
        EXPECT_EQ(moved[i].origin_folder, job[i].parent_path());
        EXPECT_EQ(moved[i].display_name, test::utf8_of(job[i].filename()));
        records.emplace(moved[i].parsing_name, moved[i].origin_folder);
    }
    EXPECT_EQ(records.size(), moved.size()) << "two records name the same entry";

    // The job goes back first, while the fillers are still in the bin, and then the fillers
    // follow. Pointers keep the two lists from being copied into the pairs.
    for (const auto& [items, paths] : {std::pair{&moved, &job}, std::pair{&filled, &filler}}) {
        for (std::size_t i = 0; i < items->size(); ++i) {
            SCOPED_TRACE(test::utf8_of((*paths)[i]));
            auto restored = restore_from_trash((*items)[i]);
            ASSERT_TRUE(restored) << restored.error().os_text;
            EXPECT_EQ(read_bytes((*paths)[i]), test::utf8_of((*paths)[i]));
        }
    }
}

// A job's moves and a restore on threads that end after them, as the jobs' threads do, each
// in no apartment or in the multi-threaded one: every item comes back, and every thread is
// left in the apartment it was in.
TEST(RecycleBin, ThreadsThatEndAfterTheirMovesAndRestoresAreLeftInTheirApartment) {
    test::WinTempFolder temp;
    for (int i = 0; i < 12; ++i) {
        // Items 2, 5, 8 and 11 run in the multi-threaded apartment and the other eight in none, so
        // the two kinds of thread alternate within one process.
        const bool in_mta = i % 3 == 2;
        const fs::path file = temp.path() / ("item " + std::to_string(i) + ".txt");
        SCOPED_TRACE(test::utf8_of(file) + (in_mta ? " multi-threaded" : " none"));
        write_bytes(file, test::utf8_of(file));
        std::vector<TrashedItem> items;
        std::optional<std::string> failure;
        const HRESULT left =
            test::apartment_left_by(in_mta ? test::StartApartment::MultiThreaded : test::StartApartment::None, [&] {
                {
                    // The inner block ends the mover before the restore begins, so the restore
                    // cannot lean on anything the mover holds.
                    TrashMover mover;
                    auto moved = mover.move(file);
                    if (!moved) {
                        // The failure is carried out as text and judged after the thread's work,
                        // where the trace names the item.
                        failure = moved.error().text;
                        return;
                    }
                    items.push_back(std::move(*moved));
                    mover.complete(items);
                }
                if (fs::exists(file)) failure = "the item is still in its folder";
                else if (auto restored = restore_from_trash(items.front()); !restored)
                    failure = restored.error().os_text;
            });
        // The message is evaluated only when the check fails, which is when the optional holds a
        // text, so reading it is valid.
        EXPECT_FALSE(failure) << *failure;
        EXPECT_EQ(read_bytes(file), test::utf8_of(file));
        // CoInitializeEx answers S_FALSE on a thread already in the same apartment and S_OK on a
        // thread that was in none.
        EXPECT_EQ(left, in_mta ? S_FALSE : S_OK);
    }
}

TEST(RecycleBin, RefusesWhatIsNoItem) {
    test::WinTempFolder temp;
    struct Case {
        const char* name;
        fs::path path;
    };
    // The last case, the temporary folder followed by "..", means its parent. Moving that would
    // take the test's folder along, which the final check would notice.
    const Case cases[] = {
        {"a drive root", fs::path(L"C:\\")},
        {"a missing file", temp.path() / "missing.txt"},
        {"a name of dots", temp.path() / ".."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto moved = move_to_trash(c.path);
        ASSERT_FALSE(moved);
        EXPECT_TRUE(moved.error().text.starts_with("Trash operation failed: ")) << moved.error().text;
    }
    EXPECT_TRUE(fs::exists(temp.path()));
}

// The record is made by hand and has no entry in the bin. The expected kinds therefore show that
// its fields are judged before any entry is looked for.
TEST(RecycleBin, RestoreRefusesARecordThatNamesNoPlace) {
    TrashedItem item;
    item.parsing_name = "x";
    item.display_name = "a\\b";
    item.origin_folder = L"C:\\somewhere";
    EXPECT_EQ(restore_from_trash(item).error().kind, RestoreFailure::InvalidRecord);
    // The name is put right first, so that from here on only the origin folder can be the reason
    // for a refusal.
    item.display_name = "b";
    item.origin_folder = L"C:\\somewhere\\..\\else";
    EXPECT_EQ(restore_from_trash(item).error().kind, RestoreFailure::DotDot);
    item.origin_folder = L"relative";
    EXPECT_EQ(restore_from_trash(item).error().kind, RestoreFailure::InvalidRecord);
}

}  // namespace
}  // namespace tf::platform
