// The desktop trash itself: where items go, the info files, names on a clash, the
// per-mount trashes, refusals, and restores with their checks.
#include "platform/trash.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <set>

#include "support/trash_util.h"

namespace fs = std::filesystem;
using tf::platform::move_to_trash;
using tf::platform::restore_from_trash;
using tf::platform::RestoreFailure;
using tt::read_file;
using tt::write_file;

namespace {

// A home trash in a fresh folder of the temporary file system.
struct HomeTrashFixture : ::testing::Test {
    // Members are built in this order, and data_home needs the path of tmp, so tmp has to stay
    // first. Nothing creates the trash folder here: the first move does, unless a test puts
    // something there beforehand.
    tt::TempDir tmp;
    tt::EnvGuard data_home{"XDG_DATA_HOME", (tmp / "data").string()};
    fs::path trash() const { return tmp / "data/Trash"; }
    // Resolved through any links in the temporary path, because the tests compare origin folders
    // and info file paths with it exactly. Only the temporary folder must exist for this; "work"
    // is appended afterwards and may still be missing.
    fs::path work() const { return fs::canonical(tmp.path()) / "work"; }
};

// The expected date is worked out from the time stored in the record, not from a second look at
// the clock, so a move that crosses a second boundary still compares equal. The text is 19
// characters, well within the buffer.
std::string local_date(std::int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    ::localtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

// Device and inode together identify an item and survive a rename within a file system. Both
// overloads give the same text form, so a stat result can be compared with the id kept in a
// record.
std::string ids(const struct stat& st) { return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino); }
std::string ids(const tf::platform::FileId& id) { return std::to_string(id.device) + ":" + std::to_string(id.inode); }

// /dev/shm as a fresh tmpfs of this test process alone.
#define REQUIRE_PRIVATE_SHM(mount)    \
    tt::TmpfsMount mount("/dev/shm"); \
    if (!mount.ok()) GTEST_SKIP() << "no private mount namespace (needs CAP_SYS_ADMIN)"

}  // namespace

// --- the info file format ---

TEST(TrashInfoFormat, PercentEncodingKeepsOnlyUnreservedCharactersAndSlashes) {
    // Worked through: the space becomes %20, the percent sign %25, the two UTF-8 bytes of the
    // accented letter %C3%A9, then # gives %23 and ? gives %3F. Encoding goes byte by byte with
    // upper-case digits, while decoding below takes either case.
    EXPECT_EQ(tf::platform::percent_encode_path("/home/u/a b%c\xC3\xA9#?.txt"), "/home/u/a%20b%25c%C3%A9%23%3F.txt");
    EXPECT_EQ(tf::platform::percent_encode_path("A-z_0.9~/"), "A-z_0.9~/");
    EXPECT_EQ(tf::platform::percent_decode("a%20b%c3%A9"), std::optional<std::string>("a b\xC3\xA9"));
    // An escape cut short and one with non-hex digits both reject the whole text; neither is
    // passed through as literal characters.
    EXPECT_FALSE(tf::platform::percent_decode("bad%2").has_value());
    EXPECT_FALSE(tf::platform::percent_decode("bad%zz").has_value());
}

TEST(TrashInfoFormat, ParsesTheTrashInfoGroupOnly) {
    // The Path of the first group must be ignored even though it comes earlier, and the carriage
    // returns must not end up in the values. The escape in the path is decoded, so the result
    // holds a plain space.
    auto info = tf::platform::parse_trash_info(
        "[Other]\nPath=/wrong\n[Trash Info]\r\nPath=/a%20b\r\nDeletionDate=2024-01-02T03:04:05\r\n");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->path, "/a b");
    EXPECT_EQ(info->deletion_date, "2024-01-02T03:04:05");
    // A Path outside the group and a group without a Path are both no result: the parser gives no
    // partly filled info.
    EXPECT_FALSE(tf::platform::parse_trash_info("Path=/a\n").has_value());
    EXPECT_FALSE(tf::platform::parse_trash_info("[Trash Info]\nDeletionDate=x\n").has_value());
}

// --- the home trash ---

TEST_F(HomeTrashFixture, AFileLandsInTheHomeTrashWithAValidInfoFile) {
    const fs::path file = work() / "a b%\xC3\xA9.txt";
    write_file(file, "content");
    // Taken before the move, since afterwards nothing is left at this path to ask. The two clock
    // readings around the move bracket the deletion time it may report.
    const auto before = tt::lstat_of(file);
    const std::int64_t t0 = std::time(nullptr);
    auto moved = move_to_trash(file);
    const std::int64_t t1 = std::time(nullptr);
    ASSERT_TRUE(moved) << moved.error().text;

    // Resolved only after the move, because canonical() throws on a missing path and the move is
    // what creates the trash.
    const fs::path slot = fs::canonical(trash()) / "files" / "a b%\xC3\xA9.txt";
    EXPECT_EQ(moved->deleted_path, file);
    EXPECT_EQ(moved->parsing_name, slot.string());
    EXPECT_EQ(moved->display_name, "a b%\xC3\xA9.txt");
    EXPECT_EQ(moved->origin_folder, work());
    EXPECT_GE(moved->deleted_at, t0);
    EXPECT_LE(moved->deleted_at, t1);
    EXPECT_EQ(moved->info_file, fs::canonical(trash()) / "info" / "a b%\xC3\xA9.txt.trashinfo");
    EXPECT_EQ(ids(moved->id), ids(before));

    EXPECT_FALSE(tt::exists_nofollow(file));
    EXPECT_EQ(read_file(slot), "content");
    const std::string info = read_file(moved->info_file);
    // The whole file is compared, so a change in line order, an extra key or a missing final
    // newline fails here. The path is absolute in the home trash and percent-encoded, while the
    // record and the file name in the trash keep the raw bytes.
    EXPECT_EQ(info, "[Trash Info]\nPath=" + work().string() +
                        "/a%20b%25%C3%A9.txt\nDeletionDate=" + local_date(moved->deleted_at) + "\n");
    EXPECT_TRUE(std::regex_search(info, std::regex("\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n$")));
    EXPECT_EQ(tt::mode_of(trash()), 0700u);
    EXPECT_EQ(tt::mode_of(trash() / "files"), 0700u);
    EXPECT_EQ(tt::mode_of(trash() / "info"), 0700u);
    // The mask picks the group and other bits: whatever the owner's bits are, nobody else may read
    // where the item came from.
    EXPECT_EQ(tt::mode_of(moved->info_file) & 0077, 0u);
}

TEST_F(HomeTrashFixture, WithoutXdgDataHomeTheTrashIsUnderHome) {
    // Removes the variable the fixture has set, for this test alone, so that the path has to be
    // built from HOME.
    tt::EnvGuard no_data("XDG_DATA_HOME", std::nullopt);
    tt::EnvGuard home("HOME", (tmp / "home").string());
    write_file(work() / "f", "x");
    auto moved = move_to_trash(work() / "f");
    ASSERT_TRUE(moved) << moved.error().text;
    EXPECT_EQ(moved->parsing_name, (fs::canonical(tmp / "home/.local/share/Trash") / "files/f").string());
}

TEST_F(HomeTrashFixture, AFolderWithEverythingInItIsOneRename) {
    for (int i = 0; i < 50; ++i) write_file(work() / "tree/sub" / ("f" + std::to_string(i)), "x");
    const auto before = tt::lstat_of(work() / "tree");
    auto moved = move_to_trash(work() / "tree");
    ASSERT_TRUE(moved) << moved.error().text;
    // A copy followed by a delete would give the folder a new inode, so equal ids rule that out.
    // The last of the 50 files is then read through the new place.
    const auto after = tt::lstat_of(moved->parsing_name);
    EXPECT_EQ(ids(after), ids(before));  // the same folder: renamed, not copied
    EXPECT_EQ(read_file(fs::path(moved->parsing_name) / "sub/f49"), "x");
}

TEST_F(HomeTrashFixture, ALinkIsTrashedAsALinkAndItsTargetStays) {
    write_file(work() / "target/keep", "k");
    fs::create_directory_symlink(work() / "target", work() / "link");
    auto moved = move_to_trash(work() / "link");
    ASSERT_TRUE(moved) << moved.error().text;
    // is_symlink looks at the entry itself. Had the move followed the link, the target folder
    // would be in the trash and its file missing from the work folder.
    EXPECT_TRUE(fs::is_symlink(moved->parsing_name));
    EXPECT_EQ(read_file(work() / "target/keep"), "k");
}

// The number goes after the whole name, extension included, and starts at 2: a.txt, a.txt.2,
// a.txt.3. The info file takes the numbered name, while the display name stays a.txt, as a restore
// needs the name the item had.
TEST_F(HomeTrashFixture, NamesThatClashGetDotTwoDotThree) {
    write_file(work() / "one/a.txt", "1");
    write_file(work() / "two/a.txt", "2");
    write_file(work() / "three/a.txt", "3");
    auto m1 = move_to_trash(work() / "one/a.txt");
    auto m2 = move_to_trash(work() / "two/a.txt");
    auto m3 = move_to_trash(work() / "three/a.txt");
    ASSERT_TRUE(m1 && m2 && m3);
    const fs::path t = fs::canonical(trash());
    EXPECT_EQ(m1->parsing_name, (t / "files/a.txt").string());
    EXPECT_EQ(m2->parsing_name, (t / "files/a.txt.2").string());
    EXPECT_EQ(m3->parsing_name, (t / "files/a.txt.3").string());
    EXPECT_EQ(m2->info_file, t / "info/a.txt.2.trashinfo");
    EXPECT_EQ(m2->display_name, "a.txt");
    EXPECT_EQ(read_file(t / "files/a.txt.2"), "2");
    EXPECT_NE(read_file(t / "info/a.txt.3.trashinfo").find("Path=" + (work() / "three/a.txt").string() + "\n"),
              std::string::npos);
}

// A free info name does not mean a free slot. Here info/a.trashinfo can be reserved but files/a is
// occupied, so the move must give up that reservation and go on to a.2. A plain rename would
// silently overwrite the orphan.
TEST_F(HomeTrashFixture, AnEntryLeftWithoutItsInfoFileIsNeverReplaced) {
    write_file(trash() / "files/a", "orphan");
    write_file(work() / "a", "new");
    auto moved = move_to_trash(work() / "a");
    ASSERT_TRUE(moved) << moved.error().text;
    EXPECT_EQ(fs::path(moved->parsing_name).filename(), "a.2");
    EXPECT_EQ(read_file(trash() / "files/a"), "orphan");
    EXPECT_FALSE(tt::exists_nofollow(trash() / "info/a.trashinfo"));  // the reservation was taken back
    EXPECT_TRUE(tt::exists_nofollow(trash() / "info/a.2.trashinfo"));
}

TEST_F(HomeTrashFixture, AVeryLongNameStillFitsWithItsInfoFile) {
    // Valid as a file name, but too long for its info file: 250 bytes plus the 10 of ".trashinfo"
    // make 260, over the usual limit of 255. The name in the trash is therefore shortened, and the
    // full one survives in the record.
    const std::string name(250, 'n');
    write_file(work() / name, "x");
    auto moved = move_to_trash(work() / name);
    ASSERT_TRUE(moved) << moved.error().text;
    EXPECT_LT(fs::path(moved->parsing_name).filename().string().size(), name.size());
    EXPECT_EQ(moved->display_name, name);
}

TEST_F(HomeTrashFixture, ALongNameWithoutACharacterBoundaryIsCutAtTheLimit) {
    // No byte here starts a UTF-8 character, so a cut that steps back to a character's start finds
    // none and could end with an empty name. The expected slot is the first 239 bytes; with
    // ".trashinfo" that makes 249, within the limit of 255.
    const std::string name(255, '\x80');  // continuation bytes only
    write_file(work() / name, "x");
    auto moved = move_to_trash(work() / name);
    ASSERT_TRUE(moved) << moved.error().text;
    const std::string slot(239, '\x80');
    EXPECT_EQ(fs::path(moved->parsing_name).filename().string(), slot);
    EXPECT_TRUE(tt::exists_nofollow(trash() / "info" / (slot + ".trashinfo")));
    EXPECT_EQ(read_file(trash() / "files" / slot), "x");
}

TEST_F(HomeTrashFixture, ARelativePathIsCompletedAgainstTheCurrentFolder) {
    write_file(work() / "rel", "x");
    const fs::path old = fs::current_path();
    fs::current_path(work());
    auto moved = move_to_trash("rel");
    // The folder is switched back before the first assertion, since a failed ASSERT returns at
    // once and would leave later tests in the wrong place. The record keeps the path as it was
    // given and holds the completed folder separately.
    fs::current_path(old);
    ASSERT_TRUE(moved) << moved.error().text;
    EXPECT_EQ(moved->deleted_path, fs::path("rel"));
    EXPECT_EQ(moved->origin_folder, work());
}

// --- refusals ---

TEST_F(HomeTrashFixture, AnUnusableHomeTrashIsRefused) {
    // A regular file stands where the trash folder has to be made. The move must fail and leave
    // both the item and this file alone, not clear the way for itself.
    write_file(trash(), "a file where the trash folder should be");
    write_file(work() / "f", "x");
    auto moved = move_to_trash(work() / "f");
    ASSERT_FALSE(moved);
    EXPECT_TRUE(moved.error().text.starts_with("Trash operation failed: ")) << moved.error().text;
    EXPECT_NE(moved.error().text.find("Not a directory"), std::string::npos) << moved.error().text;
    EXPECT_EQ(read_file(work() / "f"), "x");
}

TEST_F(HomeTrashFixture, RootsAndItemsAlreadyInTheTrashAreRefused) {
    EXPECT_FALSE(move_to_trash("/"));
    EXPECT_FALSE(move_to_trash(work() / ".."));
    write_file(work() / "f", "x");
    auto moved = move_to_trash(work() / "f");
    ASSERT_TRUE(moved);
    // A second move would nest a trashed item under a new info file whose path points into the
    // trash. The trash folder itself is refused as well, and so is a folder above it, which cannot
    // be renamed into its own subfolder.
    auto again = move_to_trash(moved->parsing_name);
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().text.find("already in the trash"), std::string::npos) << again.error().text;
    auto whole = move_to_trash(trash());
    ASSERT_FALSE(whole);
    auto holder = move_to_trash(tmp / "data");
    ASSERT_FALSE(holder);
    EXPECT_NE(holder.error().text.find("holds the trash"), std::string::npos) << holder.error().text;
    EXPECT_TRUE(fs::exists(trash() / "files/f"));
}

TEST_F(HomeTrashFixture, AMissingItemIsRefusedWithTheSystemText) {
    auto moved = move_to_trash(work() / "none");
    ASSERT_FALSE(moved);
    // Error 2 is ENOENT on Linux; the number is checked because the words before it come from the
    // system.
    EXPECT_NE(moved.error().text.find("(os error 2)"), std::string::npos) << moved.error().text;
}

TEST_F(HomeTrashFixture, AMountRootIsRefused) {
    fs::create_directories(work() / "mnt");
    tt::TmpfsMount mnt(work() / "mnt");
    if (!mnt.ok()) GTEST_SKIP() << "no private mount namespace";
    // Written after the mount, so the file lives on the mounted file system; reading it at the end
    // shows that the mount is still in place.
    write_file(work() / "mnt/inside", "x");
    auto moved = move_to_trash(work() / "mnt");
    ASSERT_FALSE(moved);
    EXPECT_NE(moved.error().text.find("root of a mounted file system"), std::string::npos) << moved.error().text;
    EXPECT_EQ(read_file(work() / "mnt/inside"), "x");
}

TEST_F(HomeTrashFixture, AReadOnlyFileSystemIsRefused) {
    fs::create_directories(work() / "ro");
    tt::TmpfsMount ro(work() / "ro");
    if (!ro.ok()) GTEST_SKIP() << "no private mount namespace";
    write_file(work() / "ro/f", "x");
    // The file has to be written first; after this nothing can be created on the mount, a trash
    // folder included.
    ASSERT_TRUE(ro.remount_read_only());
    auto moved = move_to_trash(work() / "ro/f");
    ASSERT_FALSE(moved);
    EXPECT_NE(moved.error().text.find("Read-only file system"), std::string::npos) << moved.error().text;
    EXPECT_EQ(read_file(work() / "ro/f"), "x");
}

// --- the trash of another mount ---

TEST_F(HomeTrashFixture, AnItemOnAnotherMountGoesToThatMountsTrash) {
    // The macro declares the mount guard in the test's own scope and may skip, which returns from
    // the test. It must therefore stand directly in the test body, ahead of anything that writes
    // to /dev/shm.
    REQUIRE_PRIVATE_SHM(shm);
    write_file("/dev/shm/dir/a b", "x");
    const auto before = tt::lstat_of("/dev/shm/dir/a b");
    auto moved = move_to_trash("/dev/shm/dir/a b");
    ASSERT_TRUE(moved) << moved.error().text;
    const fs::path t = "/dev/shm/.Trash-" + std::to_string(::getuid());
    EXPECT_EQ(moved->parsing_name, (t / "files/a b").string());
    EXPECT_EQ(moved->origin_folder, fs::path("/dev/shm/dir"));
    EXPECT_EQ(ids(moved->id), ids(before));
    EXPECT_EQ(tt::mode_of(t), 0700u);
    // In a mount's trash the path is relative to the top of the mount, here dir/a%20b and not
    // /dev/shm/dir/a%20b, so the entry stays right if the volume is mounted elsewhere.
    EXPECT_EQ(read_file(t / "info/a b.trashinfo"),
              "[Trash Info]\nPath=dir/a%20b\nDeletionDate=" + local_date(moved->deleted_at) + "\n");
    EXPECT_FALSE(fs::exists(trash() / "files"));  // nothing in the home trash
}

TEST_F(HomeTrashFixture, AStickySharedTrashFolderGetsAFolderPerUser) {
    REQUIRE_PRIVATE_SHM(shm);
    ASSERT_EQ(::mkdir("/dev/shm/.Trash", 0777), 0);
    // mkdir's mode is cut down by the umask, so chmod sets the exact bits, among them the sticky
    // bit that makes the shared folder acceptable.
    ASSERT_EQ(::chmod("/dev/shm/.Trash", 01777), 0);
    write_file("/dev/shm/f", "x");
    auto moved = move_to_trash("/dev/shm/f");
    ASSERT_TRUE(moved) << moved.error().text;
    const fs::path t = "/dev/shm/.Trash/" + std::to_string(::getuid());
    EXPECT_EQ(moved->parsing_name, (t / "files/f").string());
    EXPECT_EQ(tt::mode_of(t), 0700u);
    EXPECT_NE(read_file(t / "info/f.trashinfo").find("\nPath=f\n"), std::string::npos);
    // With a usable shared folder, the separate folder per user at the top of the mount must not
    // be made as well.
    EXPECT_FALSE(fs::exists("/dev/shm/.Trash-" + std::to_string(::getuid())));
}

TEST_F(HomeTrashFixture, ASharedTrashWithoutTheStickyBitOrThroughALinkIsNotUsed) {
    REQUIRE_PRIVATE_SHM(shm);
    const std::string own = "/dev/shm/.Trash-" + std::to_string(::getuid());
    ASSERT_EQ(::mkdir("/dev/shm/.Trash", 0777), 0);
    ASSERT_EQ(::chmod("/dev/shm/.Trash", 0777), 0);  // no sticky bit
    write_file("/dev/shm/f", "x");
    auto moved = move_to_trash("/dev/shm/f");
    ASSERT_TRUE(moved) << moved.error().text;
    EXPECT_EQ(moved->parsing_name, own + "/files/f");

    // The second half needs the name free for a link. The link's target does have the sticky bit,
    // so this time the link alone is the reason for passing it over.
    fs::remove_all("/dev/shm/.Trash");
    ASSERT_EQ(::mkdir("/dev/shm/sticky", 0777), 0);
    ASSERT_EQ(::chmod("/dev/shm/sticky", 01777), 0);
    fs::create_directory_symlink("/dev/shm/sticky", "/dev/shm/.Trash");
    write_file("/dev/shm/g", "x");
    auto linked = move_to_trash("/dev/shm/g");
    ASSERT_TRUE(linked) << linked.error().text;
    EXPECT_EQ(linked->parsing_name, own + "/files/g");
    // Still empty: the shared folder was not even tried by making a user's folder inside it.
    EXPECT_TRUE(fs::is_empty("/dev/shm/sticky"));
}

TEST_F(HomeTrashFixture, AnUnusableMountTrashIsRefused) {
    REQUIRE_PRIVATE_SHM(shm);
    // A plain file takes the name the user's trash folder needs, and there is no shared folder
    // either, so nowhere on this mount is left. The item must stay where it is and not fall back
    // to the home trash.
    write_file("/dev/shm/.Trash-" + std::to_string(::getuid()), "not a folder");
    write_file("/dev/shm/f", "x");
    auto moved = move_to_trash("/dev/shm/f");
    ASSERT_FALSE(moved);
    EXPECT_NE(moved.error().text.find("no usable trash on \"/dev/shm\""), std::string::npos) << moved.error().text;
    EXPECT_EQ(read_file("/dev/shm/f"), "x");
    // Refused by its name and place: it counts as a trash although it is only a file.
    auto inside = move_to_trash("/dev/shm/.Trash-" + std::to_string(::getuid()));
    ASSERT_FALSE(inside);
    EXPECT_NE(inside.error().text.find("already in a trash"), std::string::npos) << inside.error().text;
}

TEST_F(HomeTrashFixture, ABindMountOnTheHomeDeviceUsesItsOwnMountsTrash) {
    // Same device as the home trash, but another mount: found from the mount table, not
    // by the device number.
    write_file(work() / "real/f", "x");
    fs::create_directories(work() / "bound");
    // Linux refuses a rename between two mounts even when both show the same file system, so a
    // choice based on equal device numbers would pick the home trash and then fail. The trash must
    // be made below the bound folder, with a path relative to it.
    tt::BindMount bind(work() / "real", work() / "bound");
    if (!bind.ok()) GTEST_SKIP() << "no private mount namespace";
    auto moved = move_to_trash(work() / "bound/f");
    ASSERT_TRUE(moved) << moved.error().text;
    const fs::path t = work() / "bound" / (".Trash-" + std::to_string(::getuid()));
    EXPECT_EQ(moved->parsing_name, (t / "files/f").string());
    EXPECT_NE(read_file(t / "info/f.trashinfo").find("\nPath=f\n"), std::string::npos);
}

// --- restore ---

TEST_F(HomeTrashFixture, ARestorePutsTheItemBackAndRemovesItsInfoFile) {
    write_file(work() / "d/f", "x");
    auto moved = move_to_trash(work() / "d");
    ASSERT_TRUE(moved);
    // The record returned by the move is all the restore is given. The info file has to go along
    // with the entry, or it would keep the name reserved with nothing behind it.
    auto restored = restore_from_trash(*moved);
    ASSERT_TRUE(restored);
    EXPECT_EQ(read_file(work() / "d/f"), "x");
    EXPECT_FALSE(tt::exists_nofollow(moved->parsing_name));
    EXPECT_FALSE(tt::exists_nofollow(moved->info_file));
}

TEST_F(HomeTrashFixture, ARestoreFromAMountTrashUsesTheRelativePath) {
    REQUIRE_PRIVATE_SHM(shm);
    write_file("/dev/shm/sub/f", "x");
    auto moved = move_to_trash("/dev/shm/sub/f");
    ASSERT_TRUE(moved);
    // The info file says only sub/f, so the restore has to join that to the top of the mount to
    // reach the origin.
    ASSERT_TRUE(restore_from_trash(*moved));
    EXPECT_EQ(read_file("/dev/shm/sub/f"), "x");
}

TEST_F(HomeTrashFixture, ARestoreNeverReplacesWhatTookTheOriginName) {
    write_file(work() / "f", "old");
    auto moved = move_to_trash(work() / "f");
    ASSERT_TRUE(moved);
    // A different file now has the old name. The restore must report the clash with the place it
    // concerns, and leave the new file, the trashed one and its info file as they are, so that it
    // can be tried again later.
    write_file(work() / "f", "new");
    auto restored = restore_from_trash(*moved);
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error().kind, RestoreFailure::OriginTaken);
    EXPECT_EQ(restored.error().location, work() / "f");
    EXPECT_EQ(read_file(work() / "f"), "new");
    EXPECT_EQ(read_file(moved->parsing_name), "old");
    EXPECT_TRUE(tt::exists_nofollow(moved->info_file));
}

TEST_F(HomeTrashFixture, ARestoreRefusesAnEntryReplacedByAnotherItem) {
    write_file(work() / "f", "mine");
    auto moved = move_to_trash(work() / "f");
    ASSERT_TRUE(moved);
    // Another program empties the trash and reuses the name for an item of its own.
    fs::remove(moved->parsing_name);
    // The info file is left untouched, so the entry's name and its recorded path still fit the
    // record. What differs is the item itself, which the restore must notice before it renames
    // anything.
    write_file(moved->parsing_name, "someone else's");
    auto restored = restore_from_trash(*moved);
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error().kind, RestoreFailure::NotTheItem);
    EXPECT_FALSE(fs::exists(work() / "f"));
    EXPECT_EQ(read_file(moved->parsing_name), "someone else's");

    // With the entry gone altogether the answer changes from NotTheItem to NotInTrash, so a caller
    // can tell a replaced item from an emptied trash.
    fs::remove(moved->parsing_name);
    auto gone = restore_from_trash(*moved);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().kind, RestoreFailure::NotInTrash);
}

TEST_F(HomeTrashFixture, ARestoreRefusesAnInfoFileThatNoLongerDescribesTheItem) {
    write_file(work() / "f", "x");
    auto moved = move_to_trash(work() / "f");
    ASSERT_TRUE(moved);
    // The entry is still the right one, but its info file now names another origin. The restore
    // follows neither the file nor the record when the two disagree.
    write_file(moved->info_file, "[Trash Info]\nPath=" + (work() / "elsewhere").string() + "\nDeletionDate=x\n");
    auto restored = restore_from_trash(*moved);
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error().kind, RestoreFailure::NotTheItem);
    // A missing info file gives the same answer as a wrong one, because nothing is left to confirm
    // the record. The earlier refusal changed nothing, so the same record can be used again.
    fs::remove(moved->info_file);
    EXPECT_EQ(restore_from_trash(*moved).error().kind, RestoreFailure::NotTheItem);
    EXPECT_FALSE(fs::exists(work() / "f"));
}

TEST_F(HomeTrashFixture, ARestoreRefusesPathsHoldingDotDot) {
    write_file(work() / "f", "x");
    auto moved = move_to_trash(work() / "f");
    ASSERT_TRUE(moved);
    // The dots are written as %2E, so they show up only after decoding. Simplified, sub/../f would
    // equal the real origin and seem to match, which is why the parts are checked as they stand.
    write_file(moved->info_file, "[Trash Info]\nPath=" + work().string() + "/sub/%2E%2E/f\nDeletionDate=x\n");
    auto restored = restore_from_trash(*moved);
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error().kind, RestoreFailure::DotDot);

    // Each case spoils one field of a fresh copy, so no refusal can be caused by the change before
    // it.
    auto record = *moved;
    record.origin_folder = work() / "sub/..";
    EXPECT_EQ(restore_from_trash(record).error().kind, RestoreFailure::DotDot);
    record = *moved;
    record.display_name = "..";
    EXPECT_EQ(restore_from_trash(record).error().kind, RestoreFailure::DotDot);
    record = *moved;
    // A slash makes the name a path of two parts, which no single item can have. That is an
    // invalid record, a different kind from the dot-dot cases.
    record.display_name = "a/b";
    EXPECT_EQ(restore_from_trash(record).error().kind, RestoreFailure::InvalidRecord);
    EXPECT_TRUE(fs::exists(moved->parsing_name));
}

TEST_F(HomeTrashFixture, ARestoreIntoAFolderThatIsGoneFailsWithTheSystemText) {
    write_file(work() / "d/f", "x");
    auto moved = move_to_trash(work() / "d/f");
    ASSERT_TRUE(moved);
    // fs::remove deletes a folder only when it is empty, which it is since its one file moved to
    // the trash. The restore must not make the folder again; it fails with the system's error and
    // the entry stays in the trash.
    fs::remove(work() / "d");
    auto restored = restore_from_trash(*moved);
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error().kind, RestoreFailure::Failed);
    EXPECT_NE(restored.error().os_text.find("(os error 2)"), std::string::npos);
    EXPECT_TRUE(fs::exists(moved->parsing_name));
}

// --- many items through one mover ---

TEST_F(HomeTrashFixture, OneMoverGivesEveryClashingNameItsOwnSlotAndRecord) {
    // Taken already: an entry without its info file, a reservation without its entry, and
    // a complete earlier entry.
    write_file(trash() / "files/a.txt", "orphan");
    // Together with the orphan this blocks a.txt, a.txt.2 and a.txt.3, each in a different way, so
    // the first free slot for a clashing name is a.txt.4.
    write_file(trash() / "info/a.txt.2.trashinfo", "reserved");
    write_file(trash() / "files/a.txt.3", "earlier");
    write_file(trash() / "info/a.txt.3.trashinfo", "[Trash Info]\nPath=/x/a.txt\nDeletionDate=2020-01-01T00:00:00\n");
    constexpr int kItems = 40;
    for (int i = 0; i < kItems; ++i) {
        write_file(work() / ("f" + std::to_string(i)) / "a.txt", "a" + std::to_string(i));
        write_file(work() / "flat" / ("b" + std::to_string(i)), "b" + std::to_string(i));
    }
    tf::platform::TrashMover mover;
    std::vector<tf::platform::TrashedItem> items;
    std::set<std::string> slots;
    // Folders alternate: each item's folder is resolved again whenever it changes.
    for (int i = 0; i < kItems; ++i) {
        for (const fs::path& p :
             {work() / ("f" + std::to_string(i)) / "a.txt", work() / "flat" / ("b" + std::to_string(i))}) {
            auto moved = mover.move(p);
            ASSERT_TRUE(moved) << p << ": " << moved.error().text;
            EXPECT_EQ(moved->origin_folder, p.parent_path());
            // insert() reports false in .second when the name was there already, so two items
            // given one slot are caught at the move that repeats it.
            EXPECT_TRUE(slots.insert(moved->parsing_name).second) << moved->parsing_name;
            items.push_back(*moved);
        }
    }
    const fs::path t = fs::canonical(trash());
    // The moves went a0, b0, a1, b1 and so on, so even indexes hold the clashing names: items[0]
    // gets number 4 and items[2] number 5. The b names are all different and keep their own names
    // without a number.
    EXPECT_EQ(items[0].parsing_name, (t / "files/a.txt.4").string());
    EXPECT_EQ(items[2].parsing_name, (t / "files/a.txt.5").string());
    EXPECT_EQ(items[1].parsing_name, (t / "files/b0").string());
    EXPECT_EQ(read_file(t / "files/a.txt"), "orphan");
    EXPECT_EQ(read_file(t / "info/a.txt.2.trashinfo"), "reserved");
    EXPECT_EQ(read_file(t / "files/a.txt.3"), "earlier");
    for (std::size_t k = 0; k < items.size(); ++k) {
        const auto& item = items[k];
        // Turns an index back into the content written for it: k = 5 is odd and 5 / 2 is 2, so the
        // entry must hold "b2". This ties each record to its own bytes, not just to some unique
        // slot.
        const std::string want = (k % 2 == 0 ? "a" : "b") + std::to_string(k / 2);
        EXPECT_EQ(read_file(item.parsing_name), want) << item.parsing_name;
        auto info = tf::platform::parse_trash_info(read_file(item.info_file));
        ASSERT_TRUE(info) << item.info_file;
        EXPECT_EQ(info->path, item.deleted_path.string());
    }
    // A single move afterwards takes the first free number, and every record restores.
    write_file(work() / "last/a.txt", "last");
    auto last = move_to_trash(work() / "last/a.txt");
    ASSERT_TRUE(last) << last.error().text;
    // The 40 clashing items took the numbers 4 to 43, so the next free one is 44, which is kItems
    // + 4. This move does not use the mover, so it has to find that number from the trash folder
    // itself.
    EXPECT_EQ(last->parsing_name, (t / ("files/a.txt." + std::to_string(kItems + 4))).string());
    for (const auto& item : items) ASSERT_TRUE(restore_from_trash(item)) << item.parsing_name;
    EXPECT_EQ(read_file(work() / "f7/a.txt"), "a7");
    EXPECT_EQ(read_file(work() / "flat/b39"), "b39");
}

TEST_F(HomeTrashFixture, AFolderRenamedReplacedOrRemovedMidJobIsNeverUsedUnderItsOldName) {
    write_file(work() / "d/x1", "1");
    write_file(work() / "d/x2", "old");
    tf::platform::TrashMover mover;
    // This first move makes the mover resolve the folder d, and whatever it keeps from that is
    // what the following steps make out of date.
    ASSERT_TRUE(mover.move(work() / "d/x1"));

    // The folder is renamed and another takes its name: the item named is the new one.
    fs::rename(work() / "d", work() / "d-old");
    // Both folders now hold an x2, and their contents tell them apart. A mover still working on
    // the folder it opened earlier would take "old" from d-old, while the path it was given means
    // the new one.
    write_file(work() / "d/x2", "new");
    auto moved = mover.move(work() / "d/x2");
    ASSERT_TRUE(moved) << moved.error().text;
    EXPECT_EQ(read_file(moved->parsing_name), "new");
    EXPECT_EQ(moved->origin_folder, work() / "d");
    EXPECT_EQ(tf::platform::parse_trash_info(read_file(moved->info_file))->path, (work() / "d/x2").string());
    EXPECT_EQ(read_file(work() / "d-old/x2"), "old");

    // The same through a link whose target changes between two items.
    write_file(work() / "e/x3", "e3");
    write_file(work() / "d-old/x3", "old3");
    for (const auto& [target, content] : {std::pair{"d-old", "old3"}, std::pair{"e", "e3"}}) {
        // In the first round there is no link yet; fs::remove then returns false and does not
        // throw.
        fs::remove(work() / "link");
        fs::create_directory_symlink(work() / target, work() / "link");
        auto through = mover.move(work() / "link/x3");
        ASSERT_TRUE(through) << through.error().text;
        // The record names the real folder behind the link, not the link, so a later restore goes
        // to the right place even after the link points elsewhere.
        EXPECT_EQ(through->origin_folder, work() / target);
        EXPECT_EQ(read_file(through->parsing_name), content);
    }

    // The folder is gone: a clear refusal, nothing else touched.
    fs::remove_all(work() / "d");
    // The name d was used successfully before, so the mover must look it up again to see that it
    // is gone. The x2 in the renamed folder must not be touched in its place.
    auto gone = mover.move(work() / "d/x4");
    ASSERT_FALSE(gone);
    EXPECT_TRUE(gone.error().text.starts_with("Trash operation failed: ")) << gone.error().text;
    EXPECT_NE(gone.error().text.find("(os error 2)"), std::string::npos) << gone.error().text;
    EXPECT_EQ(read_file(work() / "d-old/x2"), "old");
    // And the mover still works for the next folder.
    write_file(work() / "g/x5", "5");
    auto next = mover.move(work() / "g/x5");
    ASSERT_TRUE(next) << next.error().text;
    EXPECT_EQ(read_file(next->parsing_name), "5");
}

TEST_F(HomeTrashFixture, ATrashRemovedMidJobIsMadeAgain) {
    write_file(work() / "a", "A");
    write_file(work() / "b", "B");
    write_file(work() / "c", "C");
    tf::platform::TrashMover mover;
    ASSERT_TRUE(mover.move(work() / "a"));
    // Half of the trash is gone while files/ still holds the first item. The next move has to make
    // info/ again before it can reserve a name there.
    fs::remove_all(trash() / "info");
    auto b = mover.move(work() / "b");
    ASSERT_TRUE(b) << b.error().text;
    EXPECT_TRUE(fs::exists(b->info_file));
    // Now the top folder is missing too, so all levels are made anew. The mode is checked again
    // below because a rebuilt trash must be as private as the first, and the restore shows that
    // the new entry is complete.
    fs::remove_all(trash());
    auto c = mover.move(work() / "c");
    ASSERT_TRUE(c) << c.error().text;
    EXPECT_EQ(read_file(c->parsing_name), "C");
    EXPECT_TRUE(fs::exists(c->info_file));
    EXPECT_EQ(tt::mode_of(trash()), 0700u);
    ASSERT_TRUE(restore_from_trash(*c));
    EXPECT_EQ(read_file(work() / "c"), "C");
}
