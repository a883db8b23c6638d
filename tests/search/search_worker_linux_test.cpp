// The search worker among entries that are not regular files: links, FIFOs and folders
// give no result and are never opened; the files of /proc are read to their end. Linux
// facilities: FIFOs (mkfifo), symbolic links, which Wine's CreateSymbolicLinkW does not
// make, and /proc.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>

#include "search_test_support.h"

namespace tf {
namespace {

using namespace test;

TEST_F(SearchTree, NoMaskNoContentListsEveryFileButFoldersLinksAndRoot) {
    file("a.txt", "x");
    file("sub/b.bin", "\x01\x02");
    file("sub/deeper/c");
    fs::create_directories(root() / "empty");
    fs::create_symlink(root() / "a.txt", root() / "link_to_file");
    fs::create_directory_symlink(root() / "sub", root() / "link_to_dir");
    ASSERT_EQ(mkfifo((root() / "pipe").c_str(), 0600), 0);
    const Outcome o = run(root(), {});
    EXPECT_EQ(names(root(), o), (std::set<std::string>{"a.txt", "sub/b.bin", "sub/deeper/c"}));
    for (const SearchHit& h : o.hits) EXPECT_FALSE(h.line || h.text);
    EXPECT_EQ(o.done->scanned, 3u);
    for (const SearchHit& h : o.hits) EXPECT_EQ(h.path.string().rfind(root().string() + "/", 0), 0u);
}

TEST_F(SearchTree, FilesThatAreNotUtf8TextGiveNoContentResult) {
    file("utf16.txt", std::string("\xFF\xFE"
                                  "a\0l\0p\0h\0a\0\n\0",
                                  14));
    file("cp1252.txt", "alpha\ncaf\xE9\n");  // the hit on line 1 is dropped with the file
    file("binary.bin", std::string("alpha\0\x80\x81", 8));
    file("good.txt", "alpha\n");
    ASSERT_EQ(mkfifo((root() / "alpha.fifo").c_str(), 0600), 0);  // never opened: no writer would hang it
    fs::create_symlink(root() / "good.txt", root() / "alpha.link");
    const Outcome o = run(root(), {.content = "alpha"});
    EXPECT_EQ(names(root(), o), (std::set<std::string>{"good.txt"}));
    EXPECT_EQ(o.done->scanned, 4u);
}

// A file of /proc tells a size of 0 and gives about a page a read: it is read to its end
// all the same, on the search's own thread and on the readers that open files by path.
TEST(SearchProc, AFileWhoseSizeSaysNothingIsReadToItsEnd) {
    for (const std::size_t workers : {1u, 2u}) {
        const Outcome o =
            run("/proc/self", {.mask = "smaps", .content = "vmflags"}, zembops::make_cancel_flag(), workers);
        std::size_t hits = 0;
        std::uint32_t last = 0;
        for (const SearchHit& h : o.hits) {
            if (h.path != fs::path("/proc/self/smaps")) continue;
            ++hits;
            last = std::max(last, h.line.value_or(0));
        }
        // Each mapping of the process has its flags line, a few dozen lines apart: the
        // first read, about a page, holds only the first few.
        EXPECT_GT(hits, 10u) << workers << " readers";
        EXPECT_GT(last, 200u) << workers << " readers";
    }
}

}  // namespace
}  // namespace tf
