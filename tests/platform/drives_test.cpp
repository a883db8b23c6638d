// The system side of the drive list: mountinfo fixtures, labels.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/drives.h"
#include "platform/mount_table.h"
#include "platform/mounts.h"
#include "support/test_paths.h"

namespace tf::platform {
namespace {

// Reads the whole file through its stream buffer. A file that cannot be opened gives an empty
// string rather than a failure here, so it shows up later as a wrong mount list.
std::string fixture(const char* name) {
    std::ifstream in(tf::test::source_dir() / "tests" / "data" / "mountinfo" / name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Flattens each mount to one string, its point plus " (net)" for a network one, so that a single
// vector comparison checks which mounts were kept, their order and their network flag.
std::vector<std::string> points(const std::vector<DriveMount>& v) {
    std::vector<std::string> out;
    for (const auto& d : v) out.push_back(d.mount_point + (d.is_network ? " (net)" : ""));
    return out;
}

// Replaces the real directory check for the desktop fixture, whose paths need not exist on the
// machine running the tests. Only /mnt/gone is answered with false.
bool all_directories_but_gone(const std::string& p) { return p != "/mnt/gone"; }

TEST(Mountinfo, RootAndSuperOptionsAreRead) {
    // The doubled backslash puts the four characters \040 into the text, the octal escape
    // mountinfo uses for a space. Only the first line has an optional field (shared:29) before the
    // lone "-", so the fields after it cannot be found by a fixed position. The third line ends
    // after its source and must still be kept, with empty super options.
    auto t = parse_mountinfo(
        "47 28 0:41 /@data /data rw,relatime shared:29 - btrfs /dev/sdb1 rw,ssd,subvolid=256,subvol=/@data\n"
        "52 28 8:33 /a\\040b /media/My\\040Disk rw - exfat /dev/sdc1 rw,uid=1000\n"
        "53 28 8:34 / /x rw - ext4 /dev/sdd1\n");
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].root, "/@data");
    EXPECT_EQ(t[0].super_options, "rw,ssd,subvolid=256,subvol=/@data");
    EXPECT_EQ(t[1].root, "/a b");
    EXPECT_EQ(t[1].mount_point, "/media/My Disk");
    EXPECT_EQ(t[1].super_options, "rw,uid=1000");
    EXPECT_EQ(t[2].super_options, "");
}

TEST(DriveMounts, DesktopFixture) {
    auto mounts = select_drive_mounts(parse_mountinfo(fixture("desktop.txt")), all_directories_but_gone);
    const std::vector<std::string> expected = {
        "/",                   // ext4 on a partition
        "/boot/efi",           // vfat
        "/home",               // btrfs, top-level subvolume (root "/")
        "/data",               // btrfs subvolume mount (root = subvol=)
        "/media/ann/My Disk",  // escaped space decoded
        "/mnt/tank",           // zfs: no /dev source, a disk file system
        "/mnt/nas (net)",      // cifs
        "/mnt/nfs (net)",      // nfs4
        "/mnt/ssh (net)",      // fuse.sshfs
        "/mnt/nfs-sub (net)",  // nfs of a subfolder: the only mount of its share
    };
    EXPECT_EQ(points(mounts), expected);
    // Left out: sysfs, proc, devtmpfs, tmpfs (/run, /dev/shm, /run/user/1000), squashfs
    // snaps, bind mounts of parts (/srv/shared, /srv/www, /home/music), the file bind
    // mount /srv/hostname, gvfs fuse, iso9660 on /dev/sr0, ext4 on zram, the xfs at
    // /mnt/usb hidden by a tmpfs mounted over it, and /mnt/gone (not a directory).
    ASSERT_GE(mounts.size(), 10u);
    // The indexes follow the expected list above: 0 is "/", 4 is "My Disk", and 6 to 8 are the
    // cifs, nfs4 and sshfs mounts. An entry added to the fixture before them shifts these.
    EXPECT_EQ(mounts[0].source, "/dev/nvme0n1p2");
    EXPECT_EQ(mounts[4].source, "/dev/sdc1");
    EXPECT_EQ(mounts[6].source, "//nas.local/media");
    EXPECT_EQ(mounts[7].source, "fileserver:/export/home");
    EXPECT_EQ(mounts[8].source, "ann@build:");
}

// A stat on a network mount can block for long when its server does not answer, so the selection
// must decide about such mounts without calling the check. The predicate records every path it is
// asked about and accepts it.
TEST(DriveMounts, NetworkMountPointsAreNeverStatted) {
    std::vector<std::string> asked;
    select_drive_mounts(parse_mountinfo(fixture("desktop.txt")), [&](const std::string& p) {
        asked.push_back(p);
        return true;
    });
    for (const auto& p : asked) {
        EXPECT_NE(p, "/mnt/nas");
        EXPECT_NE(p, "/mnt/nfs");
        EXPECT_NE(p, "/mnt/ssh");
        EXPECT_NE(p, "/");
    }
    // Without this the loop above would also pass if the predicate were never called: a local
    // mount other than the root has to be asked about.
    EXPECT_NE(std::find(asked.begin(), asked.end(), "/boot/efi"), asked.end());
}

TEST(DriveMounts, ContainerOverlayRootIsStillTheRootDrive) {
    auto mounts =
        select_drive_mounts(parse_mountinfo(fixture("container.txt")), [](const std::string&) { return true; });
    // The overlay root is "/" whatever its type; the bind mounts of files and of a folder
    // (/etc/resolv.conf, /etc/hostname, /work) and the other overlay are left out.
    EXPECT_EQ(points(mounts), std::vector<std::string>{"/"});
    // The list alone would not prove that the overlay line was used, since a "/" is added when the
    // table has none. The type shows that this entry came from the table.
    EXPECT_EQ(mounts[0].fs_type, "overlay");
}

TEST(DriveMounts, FileBindMountWithWholeRootIsDroppedByTheDirectoryCheck) {
    // All three lines have "/" as their root field, so nothing in the table tells the mounted file
    // from the mounted folder. Only the predicate's answer for /srv/disk.img drops it.
    auto t = parse_mountinfo(
        "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "2 1 8:2 / /srv/disk.img rw - ext4 /dev/loop3 rw\n"
        "3 1 8:3 / /srv/dir rw - ext4 /dev/loop4 rw\n");
    auto mounts = select_drive_mounts(t, [](const std::string& p) { return p != "/srv/disk.img"; });
    EXPECT_EQ(points(mounts), (std::vector<std::string>{"/", "/srv/dir"}));
}

TEST(DriveMounts, MissingRootIsPutFirst) {
    auto mounts = select_drive_mounts(parse_mountinfo(fixture("no_root.txt")), [](const std::string&) { return true; });
    EXPECT_EQ(points(mounts), (std::vector<std::string>{"/", "/mnt/data", "/mnt/share (net)"}));
    // With an empty table and no predicate given, the root drive still appears, so adding it must
    // not depend on calling the check.
    EXPECT_EQ(points(select_drive_mounts({}, {})), std::vector<std::string>{"/"});
}

TEST(DriveMounts, OneVolumeAtTwoPlacesIsListedTwice) {
    // Device 8:2 appears three times and gives two drives: repeats are judged by mount point, not
    // by volume, and "/mnt/b/" counts as "/mnt/b".
    auto t = parse_mountinfo(
        "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "2 1 8:2 / /mnt/a rw - ext4 /dev/sdb1 rw\n"
        "3 1 8:2 / /mnt/b rw - ext4 /dev/sdb1 rw\n"
        "4 1 8:2 / /mnt/b/ rw - ext4 /dev/sdb1 rw\n");  // same point again: the top one only
    auto mounts = select_drive_mounts(t, [](const std::string&) { return true; });
    EXPECT_EQ(points(mounts), (std::vector<std::string>{"/", "/mnt/a", "/mnt/b"}));
}

TEST(DriveMounts, BtrfsSubvolumeBindsAreNotSubvolumes) {
    // A btrfs mount counts as a subvolume when its root field equals its subvol= option, as for /@
    // and /@home. The third line has root /@home/ann/x but subvol=/@home, so it is a bind of a
    // folder inside. The fourth has no subvol= to compare with and is left out too.
    auto t = parse_mountinfo(
        "1 0 0:30 /@ / rw - btrfs /dev/sda2 rw,subvolid=256,subvol=/@\n"
        "2 1 0:30 /@home /home rw - btrfs /dev/sda2 rw,subvolid=257,subvol=/@home\n"
        "3 1 0:30 /@home/ann/x /x rw - btrfs /dev/sda2 rw,subvolid=257,subvol=/@home\n"
        "4 1 0:30 /@snap /snap-old rw - btrfs /dev/sda2 rw,subvolid=300\n");
    auto mounts = select_drive_mounts(t, [](const std::string&) { return true; });
    EXPECT_EQ(points(mounts), (std::vector<std::string>{"/", "/home"}));
}

TEST(MountClassify, Types) {
    // Both arguments matter: an unknown type on a /dev source is local, while ext4 turns from
    // local to excluded when its source is zram.
    EXPECT_EQ(classify_mount("ext4", "/dev/sda1"), MountClass::Local);
    EXPECT_EQ(classify_mount("ntfs3", "/dev/sda3"), MountClass::Local);
    EXPECT_EQ(classify_mount("fuseblk", "/dev/sdb1"), MountClass::Local);
    EXPECT_EQ(classify_mount("zfs", "rpool/ROOT"), MountClass::Local);
    EXPECT_EQ(classify_mount("weirdfs", "/dev/sdx1"), MountClass::Local);  // a block device
    EXPECT_EQ(classify_mount("iso9660", "/dev/loop5"), MountClass::Excluded);
    EXPECT_EQ(classify_mount("udf", "/dev/sr0"), MountClass::Excluded);
    EXPECT_EQ(classify_mount("squashfs", "/dev/loop0"), MountClass::Excluded);
    EXPECT_EQ(classify_mount("tmpfs", "tmpfs"), MountClass::Excluded);
    EXPECT_EQ(classify_mount("ramfs", "none"), MountClass::Excluded);
    EXPECT_EQ(classify_mount("ext4", "/dev/zram0"), MountClass::Excluded);
    EXPECT_EQ(classify_mount("overlay", "overlay"), MountClass::Excluded);
    EXPECT_EQ(classify_mount("fuse.gvfsd-fuse", "gvfsd-fuse"), MountClass::Excluded);
    // The source "x" gives no hint of a server, so the type alone must mark these as network
    // mounts.
    for (const char* t : {"nfs", "nfs4", "cifs", "smb3", "fuse.sshfs", "davfs", "ceph", "9p"})
        EXPECT_EQ(classify_mount(t, "x"), MountClass::Network) << t;
}

TEST(DiskLabels, UdevEscapesAreDecoded) {
    // In the decoded text the escape is a backslash, an x and two hex digits: \x20 becomes a space
    // and \x2f a slash.
    EXPECT_EQ(decode_udev_label("My\\x20Disk"), "My Disk");
    EXPECT_EQ(decode_udev_label("a\\x2fb"), "a/b");
    EXPECT_EQ(decode_udev_label("plain"), "plain");
    // An escape with digits that are not hex, or cut off at the end of the text, stays as it was
    // written.
    EXPECT_EQ(decode_udev_label("bad\\xZZ"), "bad\\xZZ");
    EXPECT_EQ(decode_udev_label("end\\x2"), "end\\x2");
}

TEST(DiskLabels, LinksAreResolvedOnBothSides) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tf-labels-XXXXXX").string();
    // mkdtemp writes the generated name over the X's in place, so the string must be writable and
    // root may be taken from it only afterwards.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const std::filesystem::path root = tmpl;
    std::filesystem::create_directories(root / "dev" / "mapper");
    std::filesystem::create_directories(root / "by-label");
    std::ofstream(root / "dev" / "dm-0") << "";
    std::ofstream(root / "dev" / "sda1") << "";
    // Relative targets are resolved from the folder holding the link, so this one and the label
    // link below both end at dev/dm-0.
    std::filesystem::create_symlink("../dm-0", root / "dev" / "mapper" / "vg-home");
    std::filesystem::create_symlink("../dev/dm-0", root / "by-label" / "Home\\x20Disk");
    std::filesystem::create_symlink("../dev/missing", root / "by-label" / "Dangling");

    const DiskLabels labels = read_disk_labels(root / "by-label");
    // Three files and links under dev do not count, and the dangling label is skipped, which
    // leaves only the one for dm-0.
    ASSERT_EQ(labels.size(), 1u);
    // The source is a link as well: it matches only because it is resolved to dm-0 before the
    // lookup. The label's \x20 comes back as a space.
    EXPECT_EQ(label_of_source(labels, (root / "dev" / "mapper" / "vg-home").string()), "Home Disk");
    EXPECT_EQ(label_of_source(labels, (root / "dev" / "dm-0").string()), "Home Disk");
    EXPECT_EQ(label_of_source(labels, (root / "dev" / "sda1").string()), std::nullopt);
    EXPECT_EQ(label_of_source(labels, "server:/export"), std::nullopt);
    EXPECT_TRUE(read_disk_labels(root / "nothing-here").empty());
    std::filesystem::remove_all(root);
}

TEST(FsSpace, TheRootFileSystemHasASize) {
    auto s = query_fs_space("/");
    ASSERT_TRUE(s.has_value());
    EXPECT_GT(s->total, 0u);
    // Free space can include blocks reserved for the superuser, which are not available to others,
    // so the two may differ but only in this direction.
    EXPECT_LE(s->available, s->free);
    EXPECT_LE(s->free, s->total);
    EXPECT_FALSE(query_fs_space("/does/not/exist/at/all").has_value());
}

TEST(DriveMounts, ThisProcessHasARootDrive) {
    // Uses this machine's real table and the real directory check. What else is mounted varies, so
    // only the presence of "/" is asserted.
    auto mounts = select_drive_mounts(read_mount_table(), is_directory_path);
    ASSERT_FALSE(mounts.empty());
    bool root = false;
    for (const auto& m : mounts) root = root || m.mount_point == "/";
    EXPECT_TRUE(root);
}

}  // namespace
}  // namespace tf::platform
