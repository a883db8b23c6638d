/*
 * Checks how a path is matched to the mount that holds it, at two levels. The Mountinfo tests feed
 * fixed text to parse_mountinfo and query the table with mount_point_in, so they do not depend on
 * the machine. The PathPrefixKey tests ask about real paths and need a mounted /dev/shm and a
 * temporary folder on another mount.
 */
#include "platform/mounts.h"

#include <gtest/gtest.h>

#include "zembops/scheduler.h"
#include "zembops/zembops_test_util.h"

using tf::platform::mount_point_in;
using tf::platform::parse_mountinfo;

namespace {

// The doubled backslashes put the octal escapes \040 (a space) and \134 (a backslash) into the
// text. The garbage line and the empty one must be skipped, which leaves six entries of eight
// lines.
const char* kFixture =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "25 22 0:21 / /proc rw,nosuid shared:12 - proc proc rw\n"
    "30 22 0:25 / /dev/shm rw,nosuid,nodev shared:4 - tmpfs tmpfs rw\n"
    "40 22 8:17 / /mnt/my\\040disk rw,relatime shared:20 - ext4 /dev/sdb1 rw\n"
    "41 40 8:33 / /mnt/my\\040disk/inner rw master:3 - vfat /dev/sdc1 rw\n"
    "42 22 8:49 /sub /media/back\\134slash rw - xfs /dev/sdd1 rw\n"
    "garbage line\n"
    "\n";

}  // namespace

TEST(Mountinfo, ParsesTheFieldsAndDecodesEscapes) {
    auto t = parse_mountinfo(kFixture);
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[0].mount_point, "/");
    EXPECT_EQ(t[0].fs_type, "ext4");
    EXPECT_EQ(t[0].source, "/dev/sda1");
    EXPECT_EQ(t[0].major, 8u);
    EXPECT_EQ(t[0].minor, 1u);
    EXPECT_EQ(t[3].mount_point, "/mnt/my disk");
    EXPECT_EQ(t[4].fs_type, "vfat");  // an optional field before the separator
    EXPECT_EQ(t[5].mount_point, "/media/back\\slash");
}

TEST(Mountinfo, TheLongestHoldingEntryWins) {
    auto t = parse_mountinfo(kFixture);
    EXPECT_EQ(mount_point_in(t, "/home/user/file"), std::optional<std::string>("/"));
    EXPECT_EQ(mount_point_in(t, "/dev/shm/x"), std::optional<std::string>("/dev/shm"));
    EXPECT_EQ(mount_point_in(t, "/dev/shm"), std::optional<std::string>("/dev/shm"));
    EXPECT_EQ(mount_point_in(t, "/mnt/my disk/a/b"), std::optional<std::string>("/mnt/my disk"));
    EXPECT_EQ(mount_point_in(t, "/mnt/my disk/inner/x"), std::optional<std::string>("/mnt/my disk/inner"));
}

TEST(Mountinfo, EntriesAreComparedComponentByComponent) {
    auto t = parse_mountinfo(kFixture);
    // "/dev/shm" is a prefix of this text but not a whole component of the path, so only "/" holds
    // it.
    EXPECT_EQ(mount_point_in(t, "/dev/shmem/x"), std::optional<std::string>("/"));
    EXPECT_EQ(mount_point_in(t, "/mnt/my diskette"), std::optional<std::string>("/"));
    // The ".." has to be resolved before comparing: the path becomes /mnt/my diskette, outside the
    // disk it seems to start in.
    EXPECT_EQ(mount_point_in(t, "/mnt/my disk/../my diskette"), std::optional<std::string>("/"));
}

TEST(Mountinfo, RelativePathsAndEmptyTablesHaveNoKey) {
    auto t = parse_mountinfo(kFixture);
    EXPECT_FALSE(mount_point_in(t, "relative/path").has_value());
    EXPECT_FALSE(mount_point_in({}, "/x").has_value());
}

TEST(Mountinfo, ALaterMountOnTheSamePointHidesTheEarlierOne) {
    auto t = parse_mountinfo(
        "1 0 8:1 / / rw - ext4 /dev/a rw\n"
        "2 1 8:2 / /data rw - ext4 /dev/b rw\n"
        "3 1 8:3 / /data rw - ext4 /dev/c rw\n");
    EXPECT_EQ(mount_point_in(t, "/data/x"), std::optional<std::string>("/data"));
}

TEST(PathPrefixKey, ThisMachinesMountsSeparateTheTemporaryFolderFromDevShm) {
    zt::TempDir t;
    auto a = zembops::path_prefix_key(t.path());
    auto b = zembops::path_prefix_key("/dev/shm/does/not/exist/yet");
    ASSERT_TRUE(a.has_value());
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(*b, "/dev/shm");  // the nearest existing ancestor decides
    EXPECT_NE(*a, *b);
    EXPECT_EQ(zembops::path_prefix_key(t / "a/b/c"), a);
    EXPECT_FALSE(zembops::path_prefix_key("relative").has_value());
}

TEST(PathPrefixKey, LinksAreResolvedFirst) {
    zt::TempDir t;
    // By its text the path below lies in the temporary folder; only following the link leads to
    // /dev/shm.
    ASSERT_EQ(::symlink("/dev/shm", (t / "to-shm").c_str()), 0);
    EXPECT_EQ(zembops::path_prefix_key(t / "to-shm/x"), std::optional<std::string>("/dev/shm"));
}

TEST(PathPrefixKey, DiskKeysOfAJobAreSortedAndUnique) {
    zt::TempDir t;
    // Four paths give two keys: both /dev/shm paths share one, and the relative path has none and
    // adds nothing.
    auto keys = zembops::disk_keys_of({"/dev/shm/a", t / "x", "/dev/shm/b", "virtual/remote"});
    auto local = zembops::path_prefix_key(t.path());
    std::vector<std::string> want{"/dev/shm", *local};
    // The temporary folder's mount differs between machines, so its place beside /dev/shm is not
    // known beforehand.
    zembops::sort_dedup_paths(want);
    EXPECT_EQ(keys, want);
}
