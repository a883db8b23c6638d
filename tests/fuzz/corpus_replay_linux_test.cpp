// The fuzz cases of Linux facilities: the freedesktop trash's info files (the Windows
// build has the Recycle Bin instead), and a 7z header that makes libarchive ask for
// 8 GiB, read in a child whose address space is limited (setrlimit) so that the
// allocation is refused.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../../fuzz/trash_info_fuzz.cpp"
#include "archive/sevenz_reader.h"
#include "fuzz_replay.h"

namespace tf {
namespace {

TEST(FuzzCorpusLinux, TrashInfo) { test::replay_corpus("trash_info", &fuzz::trash_info); }

// libarchive 3.6 takes memory for as many coders as the header announces before it reads
// the first one: 100,000,000 make 8 GiB. Refused, the allocation is the archive's error.
TEST(FuzzCorpusLinux, ARefusedAllocationOfTheSevenZipLibraryIsTheArchivesError) {
    const std::filesystem::path archive = test::fuzz_corpus("sevenz_archive") / "coders_info_huge_count.7z";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{rlim_t{2} << 30, rlim_t{2} << 30};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
        auto opened = SevenZipArchive::open(archive);
        auto listed = read_7z_entries(archive);
        ::_exit(!opened && !listed && !opened.error().text.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tf
