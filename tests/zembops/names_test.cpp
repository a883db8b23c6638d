// Names beyond ASCII through the engine: accented and CJK names copied, verified, moved,
// renamed at a conflict and given their checksum side file, each ending under the very
// name it was given. A name that changes on the way (a code page in between, a byte cut
// in the middle of a character) shows as a name missing at the destination.
#include <gtest/gtest.h>

#include "util/path_utf8.h"
#include "zembops/checksum/checksum.h"
#include "zembops/copy_move.h"
#include "zembops_test_util.h"

using namespace zembops;
using tf::path_from_utf8;
using zt::read_file;
using zt::write_file;
namespace fs = std::filesystem;

namespace {

// A folder, a file in it and one in a subfolder, with accented, CJK and astral names.
const std::string kFolder = "R\u00e9sum\u00e9s \u00e9t\u00e9";
const std::string kSub = "\u6587\u4ef6\u5939";
const std::string kFile = "\u5831\u544a \u00e0 r\u00e9viser.txt";
const std::string kAstral = "\U0001F4C1 na\u00efve.bin";

void make_tree(const fs::path& root) {
    write_file(root / path_from_utf8(kFolder) / path_from_utf8(kFile), "first");
    write_file(root / path_from_utf8(kFolder) / path_from_utf8(kSub) / path_from_utf8(kAstral), "second");
}

// The names of a folder's entries as UTF-8 text, sorted.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(tf::path_utf8(e.path().filename()));
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(NonAsciiNames, ACopyAndItsVerificationKeepEveryName) {
    zt::TempDir t;
    make_tree(t / "src");
    const fs::path folder = t / "src" / path_from_utf8(kFolder);
    auto run = zt::run_transfer(zt::copy_req({folder}, t / "dst", true));
    ASSERT_TRUE(run.finished());
    EXPECT_TRUE(run.errors().empty()) << run.errors()[0].error;
    EXPECT_EQ(run.finished()->files_done, 2u);
    const fs::path copied = t / "dst" / path_from_utf8(kFolder);
    EXPECT_EQ(names_in(t / "dst"), std::vector<std::string>{kFolder});
    EXPECT_EQ(names_in(copied), (std::vector<std::string>{kFile, kSub}));
    EXPECT_EQ(names_in(copied / path_from_utf8(kSub)), std::vector<std::string>{kAstral});
    EXPECT_EQ(read_file(copied / path_from_utf8(kFile)), "first");
    EXPECT_EQ(read_file(copied / path_from_utf8(kSub) / path_from_utf8(kAstral)), "second");
    // The progress names the source as it is on the disk.
    bool seen = false;
    for (const auto& p : run.all<msg::Progress>()) seen |= p.current == folder / path_from_utf8(kFile);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(zt::temp_leftovers(t.path()).empty());
}

TEST(NonAsciiNames, AMoveRecordsThePairsUnderTheirNamesAndMovesBack) {
    zt::TempDir t;
    make_tree(t / "src");
    const fs::path folder = t / "src" / path_from_utf8(kFolder);
    auto run = zt::run_transfer(zt::move_req({folder}, t / "dst"));
    ASSERT_TRUE(run.errors().empty()) << run.errors()[0].error;
    const fs::path moved = t / "dst" / path_from_utf8(kFolder);
    ASSERT_EQ(run.moved().size(), 1u);
    EXPECT_EQ(run.moved()[0].source, folder);
    EXPECT_EQ(run.moved()[0].destination, moved);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(read_file(moved / path_from_utf8(kSub) / path_from_utf8(kAstral)), "second");
    // The undo's request takes the recorded pairs back.
    auto back = zt::run_transfer(move_back_request(run.moved()));
    ASSERT_TRUE(back.errors().empty()) << back.errors()[0].error;
    EXPECT_EQ(read_file(folder / path_from_utf8(kFile)), "first");
    EXPECT_FALSE(fs::exists(moved));
}

TEST(NonAsciiNames, ARenameAnswerGivesTheCopyItsNewName) {
    zt::TempDir t;
    const std::string renamed = "copie \u2014 \u526f\u672c.txt";
    write_file(t / "src" / path_from_utf8(kFile), "new");
    write_file(t / "dst" / path_from_utf8(kFile), "old");
    auto run = zt::run_transfer(zt::copy_req({t / "src" / path_from_utf8(kFile)}, t / "dst"),
                                zt::always(ctl::Rename{renamed}));
    ASSERT_EQ(run.conflicts.size(), 1u);
    EXPECT_EQ(run.conflicts[0], t / "dst" / path_from_utf8(kFile));
    EXPECT_EQ(read_file(t / "dst" / path_from_utf8(kFile)), "old");
    EXPECT_EQ(read_file(t / "dst" / path_from_utf8(renamed)), "new");
    EXPECT_EQ(names_in(t / "dst"), (std::vector<std::string>{renamed, kFile}));
}

TEST(NonAsciiNames, TheSideFileIsBesideTheFileAndNamesIt) {
    zt::TempDir t;
    const fs::path file = t.path() / path_from_utf8(kFolder) / path_from_utf8(kFile);
    write_file(file, "abc");
    auto digest = sha256_file(file);
    ASSERT_TRUE(digest) << digest.error().text;
    const std::string sha_of_abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    EXPECT_EQ(hex_lower(*digest), sha_of_abc);
    ASSERT_TRUE(write_sidecar(file, *digest));
    EXPECT_EQ(sidecar_path(file), t.path() / path_from_utf8(kFolder) / path_from_utf8(kFile + ".sha256"));
    EXPECT_EQ(names_in(t.path() / path_from_utf8(kFolder)), (std::vector<std::string>{kFile, kFile + ".sha256"}));
    const std::string side = read_file(sidecar_path(file));
    EXPECT_EQ(side, sha_of_abc + "  " + kFile + "\n");
    EXPECT_EQ(parse_sha256_text(side), digest.value());
}
