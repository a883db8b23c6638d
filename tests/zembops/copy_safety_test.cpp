// What a copy or move guarantees when something goes wrong under it: no name for a copy
// until it is complete (unnamed files, or a hidden name where the file system lacks
// them), a source changed during its copy, verification that reads the device, a move
// that copies only across file systems, and sources removed only after their folder.
#include "same_device.h"
#include "zembops/copy_move.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>

#include "platform/file_ops.h"
#include "platform/process.h"
#include "support/language_guard.h"
#include "zembops_test_util.h"

using namespace zembops;
using zt::random_bytes;
using zt::read_file;
using zt::write_file;
namespace fs = std::filesystem;
namespace fsx = tf::platform;

namespace {

using zt::always;

// Forces the paths taken on file systems without unnamed files or RENAME_NOREPLACE.
struct ForcedFallbacks {
    explicit ForcedFallbacks(fsx::FsFallbacks f) { fsx::force_fs_fallbacks(f); }
    ~ForcedFallbacks() { fsx::force_fs_fallbacks({}); }
};

bool on_tmpfs(const fs::path& p) {
    struct statfs s {};
    return ::statfs(p.c_str(), &s) == 0 && s.f_type == TMPFS_MAGIC;
}

// Puts the file's times far in the past, so that any later write changes them.
void age(const fs::path& p) {
    const timespec t[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, 0), 0);
}

}  // namespace

// --- no name until complete ---

struct NamingCase {
    const char* name;
    bool unnamed_files;
    bool replace;
};

class CopyNaming : public ::testing::TestWithParam<NamingCase> {};

TEST_P(CopyNaming, TheFinalNameShowsOnlyTheCompleteCopy) {
    const NamingCase& c = GetParam();
    ForcedFallbacks forced({.no_unnamed_files = !c.unnamed_files});
    zt::TempDir t;
    const std::string data = random_bytes(300'000, 1);
    write_file(t / "src/a", data);
    if (c.replace) write_file(t / "dst/a", "old");
    else fs::create_directories(t / "dst");
    TransferHooks hooks;
    bool called = false;
    hooks.after_data_copied = [&](const Path& dest) -> tf::Result<void> {
        called = true;
        // The data is written; the name still shows what was there before.
        if (c.replace) EXPECT_EQ(read_file(dest), "old");
        else EXPECT_FALSE(zt::exists_nofollow(dest));
        // An unnamed copy has no name at all; the other one a hidden one.
        EXPECT_EQ(zt::temp_leftovers(t / "dst").size(), c.unnamed_files ? 0u : 1u);
        return {};
    };
    auto run = zt::run_transfer(zt::copy_req({t / "src/a"}, t / "dst"), always(ctl::Replace{}), hooks);
    EXPECT_TRUE(called);
    EXPECT_TRUE(run.errors().empty());
    EXPECT_EQ(read_file(t / "dst/a"), data);
    struct stat st {};
    ASSERT_EQ(::stat((t / "dst/a").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_TRUE(zt::temp_leftovers(t.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, CopyNaming,
                         ::testing::Values(NamingCase{"Unnamed", true, false}, NamingCase{"UnnamedReplace", true, true},
                                           NamingCase{"HiddenName", false, false},
                                           NamingCase{"HiddenNameReplace", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// What takes the name while the data is written stays. A small file goes to its name
// without a look at the destination first, so the taken name is the conflict question (the
// default answer here, Skip, keeps what is there); a large file had its look first, and a
// name taken since is FileExists.
TEST(CopyNaming, ANameTakenWhileTheDataWasWrittenStays) {
    for (bool unnamed : {true, false}) {
        for (bool large : {false, true}) {
            SCOPED_TRACE(std::string(unnamed ? "unnamed" : "hidden name") + (large ? ", large" : ", small"));
            ForcedFallbacks forced({.no_unnamed_files = !unnamed});
            tf::test::LanguageGuard english(1);
            zt::TempDir t;
            write_file(t / "src/a", large ? random_bytes(2 << 20, 5) : std::string("new"));
            fs::create_directories(t / "dst");
            TransferHooks hooks;
            hooks.after_data_copied = [&](const Path& dest) -> tf::Result<void> {
                EXPECT_EQ(::symlink("nowhere", dest.c_str()), 0);  // a dangling link takes the name
                return {};
            };
            auto run = zt::run_transfer(zt::copy_req({t / "src/a"}, t / "dst"), {}, hooks);
            if (large) {
                ASSERT_EQ(run.errors().size(), 1u);
                EXPECT_NE(run.errors()[0].error.find("os error 17"), std::string::npos) << run.errors()[0].error;
                EXPECT_TRUE(run.conflicts.empty());
            } else {
                EXPECT_TRUE(run.errors().empty());
                EXPECT_EQ(run.conflicts, std::vector<fs::path>{t / "dst/a"});
            }
            EXPECT_EQ(fs::read_symlink(t / "dst/a"), fs::path("nowhere"));
            EXPECT_FALSE(fs::exists(t / "nowhere"));
            EXPECT_TRUE(zt::temp_leftovers(t.path()).empty());
            EXPECT_EQ(run.finished()->files_done, 0u);
        }
    }
}

// --- the source changes during its copy ---

struct ChangeCase {
    const char* name;
    bool move;
    std::function<void(const fs::path&)> change;
};

class SourceChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(SourceChange, IsAnItemErrorAndNothingIsPutInPlace) {
    const ChangeCase& c = GetParam();
    zt::TempDir t;
    const std::string data = random_bytes(2 << 20, 2);
    write_file(t / "src/a", data);
    age(t / "src/a");
    fs::create_directories(t / "dst");
    TransferHooks hooks;
    std::string after;
    hooks.after_data_copied = [&](const Path&) -> tf::Result<void> {
        c.change(t / "src/a");
        after = read_file(t / "src/a");
        return {};
    };
    tf::test::LanguageGuard english(1);
    auto req = c.move ? zt::move_req({t / "src/a"}, t / "dst") : zt::copy_req({t / "src/a"}, t / "dst");
    // a move on one disk renames: the copy happens only when the rename says EXDEV
    if (c.move)
        hooks.rename = [](const Path&, const Path&, bool) -> tf::Result<void> {
            return std::unexpected(tf::os_error(EXDEV));
        };
    auto run = zt::run_transfer(req, {}, hooks);
    ASSERT_EQ(run.errors().size(), 1u);
    EXPECT_NE(run.errors()[0].error.find("The source changed during the copy"), std::string::npos)
        << run.errors()[0].error;
    EXPECT_EQ(run.finished()->files_done, 0u);
    EXPECT_FALSE(zt::exists_nofollow(t / "dst/a"));
    EXPECT_EQ(read_file(t / "src/a"), after);  // the source is kept as it is now
    EXPECT_TRUE(zt::temp_leftovers(t.path()).empty());
}

void rewrite_same_size(const fs::path& p) {
    std::string s = read_file(p);
    s[s.size() / 2] ^= 0x55;
    std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(s.size() / 2));
    f.put(s[s.size() / 2]);
}
void grow(const fs::path& p) { std::ofstream(p, std::ios::app) << "more"; }
void shrink(const fs::path& p) { fs::resize_file(p, 1000); }
void chmod_only(const fs::path& p) { ::chmod(p.c_str(), 0600); }

INSTANTIATE_TEST_SUITE_P(
    Ways, SourceChange,
    ::testing::Values(ChangeCase{"CopyRewritten", false, rewrite_same_size}, ChangeCase{"CopyGrown", false, grow},
                      ChangeCase{"CopyShrunk", false, shrink}, ChangeCase{"CopyStatusChanged", false, chmod_only},
                      ChangeCase{"MoveRewritten", true, rewrite_same_size}, ChangeCase{"MoveGrown", true, grow}),
    [](const auto& info) { return std::string(info.param.name); });

// --- verification reads the device ---

TEST(VerifyThroughTheDevice, NoPageOfTheDestinationIsCachedWhenItIsHashed) {
    zt::TempDir t;
    if (on_tmpfs(t.path())) GTEST_SKIP() << "on tmpfs the cache is the medium";
    write_file(t / "src/a", random_bytes(4 << 20, 3));
    write_file(t / "src/b", random_bytes(100'000, 4));
    int checked = 0;
    TransferHooks hooks;
    hooks.before_verify = [&](const Path&, const Path& dst) {
        auto pages = fsx::resident_pages(dst);
        ASSERT_TRUE(pages.has_value()) << pages.error().text;
        EXPECT_EQ(*pages, 0u) << dst;
        ++checked;
    };
    auto run = zt::run_transfer(zt::copy_req({t / "src/a", t / "src/b"}, t / "dst", true), {}, hooks);
    EXPECT_TRUE(run.errors().empty());
    EXPECT_EQ(checked, 2);
}

// A byte of the destination changed on the medium after the copy (in the image of a
// loop-mounted ext4, at the file's physical offset) is caught by the hash.
class LoopImage : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "mounting an image needs root";
        image_ = t_ / "disk.img";
        mount_ = t_ / "mnt";
        fs::create_directories(mount_);
        { std::ofstream(image_).close(); }
        fs::resize_file(image_, 32 << 20);
        auto mk = fsx::run_process({"mkfs.ext4", "-q", "-F", image_.string()});
        ASSERT_TRUE(mk && mk->exit_code == 0) << (mk ? mk->err : mk.error().text);
        auto mnt = fsx::run_process({"mount", "-o", "loop", image_.string(), mount_.string()});
        ASSERT_TRUE(mnt && mnt->exit_code == 0) << (mnt ? mnt->err : mnt.error().text);
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) (void)fsx::run_process({"umount", mount_.string()});  // a teardown has no one to tell
    }

    // The byte offset in the image of the file's first byte.
    static std::optional<std::uint64_t> physical_offset(const fs::path& file) {
        const int fd = ::open(file.c_str(), O_RDONLY);
        if (fd < 0) return std::nullopt;
        alignas(fiemap) char buf[sizeof(fiemap) + sizeof(fiemap_extent)] = {};
        auto* fm = reinterpret_cast<fiemap*>(buf);
        fm->fm_length = ~0ull;
        fm->fm_flags = FIEMAP_FLAG_SYNC;
        fm->fm_extent_count = 1;
        const int rc = ::ioctl(fd, FS_IOC_FIEMAP, fm);
        ::close(fd);
        if (rc != 0 || fm->fm_mapped_extents == 0) return std::nullopt;
        return fm->fm_extents[0].fe_physical;
    }

    zt::TempDir t_;
    fs::path image_, mount_;
    bool mounted_ = false;
};

TEST_F(LoopImage, AByteFlippedOnTheMediumFailsTheVerification) {
    const std::string data = random_bytes(256 << 10, 5);
    write_file(t_ / "src/a", data);
    write_file(t_ / "src/b", data);
    TransferHooks hooks;
    hooks.before_verify = [&](const Path&, const Path& dst) {
        if (dst.filename() != "a") return;  // b stays as written
        const auto at = physical_offset(dst);
        ASSERT_TRUE(at.has_value());
        const int fd = ::open(image_.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        char byte = 0;
        ASSERT_EQ(::pread(fd, &byte, 1, static_cast<off_t>(*at + 100)), 1);
        ASSERT_EQ(byte, data[100]);  // the offset is right
        byte = static_cast<char>(byte ^ 0x01);
        ASSERT_EQ(::pwrite(fd, &byte, 1, static_cast<off_t>(*at + 100)), 1);
        ::close(fd);
    };
    tf::test::LanguageGuard english(1);
    auto run = zt::run_transfer(zt::copy_req({t_ / "src/a", t_ / "src/b"}, mount_, true), {}, hooks);
    ASSERT_EQ(run.errors().size(), 1u);
    EXPECT_EQ(run.errors()[0].path, mount_ / "a");
    EXPECT_NE(run.errors()[0].error.find("Verification failed"), std::string::npos) << run.errors()[0].error;
}

// --- a move copies only across file systems ---

struct RenameErrorCase {
    const char* name;
    int code;
};

class MoveRenameError : public ::testing::TestWithParam<RenameErrorCase> {};

TEST_P(MoveRenameError, IsReportedAndNothingIsCopied) {
    zt::TempDir t;
    write_file(t / "src/a", "A");
    fs::create_directories(t / "dst");
    TransferHooks hooks;
    hooks.rename = [&](const Path&, const Path&, bool) -> tf::Result<void> {
        return std::unexpected(tf::os_error(GetParam().code));
    };
    hooks.remove_source = [](const Path& p) -> tf::Result<void> {
        ADD_FAILURE() << "source removed: " << p;
        return {};
    };
    auto run = zt::run_transfer(zt::move_req({t / "src/a"}, t / "dst"), {}, hooks);
    ASSERT_EQ(run.errors().size(), 1u);
    EXPECT_NE(run.errors()[0].error.find("os error " + std::to_string(GetParam().code)), std::string::npos);
    EXPECT_EQ(read_file(t / "src/a"), "A");
    EXPECT_FALSE(zt::exists_nofollow(t / "dst/a"));
}

INSTANTIATE_TEST_SUITE_P(Errors, MoveRenameError,
                         ::testing::Values(RenameErrorCase{"Permission", EACCES}, RenameErrorCase{"Busy", EBUSY},
                                           RenameErrorCase{"NotPermitted", EPERM}, RenameErrorCase{"NoSpace", ENOSPC}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MoveAcrossFileSystems, SourcesGoInBatchesAfterTheirCopies) {
    zt::TempDir t;
    for (const char* n : {"d/a", "d/b", "d/c", "d/s/x", "d/s/y"}) write_file(t / "src" / n, n);
    fs::create_directories(t / "dst");
    TransferHooks hooks;
    hooks.rename = [](const Path&, const Path&, bool) -> tf::Result<void> {
        return std::unexpected(tf::os_error(EXDEV));  // as between two file systems
    };
    std::vector<std::string> order;
    hooks.after_data_copied = [&](const Path& dest) -> tf::Result<void> {
        order.push_back("copy " + dest.lexically_relative(t / "dst").string());
        return {};
    };
    hooks.remove_source = [&](const Path& src) -> tf::Result<void> {
        const std::string rel = src.lexically_relative(t / "src").string();
        order.push_back("remove " + rel);
        EXPECT_EQ(read_file(t / "dst" / rel), rel);  // its copy is in place
        return fsx::remove_file(src);
    };
    auto run = zt::run_transfer(zt::move_req({t / "src/d"}, t / "dst"), {}, hooks);
    EXPECT_TRUE(run.errors().empty());
    EXPECT_EQ(run.finished()->files_done, 5u);
    EXPECT_EQ(run.moved().size(), 1u);
    EXPECT_FALSE(fs::exists(t / "src/d"));
    ASSERT_EQ(order.size(), 10u);
    // The files of one folder go in one batch: copies, then their removals. The walk
    // meets d's files in at most two runs around d/s, so at most three batches.
    int batches = 0;
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i].starts_with("remove") && (i + 1 == order.size() || order[i + 1].starts_with("copy"))) ++batches;
    EXPECT_LE(batches, 3) << ::testing::PrintToString(order);
}

TEST(MoveWithoutNoReplaceRename, MovesAndNeverReplaces) {
    ForcedFallbacks forced({.no_rename_noreplace = true});
    zt::TempDir t;
    write_file(t / "src/a", "A");
    write_file(t / "src/b", "B");
    write_file(t / "dst/b", "old");
    auto run = zt::run_transfer(zt::move_req({t / "src/a", t / "src/b"}, t / "dst"), always(ctl::Skip{}));
    EXPECT_TRUE(run.errors().empty());
    EXPECT_EQ(run.conflicts.size(), 1u);
    EXPECT_EQ(read_file(t / "dst/a"), "A");
    EXPECT_FALSE(fs::exists(t / "src/a"));
    EXPECT_EQ(read_file(t / "dst/b"), "old");
    EXPECT_EQ(read_file(t / "src/b"), "B");
}

TEST(MoveWithoutNoReplaceRename, CrossDeviceCopyUsesTheCheckedLink) {
    zt::TempDir local;
    zt::TempDir shm{"/dev/shm"};
    if (same_fs(local.path(), shm.path())) GTEST_SKIP() << "/dev/shm is not another file system here";
    ForcedFallbacks forced({.no_unnamed_files = true, .no_rename_noreplace = true});
    write_file(local / "a", "A");
    auto run = zt::run_transfer(zt::move_req({local / "a"}, shm.path()));
    EXPECT_TRUE(run.errors().empty());
    EXPECT_EQ(read_file(shm / "a"), "A");
    EXPECT_FALSE(fs::exists(local / "a"));
    EXPECT_TRUE(zt::temp_leftovers(shm.path()).empty());
}
