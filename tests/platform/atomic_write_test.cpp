#include "platform/atomic_write.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tf::platform {
namespace {

namespace fs = std::filesystem;

void write_bytes(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
unsigned mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t m) : old_(::umask(m)) {}
    ~ScopedUmask() { ::umask(old_); }

private:
    mode_t old_;
};

AtomicWriteOptions config_like() {
    AtomicWriteOptions o;
    o.mode = 0600;
    o.through_links = true;
    o.sync_folder = true;
    o.in_place_fallback = true;
    o.temp_prefix = ".test-tmp-";
    return o;
}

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
            write_bytes(target, "old");
            ::chmod(target.c_str(), *c.existing);
        }
        AtomicWriteOptions o;
        o.mode = c.option;
        ASSERT_TRUE(atomic_write_file(target, "new", o).has_value());
        EXPECT_EQ(read_bytes(target), "new");
        EXPECT_EQ(mode_of(target), c.want);
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"t"});
    }
}

TEST(AtomicWrite, WithoutTheFlushTheFileStillAppearsWhole) {
    test::TempDir dir;
    write_bytes(dir / "t", "old");
    AtomicWriteOptions o;
    o.sync_file = false;
    ASSERT_TRUE(atomic_write_file(dir / "t", "new content", o).has_value());
    EXPECT_EQ(read_bytes(dir / "t"), "new content");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"t"});
}

TEST(AtomicWrite, LinksAreReplacedOrWrittenThrough) {
    for (const bool through : {false, true}) {
        SCOPED_TRACE(through ? "through links" : "link replaced");
        test::TempDir dir;
        fs::create_directory(dir / "real");
        write_bytes(dir / "real" / "f", "old");
        fs::create_symlink("hop", dir / "t");       // t -> hop (relative)
        fs::create_symlink("real/f", dir / "hop");  // hop -> real/f
        AtomicWriteOptions o;
        o.through_links = through;
        ASSERT_TRUE(atomic_write_file(dir / "t", "new", o).has_value());
        EXPECT_EQ(fs::is_symlink(fs::symlink_status(dir / "t")), through);
        EXPECT_EQ(read_bytes(dir / "real" / "f"), through ? "new" : "old");
        EXPECT_EQ(read_bytes(dir / "t"), "new");
        EXPECT_EQ(names_in(dir / "real"), std::vector<std::string>{"f"});
    }
}

TEST(AtomicWrite, DanglingLinkMakesItsTarget) {
    test::TempDir dir;
    fs::create_symlink(dir / "made", dir / "t");
    ASSERT_TRUE(atomic_write_file(dir / "t", "new", config_like()).has_value());
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "t")));
    EXPECT_EQ(read_bytes(dir / "made"), "new");
    EXPECT_EQ(mode_of(dir / "made"), 0600u);
}

TEST(AtomicWrite, LeftoverTemporaryOfTheSameNameIsRemoved) {
    test::TempDir dir;
    const std::string leftover = ".test-tmp-" + std::to_string(::getpid());
    write_bytes(dir / leftover, "from an earlier run");
    ASSERT_TRUE(atomic_write_file(dir / "t", "new", config_like()).has_value());
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"t"});
}

// Where no temporary file can be made: reported, or written in place when asked.
TEST(AtomicWrite, NoTemporaryFile) {
    for (const bool fallback : {false, true}) {
        SCOPED_TRACE(fallback ? "in place" : "reported");
        test::TempDir dir;
        write_bytes(dir / "t", "old");
        AtomicWriteOptions o = config_like();
        o.in_place_fallback = fallback;
        // A non-empty folder holds the temporary name: neither removed nor replaced (root
        // ignores folder permissions, so this is the way that stops it too).
        const fs::path busy = dir / (".test-tmp-" + std::to_string(::getpid()));
        fs::create_directories(busy / "inside");
        auto r = atomic_write_file(dir / "t", "new", o);
        if (fallback) {
            ASSERT_TRUE(r.has_value()) << r.error().error.text;
            EXPECT_EQ(read_bytes(dir / "t"), "new");
            EXPECT_EQ(mode_of(dir / "t"), 0600u);
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_TRUE(r.error().no_temporary);
            EXPECT_TRUE(r.error().error.os_code.has_value());
            EXPECT_EQ(read_bytes(dir / "t"), "old");
        }
        EXPECT_TRUE(fs::is_directory(busy / "inside"));
    }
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

// A failure after the temporary file was made leaves the target as it was and no
// temporary file behind; the error carries the system's code and text.
TEST(AtomicWrite, FailedRenameLeavesNothingBehind) {
    for (const bool fixed_name : {false, true}) {
        SCOPED_TRACE(fixed_name ? "fixed temporary name" : "fresh temporary name");
        test::TempDir dir;
        fs::create_directories(dir / "t" / "inside");  // a folder is never replaced
        AtomicWriteOptions o;
        if (fixed_name) o.temp_prefix = ".test-tmp-";
        auto r = atomic_write_file(dir / "t", "new", o);
        ASSERT_FALSE(r.has_value());
        EXPECT_FALSE(r.error().no_temporary);
        ASSERT_TRUE(r.error().error.os_code.has_value());
        EXPECT_NE(r.error().error.text.find("(os error " + std::to_string(*r.error().error.os_code) + ")"),
                  std::string::npos)
            << r.error().error.text;
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"t"});
        EXPECT_TRUE(fs::is_directory(dir / "t" / "inside"));
    }
}

TEST(AtomicWrite, MissingFolderIsAnErrorWithoutTemporary) {
    test::TempDir dir;
    auto r = atomic_write_file(dir / "none" / "t", "new");
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().no_temporary);
    EXPECT_FALSE(fs::exists(dir / "none"));
}

TEST(AtomicWrite, EmptyAndLargeContents) {
    test::TempDir dir;
    std::string big(3 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31);
    for (const std::string& bytes : {std::string(), big}) {
        ASSERT_TRUE(atomic_write_file(dir / "t", bytes).has_value());
        EXPECT_EQ(read_bytes(dir / "t"), bytes);
    }
}

}  // namespace
}  // namespace tf::platform
