// The fuzz cases of Linux facilities: the freedesktop trash's info files (the Windows
// build has the Recycle Bin instead), and a 7z header that makes libarchive ask for
// 8 GiB, read in a child whose address space is limited (setrlimit) so that the
// allocation is refused. Built with AddressSanitizer, whose shadow memory takes far more
// address space than any such limit, this program refuses allocations past 2 GiB as the
// fuzz targets do (`make fuzz`), and the child reads under that rule instead.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../../fuzz/trash_info_fuzz.cpp"
#include "archive/sevenz_reader.h"
#include "fuzz_replay.h"

#if defined(__SANITIZE_ADDRESS__)
// Read by the AddressSanitizer runtime at start, before ASAN_OPTIONS (which may add to it).
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=2048";
}
#endif

namespace tf {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAllocatorRefusesPast2GiB = true;
#else
constexpr bool kAllocatorRefusesPast2GiB = false;
#endif

TEST(FuzzCorpusLinux, TrashInfo) { test::replay_corpus("trash_info", &fuzz::trash_info); }

// libarchive 3.6 takes memory for as many coders as the header announces before it reads
// the first one: 100,000,000 make 8 GiB. Refused, the allocation is the archive's error.
TEST(FuzzCorpusLinux, ARefusedAllocationOfTheSevenZipLibraryIsTheArchivesError) {
    const std::filesystem::path archive = test::fuzz_corpus("sevenz_archive") / "coders_info_huge_count.7z";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{rlim_t{2} << 30, rlim_t{2} << 30};
        if (!kAllocatorRefusesPast2GiB && ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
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
