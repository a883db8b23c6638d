// The storage under a mounted file system, read from a sysfs tree built in a temporary
// folder: disks and partitions by device number or by source name, memory file systems,
// and what is not known.
#include "platform/storage_media.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using tf::platform::MountEntry;
using tf::platform::StorageDevice;
using tf::platform::StorageMedia;

namespace {

// A sysfs of three disks: "sdz" spinning with partition "sdz1" (8:1), "nvme9n1" solid
// (259:0, found by name only), "vdq" without a queue folder (253:0).
struct FakeSys {
    tf::test::TempDir tmp;
    fs::path root() const { return tmp.path(); }
    FakeSys() {
        const fs::path devices = root() / "devices/pci0000:00";
        auto disk = [&](const std::string& name, const char* rotational) {
            fs::create_directories(devices / name);
            if (rotational) tf::test::write_file(devices / name / "queue/rotational", std::string(rotational) + "\n");
            fs::create_directories(root() / "class/block");
            fs::create_directory_symlink(devices / name, root() / "class/block" / name);
        };
        disk("sdz", "1");
        disk("nvme9n1", "0");
        disk("vdq", nullptr);
        fs::create_directories(devices / "sdz/sdz1");
        tf::test::write_file(devices / "sdz/sdz1/partition", "1\n");
        fs::create_directory_symlink(devices / "sdz/sdz1", root() / "class/block/sdz1");
        fs::create_directories(root() / "dev/block");
        fs::create_directory_symlink(devices / "sdz/sdz1", root() / "dev/block/8:1");
        fs::create_directory_symlink(devices / "sdz", root() / "dev/block/8:0");
        fs::create_directory_symlink(devices / "vdq", root() / "dev/block/253:0");
    }
};

MountEntry entry(std::string fs_type, std::string source, unsigned major, unsigned minor) {
    MountEntry e;
    e.mount_point = "/m";
    e.fs_type = std::move(fs_type);
    e.source = std::move(source);
    e.major = major;
    e.minor = minor;
    return e;
}

}  // namespace

TEST(StorageMedia, EachKindOfMountFindsItsDiskAndMedia) {
    FakeSys sys;
    struct Case {
        const char* what;
        MountEntry mount;
        StorageDevice want;
    };
    const Case cases[] = {
        {"a partition counts as its disk", entry("ext4", "/dev/sdz1", 8, 1), {"sdz", StorageMedia::Rotational}},
        {"a whole disk", entry("ext4", "/dev/sdz", 8, 0), {"sdz", StorageMedia::Rotational}},
        {"numbers of no block device: the source's name",
         entry("btrfs", "/dev/nvme9n1", 0, 45),
         {"nvme9n1", StorageMedia::NonRotational}},
        {"a partition found by its source's name",
         entry("btrfs", "/dev/sdz1", 0, 46),
         {"sdz", StorageMedia::Rotational}},
        {"a disk that does not say", entry("ext4", "/dev/vdq", 253, 0), {"vdq", StorageMedia::Unknown}},
        {"memory", entry("tmpfs", "tmpfs", 0, 30), {"", StorageMedia::NonRotational}},
        {"memory without a size limit", entry("ramfs", "none", 0, 31), {"", StorageMedia::NonRotational}},
        {"a layered file system", entry("overlay", "overlay", 0, 50), {"", StorageMedia::Unknown}},
        {"a network file system", entry("nfs4", "server:/export", 0, 51), {"", StorageMedia::Unknown}},
        {"a device sysfs does not list", entry("ext4", "/dev/sdy3", 65, 3), {"", StorageMedia::Unknown}},
    };
    for (const auto& c : cases) {
        const auto got = tf::platform::storage_device_in(c.mount, sys.root());
        EXPECT_EQ(got.disk, c.want.disk) << c.what;
        EXPECT_EQ(got.media, c.want.media) << c.what;
    }
}

TEST(StorageMedia, ThePathsOfThisMachineResolveThroughTheMountTable) {
    // /proc is no disk; a path that does not exist is unknown.
    EXPECT_EQ(tf::platform::storage_device_of("/proc/self"), StorageDevice{});
    EXPECT_EQ(tf::platform::storage_device_of("/no/such/place/at/all"), StorageDevice{});
    // The root file system is on a disk that sysfs names.
    const auto root = tf::platform::storage_device_of("/");
    EXPECT_TRUE(root.disk.empty() || fs::exists(fs::path("/sys/class/block") / root.disk)) << root.disk;
}
