// Libraries opened at run time and the functions found in them, on zlib: a system library
// of Linux, and on Windows the build's zlib1.dll beside the test program, where the
// program's own DLLs sit (TF_ZLIB_FILE_NAME names it).
#include "platform/shared_library.h"

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/language_guard.h"
#include "support/temp_dir.h"
#include "util/path_utf8.h"

namespace tf::platform {
namespace {

namespace fs = std::filesystem;

// A library the system's loader finds by its file name, and one of its functions.
constexpr const char* kZlib = TF_ZLIB_FILE_NAME;
using ZlibVersion = const char* (*)();

// The symbol comes back as an untyped address, so the caller must cast it to the function's real
// signature before calling. The returned text starts with zlib's major version, 1, which shows
// that the call reached the real function and not just some non-null address.
TEST(SharedLibrary, OpensASystemLibraryByItsFileNameAndFindsAFunction) {
    auto lib = SharedLibrary::open(kZlib);
    ASSERT_TRUE(lib.has_value()) << lib.error().text;
    EXPECT_TRUE(lib->is_open());
    EXPECT_EQ(lib->name(), kZlib);
    auto sym = lib->symbol("zlibVersion");
    ASSERT_TRUE(sym.has_value()) << sym.error().text;
    const char* version = reinterpret_cast<ZlibVersion>(*sym)();
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version[0], '1');
}

// Rows with a null symbol expect the open to fail. The others need the open to succeed first and
// take their text from the symbol lookup. Each prefix holds the language's own spacing, since
// French puts a space before the colon.
TEST(SharedLibrary, FailuresNameTheLibraryOrTheFunctionInBothLanguages) {
    struct Case {
        const char* library;
        const char* symbol;  // null: the open itself fails
        std::uint8_t language;
        std::string starts;
    };
    const Case cases[] = {
        {"libtf-absent.so.9", nullptr, 1, "Cannot load libtf-absent.so.9: "},
        {"libtf-absent.so.9", nullptr, 0, "Impossible de charger libtf-absent.so.9 : "},
        {"/nonexistent/libz.so.1", nullptr, 1, "Cannot load /nonexistent/libz.so.1: "},
        {"./libz.so.1", nullptr, 1, "Cannot load ./libz.so.1: relative path refused"},
        {"lib/libz.so.1", nullptr, 0, "Impossible de charger lib/libz.so.1 : chemin relatif refuse"},
        {"", nullptr, 1, "Cannot load \"\": empty name"},
        {kZlib, "tf_absent_function", 1, std::string("Cannot find tf_absent_function in ") + kZlib + ": "},
        {kZlib, "tf_absent_function", 0, std::string("Impossible de trouver tf_absent_function dans ") + kZlib + " : "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.library) + (c.symbol ? std::string(" ") + c.symbol : std::string()));
        // Set before the open and the lookup, so that both possible errors are worded in the row's
        // language.
        test::LanguageGuard lang(c.language);
        auto lib = SharedLibrary::open(c.library);
        std::string text;
        if (!c.symbol) {
            ASSERT_FALSE(lib.has_value());
            text = lib.error().text;
        } else {
            ASSERT_TRUE(lib.has_value()) << lib.error().text;
            auto sym = lib->symbol(c.symbol);
            ASSERT_FALSE(sym.has_value());
            text = sym.error().text;
        }
        EXPECT_TRUE(text.starts_with(c.starts)) << text;
        EXPECT_GT(text.size(), c.starts.size() - 1) << "a reason follows";
    }
}

// The same copy is tried twice from inside its own folder: by bare name, which must fail, and by
// full path, which must succeed. The second result proves the copy loadable, so the first failure
// comes from the search and not from a bad file.
TEST(SharedLibrary, IsNeverTakenFromTheCurrentFolder) {
    test::TempDir tmp;
    const std::string copy_name = "libtf-cwd-copy.so.1";
    auto system = SharedLibrary::open(kZlib);
    ASSERT_TRUE(system.has_value());
    // The copy of a real library, under a name found nowhere else: from the test program's
    // folder (the Windows build's) or the usual library folders of Linux.
    std::vector<fs::path> folders{path_from_utf8(executable_folder().value_or("."))};
    for (const char* dir :
         {"/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib64", "/usr/lib64", "/lib", "/usr/lib"})
        folders.emplace_back(dir);
    bool copied = false;
    for (const fs::path& dir : folders) {
        std::error_code ec;
        // With an error code, a folder that lacks the library gives false instead of throwing, and
        // the loop moves on to the next one.
        if (fs::copy_file(dir / kZlib, tmp / copy_name, ec)) {
            copied = true;
            break;
        }
    }
    ASSERT_TRUE(copied) << "no " << kZlib << " in the usual folders";
    const fs::path before = fs::current_path();
    // The current folder belongs to the whole process, so it is put back right after the two
    // opens, before any check and before the temporary folder goes.
    fs::current_path(tmp.path());
    auto from_cwd = SharedLibrary::open(copy_name);
    auto by_path = SharedLibrary::open(path_utf8(tmp / copy_name));
    fs::current_path(before);
    EXPECT_FALSE(from_cwd.has_value());
    EXPECT_TRUE(by_path.has_value()) << by_path.error().text;
}

// The order matters: function(i) answers for the i-th name here, so function(0) is zlibVersion.
constexpr const char* kZlibFunctions[] = {"zlibVersion", "crc32", "adler32"};
constexpr const char* kWithAMissingOne[] = {"zlibVersion", "tf_absent_function"};

TEST(LazyLibrary, LoadsOnceFromManyThreadsAndKeepsTheFunctions) {
    LazyLibrary lib(kZlib, kZlibFunctions);
    std::vector<std::thread> threads;
    std::vector<const void*> seen(8);
    // Each thread writes its own element, so the vector needs no lock, and the joins come before
    // the first read. Equal addresses show that all eight callers were given one shared result.
    // The index is captured by value because the loop changes it.
    for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = &lib.functions(); });
    for (auto& t : threads) t.join();
    for (const void* s : seen) EXPECT_EQ(s, seen[0]);
    const auto& f = lib.functions();
    ASSERT_TRUE(f.has_value()) << f.error().text;
    ASSERT_EQ(f->size(), 3u);
    EXPECT_EQ(lib.file_name(), kZlib);
    EXPECT_EQ(reinterpret_cast<ZlibVersion>(lib.function(0))()[0], '1');
    for (void* p : *f) EXPECT_NE(p, nullptr);
}

TEST(LazyLibrary, AMissingFunctionOrLibraryLeavesNoneAndAnotherFileCanBeUsed) {
    test::LanguageGuard lang(1);
    LazyLibrary partial(kZlib, kWithAMissingOne);
    ASSERT_FALSE(partial.functions().has_value());
    EXPECT_EQ(
        partial.functions().error().text.rfind(std::string("Cannot find tf_absent_function in ") + kZlib + ": ", 0),
        0u);
    // zlibVersion does exist in the library, yet its slot is null too: one missing name leaves the
    // whole set unusable, so callers never meet a half-filled table.
    EXPECT_EQ(partial.function(0), nullptr);

    LazyLibrary lib(kZlib, kZlibFunctions);
    lib.use_file_name("libtf-absent.so.9");
    EXPECT_EQ(lib.file_name(), "libtf-absent.so.9");
    ASSERT_FALSE(lib.functions().has_value());
    EXPECT_EQ(lib.functions().error().text.rfind("Cannot load libtf-absent.so.9: ", 0), 0u);
    EXPECT_EQ(lib.function(1), nullptr);
    // Naming a file again drops the remembered failure. The object that just failed is back on its
    // first file name, and the next functions() call loads it.
    lib.use_file_name("");
    EXPECT_EQ(lib.file_name(), kZlib);
    ASSERT_TRUE(lib.functions().has_value());
    EXPECT_NE(lib.function(1), nullptr);
}

}  // namespace
}  // namespace tf::platform
