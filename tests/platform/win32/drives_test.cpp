// The drive list's system side on Windows: the drive letters, their volumes and sizes,
// and which drive holds a path.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "platform/drives.h"
#include "platform/mount_table.h"
#include "platform/mounts.h"
#include "platform/win32/win_temp.h"

namespace tf::platform {
namespace {

namespace fs = std::filesystem;

// The root name of an absolute path has no separator ("C:" for C:\Windows), so the backslash is
// added to give the "C:\" form that mount points have in the table.
std::string drive_of(const fs::path& p) { return p.root_name().string() + "\\"; }

TEST(Drives, TheSystemDriveIsListedWithItsVolumeAndSize) {
    wchar_t windows[MAX_PATH] = {};
    ASSERT_GT(::GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    const std::string system_drive = drive_of(fs::path(windows));

    const auto table = read_mount_table();
    // Drive letters may differ in case between the two sources, so the match ignores it. The sizes
    // are compared first because std::equal takes its length from the mount point alone and would
    // otherwise read past the end of a shorter system_drive.
    auto entry = std::find_if(table.begin(), table.end(), [&](const MountEntry& e) {
        return e.mount_point.size() == system_drive.size() &&
               std::equal(e.mount_point.begin(), e.mount_point.end(), system_drive.begin(),
                          [](char a, char b) { return std::toupper(a) == std::toupper(b); });
    });
    ASSERT_NE(entry, table.end()) << system_drive;
    EXPECT_EQ(entry->super_options, "fixed");
    EXPECT_FALSE(entry->fs_type.empty());
    EXPECT_TRUE(entry->source.starts_with("\\\\?\\Volume{")) << entry->source;

    const auto drives = select_drive_mounts(table, is_directory_path);
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(drives.front().mount_point, entry->mount_point);
    EXPECT_FALSE(drives.front().is_network);

    auto space = query_fs_space(entry->mount_point);
    ASSERT_TRUE(space);
    EXPECT_GT(space->total, 0u);
    EXPECT_LE(space->free, space->total);
    EXPECT_LE(space->available, space->total);
    EXPECT_FALSE(query_fs_space("Q:\\no\\such\\folder"));
}

// The table follows the volume enumeration: each local entry is a mount path of the volume
// it names, the mount paths of one volume follow each other, and the network letters come
// last, the labels read with the volumes.
TEST(Drives, TheTableListsEachVolumesMountPathsThenTheNetworkLetters) {
    const auto table = read_mount_table();
    ASSERT_FALSE(table.empty());
    bool network_seen = false;
    std::vector<std::string> volumes;
    for (const MountEntry& e : table) {
        SCOPED_TRACE(e.mount_point);
        // A network letter has no volume name to look up, so it skips the checks below. Once one
        // is seen, a later local entry fails the order check.
        if (e.super_options == "remote") {
            network_seen = true;
            continue;
        }
        EXPECT_FALSE(network_seen) << "a volume after a network letter";
        wchar_t volume[MAX_PATH + 1] = {};
        const std::wstring mount(e.mount_point.begin(), e.mount_point.end());
        ASSERT_TRUE(::GetVolumeNameForVolumeMountPointW(mount.c_str(), volume, MAX_PATH + 1));
        EXPECT_EQ(std::string(volume, volume + ::lstrlenW(volume)), e.source);
        // A source is recorded only when it differs from the last one. Volumes in the order A, A,
        // B pass, while A, B, A fails at the third entry because A is already in the list.
        if (volumes.empty() || volumes.back() != e.source) {
            EXPECT_EQ(std::count(volumes.begin(), volumes.end(), e.source), 0) << "a volume's paths apart";
            volumes.push_back(e.source);
        }
    }
}

TEST(Drives, SelectionKeepsLocalDrivesFirstAndLeavesOutWhatIsNoDisk) {
    // The network letter stands first here so that its place at the end of the result shows
    // reordering, not table order.
    const std::vector<MountEntry> table = {
        {"N:\\", "", "\\\\server\\share", "\\", "remote", 0, 0},
        {"C:\\", "NTFS", "\\\\?\\Volume{1}\\", "\\", "fixed", 0, 0},
        {"D:\\", "CDFS", "\\\\?\\Volume{2}\\", "\\", "cdrom", 0, 0},
        {"E:\\", "", "\\\\?\\Volume{3}\\", "\\", "removable", 0, 0},
        {"F:\\", "exFAT", "\\\\?\\Volume{4}\\", "\\", "removable", 0, 0},
        {"R:\\", "FAT32", "\\\\?\\Volume{5}\\", "\\", "ramdisk", 0, 0},
    };
    // The directory check accepts every path, so whatever is left out is left out for its table
    // fields alone.
    const auto drives = select_drive_mounts(table, [](const std::string&) { return true; });
    std::vector<std::string> points;
    for (const auto& d : drives) points.push_back(d.mount_point + (d.is_network ? " net" : ""));
    // N: stays although its file system type is empty, while E:, a local volume with an empty
    // type, is dropped.
    EXPECT_EQ(points, (std::vector<std::string>{"C:\\", "F:\\", "N:\\ net"}));
    EXPECT_EQ(classify_mount("NTFS", "\\\\?\\Volume{1}\\"), MountClass::Local);
    // A share as the source outweighs a file system type that would otherwise count as local.
    EXPECT_EQ(classify_mount("NTFS", "\\\\server\\share"), MountClass::Network);
    EXPECT_EQ(classify_mount("", "\\\\?\\Volume{1}\\"), MountClass::Excluded);
}

TEST(Drives, APathIsHeldByItsDrive) {
    test::WinTempFolder temp;
    // Neither "not" nor "yet.txt" is created, so the drive must be found for a path that does not
    // exist yet.
    const fs::path missing = temp.path() / "not" / "yet.txt";
    auto mount = mount_point_of(missing);
    ASSERT_TRUE(mount);
    EXPECT_TRUE(_stricmp(mount->c_str(), drive_of(temp.path()).c_str()) == 0) << *mount;
    EXPECT_FALSE(mount_point_of("relative\\path"));

    // The second mount point lies inside the first, so a path below it matches both and the longer
    // one must win.
    const std::vector<MountEntry> table = {{"C:\\", "NTFS", "", "\\", "fixed", 0, 0},
                                           {"C:\\mnt\\data\\", "NTFS", "", "\\", "fixed", 0, 0}};
    // Case is ignored in the match, but the answer keeps the table's spelling.
    EXPECT_EQ(mount_point_in(table, L"c:\\MNT\\data\\x"), "C:\\mnt\\data\\");
    // "database" begins with "data", yet a match must end at a whole path component, so the path
    // falls back to C:\.
    EXPECT_EQ(mount_point_in(table, L"C:\\mnt\\database"), "C:\\");
    EXPECT_FALSE(mount_point_in(table, L"D:\\x"));
}

}  // namespace
}  // namespace tf::platform
