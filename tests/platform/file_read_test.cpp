// The readers of regular files: every reader answers the same for one kind of item, whole
// files up to a limit, and prefixes.
#include "platform/file_read.h"

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_read_kinds.h"
#include "platform/dir_walk.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tf::platform::file_read_kinds {
namespace {

namespace fs = std::filesystem;
using test::write_file;

// Each maker builds its item in the folder it is given and returns the path to ask about. A kind
// with the outcome Reads must hold exactly "hello", because expect_outcome compares with that
// text.
std::vector<Kind> kinds() {
    return {
        {"RegularFile",
         [](const test::TempDir& d) {
             write_file(d / "f", "hello");
             return d / "f";
         },
         Outcome::Reads, Outcome::Reads},
        {"Missing", [](const test::TempDir& d) { return d / "none"; }, Outcome::NotFound, Outcome::NotFound},
        {"MissingParent",
         [](const test::TempDir& d) {
             write_file(d / "f", "x");
             // The parent here is a regular file, so on Linux the system answers ENOTDIR and not
             // ENOENT. Both must count as not found.
             return d / "f" / "below";
         },
         Outcome::NotFound, Outcome::NotFound},
        {"Folder",
         [](const test::TempDir& d) {
             fs::create_directory(d / "sub");
             return d / "sub";
         },
         Outcome::IsFolder, Outcome::IsFolder},
    };
}

// The ASSERT macros need a void function and leave only this one, so after a failure the caller
// still goes on to the next reader.
void expect_outcome(const Result<std::string>& r, Outcome want) {
    switch (want) {
        case Outcome::Reads:
            ASSERT_TRUE(r.has_value()) << r.error().text;
            EXPECT_EQ(*r, "hello");
            return;
        case Outcome::NotFound:
            ASSERT_FALSE(r.has_value());
            EXPECT_TRUE(is_not_found(r.error())) << r.error().text;
            return;
        case Outcome::IsFolder:
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().os_code, EISDIR);
            EXPECT_NE(r.error().text.find("(os error"), std::string::npos) << r.error().text;
            return;
        case Outcome::NotRegular:
            ASSERT_FALSE(r.has_value());
            EXPECT_TRUE(is_not_a_regular_file(r.error())) << r.error().text;
            return;
        case Outcome::LinkRefused:
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().os_code, ELOOP) << r.error().text;
            return;
    }
}

// The limit of 1024 is far above the five bytes of "hello", so too_large must stay false for a
// file that opens.
Result<std::string> whole(const fs::path& p, bool follow) {
    auto r = read_whole_file(p, 1024, follow);
    if (!r) return std::unexpected(r.error());
    EXPECT_FALSE(r->too_large);
    return r->bytes;
}

// The bytes of a listed file through its open, which gives the size of the open file.
Result<std::string> listed_bytes(Result<ListedFile> listed) {
    if (!listed) return std::unexpected(listed.error());
    // One read has to bring the whole file: "hello" and "listed" fit easily into 64 bytes, while a
    // longer content would no longer match the listed size below.
    std::string buf(64, '\0');
    auto n = listed->file.read(buf.data(), buf.size());
    if (!n) return std::unexpected(n.error());
    EXPECT_EQ(listed->size, *n);
    return buf.substr(0, *n);
}

// A file a walk listed, opened by open_walked_file while the walk reports it, once `p`
// has taken its place (nothing has when `p` is missing or outside the temporary folder).
Result<std::string> walked(const test::TempDir& dir, const fs::path& p) {
    const fs::path folder = dir / "walked";
    fs::create_directory(folder);
    write_file(folder / "item", "listed");
    // Stays empty when the walk never reports the item, which keeps that case apart from an open
    // that failed.
    std::optional<Result<std::string>> bytes;
    WalkVisitor v;
    v.entry = [&](const WalkEntry& e) {
        if (e.name != "item") return;
        EXPECT_EQ(e.kind, WalkKind::File);
        // The entry was listed as a regular file. Removing it now and moving another item to its
        // name makes the open face something the listing did not see.
        fs::remove(folder / "item");
        std::error_code ec;
        // Only a direct child of the temporary folder is moved, so /dev/null is never touched.
        // With the error code a missing `p` does not throw: the name stays free and the open has
        // to answer not found.
        if (p.parent_path() == dir.path()) fs::rename(p, folder / "item", ec);
        bytes = listed_bytes(open_walked_file(e));
    };
    walk_dir(folder, {}, v);
    if (!bytes) return std::unexpected(Error{"the walk did not report the file", {}});
    return *bytes;
}

}  // namespace

TEST_P(FileReadKind, EveryReaderAnswersTheSame) {
    const Kind& k = GetParam();
    for (const bool follow : {true, false}) {
        SCOPED_TRACE(follow ? "links followed" : "links refused");
        // A new folder for each round, since the makers create their items afresh and walked()
        // moves the item away at the end of the second round.
        test::TempDir dir;
        const fs::path p = k.make(dir);
        const Outcome want = follow ? k.followed : k.not_followed;
        expect_outcome(whole(p, follow), want);
        expect_outcome(read_file_prefix(p, 1024, follow), want);
        auto opened = open_regular_file(p, follow);
        if (want == Outcome::Reads) {
            ASSERT_TRUE(opened.has_value());
            EXPECT_EQ(opened->info()->type, FileType::Regular);
        } else {
            EXPECT_FALSE(opened.has_value());
        }
        // The open of a file a walk listed never follows a link either, by its path or by
        // its name in the walk's folder, whatever took the listed file's place.
        if (!follow) {
            expect_outcome(listed_bytes(open_listed_regular_file(p)), want);
            // Comes last because it renames `p` away. /dev/null is left out: it cannot be moved,
            // so the open would find nothing instead of a device. A path below a file is not moved
            // either, but there not found is the wanted answer anyway.
            if (p.parent_path() == dir.path() || want == Outcome::NotFound) expect_outcome(walked(dir, p), want);
        }
    }
}

// The Linux test file instantiates the same fixture with its own kinds, so the test body above
// runs for those too. The kind's name becomes part of the test name and must be unique, with
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Kinds, FileReadKind, ::testing::ValuesIn(kinds()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace tf::platform::file_read_kinds

namespace tf::platform {
namespace {

namespace fs = std::filesystem;
using test::write_file;

TEST(FileRead, WholeFileUpToTheLimit) {
    test::TempDir dir;
    struct Case {
        std::size_t size;
        std::size_t limit;
        bool too_large;
    };
    // The limit is inclusive: 10 bytes with limit 10 are read, 11 are too large. In the last case
    // the limit is the largest size_t, where adding one would wrap to 0.
    const Case cases[] = {{0, 0, false},
                          {0, 10, false},
                          {10, 10, false},
                          {11, 10, true},
                          {200000, 200000, false},
                          {200001, 200000, true},
                          {70000, std::size_t(-1), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, limit " + std::to_string(c.limit));
        std::string bytes(c.size, '\0');
        // The pattern repeats only every 256 bytes, so a piece lost or put in the wrong place
        // shows up unless it is shifted by a multiple of 256.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
        write_file(dir / "f", bytes);
        auto r = read_whole_file(dir / "f", c.limit);
        ASSERT_TRUE(r.has_value()) << r.error().text;
        EXPECT_EQ(r->too_large, c.too_large);
        EXPECT_EQ(r->info.size, c.size);
        // A file over the limit gives no bytes at all rather than a cut-off start, though its full
        // size is still reported.
        EXPECT_EQ(r->bytes, c.too_large ? std::string() : bytes);
    }
}

TEST(FileRead, PrefixStopsAtTheLimitOrTheEnd) {
    test::TempDir dir;
    std::string bytes(100000, 'a');
    // Index 4095 is the last byte inside a 4096-byte prefix, so a prefix one byte short would lack
    // the only 'b'.
    bytes[4095] = 'b';
    write_file(dir / "f", bytes);
    EXPECT_EQ(read_file_prefix(dir / "f", 4096).value(), bytes.substr(0, 4096));
    EXPECT_EQ(read_file_prefix(dir / "f", 0).value(), "");
    EXPECT_EQ(read_file_prefix(dir / "f", 200000).value(), bytes);
}

}  // namespace
}  // namespace tf::platform
