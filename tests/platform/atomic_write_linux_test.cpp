// The whole-file replacement where Linux has its own facilities: permission bits and the
// umask, symbolic links at the target, FIFOs, and the number in the error text.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fs_test_helpers.h"
#include "platform/atomic_write.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tf::platform {
namespace {

namespace fs = std::filesystem;
using fs_test::config_like;
using fs_test::names_in;
using test::read_file;
using test::write_file;

unsigned mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t m) : old_(::umask(m)) {}
    ~ScopedUmask() { ::umask(old_); }

private:
    mode_t old_;
};

// Permission bits of the written file, for each way of choosing them.
TEST(AtomicWrite, ModeOfTheWrittenFile) {
    struct Case {
        const char* name;
        std::optional<unsigned> existing;  // the target's mode before, none: no target
        std::optional<std::uint32_t> option;
        unsigned want;
    };
    const Case cases[] = {
        {"new file takes the user's default", std::nullopt, std::nullopt, 0640},
        {"existing file keeps its mode", 0751, std::nullopt, 0751},
        {"existing private file stays private", 0600, std::nullopt, 0600},
        {"fixed mode on a new file whatever the umask", std::nullopt, 0600, 0600},
        {"fixed mode replaces the old one", 0644, 0600, 0600},
        {"fixed mode wider than the umask", std::nullopt, 0666, 0666},
    };
    ScopedUmask mask(027);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path target = dir / "t";
        if (c.existing) {
            write_file(target, "old");
            ::chmod(target.c_str(), *c.existing);
        }
        AtomicWriteOptions o;
        o.mode = c.option;
        ASSERT_TRUE(atomic_write_file(target, "new", o).has_value());
        EXPECT_EQ(read_file(target), "new");
        EXPECT_EQ(mode_of(target), c.want);
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"t"});
    }
}

// The write in place, where no temporary can be made, gives the file the fixed mode too.
TEST(AtomicWrite, InPlaceFallbackSetsTheFixedMode) {
    test::TempDir dir;
    write_file(dir / "t", "old");
    ::chmod((dir / "t").c_str(), 0644);
    fs::create_directories(dir / (".test-tmp-" + std::to_string(::getpid())) / "inside");
    auto r = atomic_write_file(dir / "t", "new", config_like());
    ASSERT_TRUE(r.has_value()) << r.error().error.text;
    EXPECT_EQ(read_file(dir / "t"), "new");
    EXPECT_EQ(mode_of(dir / "t"), 0600u);
}

TEST(AtomicWrite, LinksAreReplacedOrWrittenThrough) {
    for (const bool through : {false, true}) {
        SCOPED_TRACE(through ? "through links" : "link replaced");
        test::TempDir dir;
        fs::create_directory(dir / "real");
        write_file(dir / "real" / "f", "old");
        fs::create_symlink("hop", dir / "t");       // t -> hop (relative)
        fs::create_symlink("real/f", dir / "hop");  // hop -> real/f
        AtomicWriteOptions o;
        o.through_links = through;
        ASSERT_TRUE(atomic_write_file(dir / "t", "new", o).has_value());
        EXPECT_EQ(fs::is_symlink(fs::symlink_status(dir / "t")), through);
        EXPECT_EQ(read_file(dir / "real" / "f"), through ? "new" : "old");
        EXPECT_EQ(read_file(dir / "t"), "new");
        EXPECT_EQ(names_in(dir / "real"), std::vector<std::string>{"f"});
    }
}

TEST(AtomicWrite, DanglingLinkMakesItsTarget) {
    test::TempDir dir;
    fs::create_symlink(dir / "made", dir / "t");
    ASSERT_TRUE(atomic_write_file(dir / "t", "new", config_like()).has_value());
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "t")));
    EXPECT_EQ(read_file(dir / "made"), "new");
    EXPECT_EQ(mode_of(dir / "made"), 0600u);
}

// The in-place fallback never writes into a FIFO (it would wait for a reader).
TEST(AtomicWrite, InPlaceFallbackRefusesSpecialFiles) {
    test::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "t").c_str(), 0600), 0);
    fs::create_directories(dir / (".test-tmp-" + std::to_string(::getpid())) / "inside");
    auto r = atomic_write_file(dir / "t", "new", config_like());
    ASSERT_FALSE(r.has_value());
    EXPECT_FALSE(r.error().no_temporary);
    EXPECT_EQ(fs::status(dir / "t").type(), fs::file_type::fifo);
}

// The number in the text of a refused step is the error number the error carries.
TEST(AtomicWrite, TheErrorTextNamesTheErrorNumber) {
    test::TempDir dir;
    fs::create_directories(dir / "t" / "inside");
    auto r = atomic_write_file(dir / "t", "new");
    ASSERT_FALSE(r.has_value());
    ASSERT_TRUE(r.error().error.os_code.has_value());
    EXPECT_NE(r.error().error.text.find("(os error " + std::to_string(*r.error().error.os_code) + ")"),
              std::string::npos)
        << r.error().error.text;
}

}  // namespace
}  // namespace tf::platform
