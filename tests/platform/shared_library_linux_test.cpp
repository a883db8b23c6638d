// The libraries of the programs where Linux has its own facility: the libraries an ELF
// program needs at start (its DT_NEEDED entries), read from the files themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/elf_needed.h"
#include "support/test_paths.h"

namespace tf::platform {
namespace {

namespace fs = std::filesystem;

// The libraries the program opens when first used: neither the program nor a test
// program names them to be loaded at start. The test programs link the crypto, archive,
// compression and image libraries their fixtures call, so only the program is checked for
// those.
TEST(LazyLibrary, TheProgramAndATestProgramDoNotNeedTheLibrariesOpenedWhenFirstUsed) {
    const char* lazy[] = {"libcurl.so", "libssh.so", "libraw.so", "libraw_r.so", "libpoppler"};
    const char* lazy_in_the_program[] = {"libcrypto.so", "libssl.so",  "libarchive.so", "libtiff.so",
                                         "libwebp.so",   "libzstd.so", "liblzma.so",    "libbz2.so"};
    const fs::path program = tf::test::binary_dir() / "tarnwickfiler";
    const fs::path programs[] = {program, fs::read_symlink("/proc/self/exe")};
    for (const fs::path& p : programs) {
        SCOPED_TRACE(p.string());
        const auto needed = test::elf_needed_libraries(p);
        EXPECT_NE(std::find(needed.begin(), needed.end(), "libc.so.6"), needed.end()) << "the list is read";
        for (const std::string& n : needed) {
            for (const char* l : lazy) EXPECT_FALSE(n.starts_with(l)) << n;
            if (p == program)
                for (const char* l : lazy_in_the_program) EXPECT_FALSE(n.starts_with(l)) << n;
        }
    }
}

// The program draws its icons itself: none of the SVG library's stack is loaded with it.
TEST(LazyLibrary, TheProgramDoesNotNeedTheSvgLibraryOrItsStack) {
    const char* stack[] = {"librsvg", "libcairo", "libgobject", "libglib", "libgio", "libgdk_pixbuf", "libpango"};
    const auto needed = test::elf_needed_libraries(tf::test::binary_dir() / "tarnwickfiler");
    EXPECT_NE(std::find(needed.begin(), needed.end(), "libfreetype.so.6"), needed.end()) << "the list is read";
    for (const std::string& n : needed)
        for (const char* l : stack) EXPECT_FALSE(n.starts_with(l)) << n;
}

}  // namespace
}  // namespace tf::platform
