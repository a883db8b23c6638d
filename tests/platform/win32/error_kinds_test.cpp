// Errors of the Windows layer carry the kind the rest of the program tells apart (the C
// library's number in `os_code`, as on every system) and the system's own code in their
// text, whichever side of the layer made them: file calls, sockets, COM results and the
// standard library's error codes.
#include <windows.h>
#include <winsock2.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/file_ops.h"
#include "platform/win32/win_error.h"
#include "platform/win32/win_temp.h"

namespace tf::platform {
namespace {

namespace fs = std::filesystem;
using test::write_bytes;

bool has_text(const Error& e, const std::string& part) { return e.text.find(part) != std::string::npos; }

// The kinds the program's core and its tests compare against, from real calls.
TEST(WinErrorKinds, RealCallsGiveTheKindAndTheSystemsCode) {
    test::WinTempFolder temp;
    const fs::path file = temp.path() / "file.txt";
    write_bytes(file, "x");
    const fs::path folder = temp.path() / "full";
    fs::create_directories(folder);
    write_bytes(folder / "inside.txt", "x");

    {
        SCOPED_TRACE("not found");
        auto r = lstat_info(temp.path() / "missing");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().os_code, ENOENT);
        EXPECT_TRUE(is_not_found(r.error()));
        EXPECT_TRUE(has_text(r.error(), "(os error 2)")) << r.error().text;
    }
    {
        SCOPED_TRACE("a missing folder on the way");
        auto r = lstat_info(temp.path() / "missing" / "below");
        ASSERT_FALSE(r);
        EXPECT_TRUE(is_not_found(r.error()));
        EXPECT_TRUE(has_text(r.error(), "(os error 3)")) << r.error().text;
    }
    {
        SCOPED_TRACE("exists");
        auto r = make_dir(folder);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().os_code, EEXIST);
        EXPECT_TRUE(is_already_exists(r.error()));
        EXPECT_TRUE(has_text(r.error(), "(os error 183)")) << r.error().text;
        auto n = rename_noreplace(file, folder / "inside.txt");
        ASSERT_FALSE(n);
        EXPECT_TRUE(is_already_exists(n.error())) << n.error().text;
    }
    {
        SCOPED_TRACE("access denied");
        // A folder is no file to delete: the system answers "access denied" (the mode
        // bits Wine gives a read-only file bind no administrator, so no refusal of a
        // write there is certain).
        ASSERT_FALSE(::DeleteFileW(folder.c_str()));
        const Error e = win::last_error();
        EXPECT_EQ(e.os_code, EACCES);
        EXPECT_TRUE(has_text(e, "(os error 5)")) << e.text;
    }
    {
        SCOPED_TRACE("not empty");
        auto r = remove_dir(folder);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().os_code, ENOTEMPTY);
        EXPECT_TRUE(has_text(r.error(), "(os error 145)")) << r.error().text;
        EXPECT_TRUE(fs::exists(folder / "inside.txt"));
    }
}

// Every kind the program's core reads, from the codes each side of the layer meets.
TEST(WinErrorKinds, EachSystemCodeGivesItsKind) {
    struct Case {
        const char* what;
        Error error;
        int kind;
    };
    const Case cases[] = {
        {"file not found", win::win32_error(ERROR_FILE_NOT_FOUND), ENOENT},
        {"path not found", win::win32_error(ERROR_PATH_NOT_FOUND), ENOENT},
        {"exists", win::win32_error(ERROR_ALREADY_EXISTS), EEXIST},
        {"file exists", win::win32_error(ERROR_FILE_EXISTS), EEXIST},
        {"access denied", win::win32_error(ERROR_ACCESS_DENIED), EACCES},
        {"not empty", win::win32_error(ERROR_DIR_NOT_EMPTY), ENOTEMPTY},
        {"other volume", win::win32_error(ERROR_NOT_SAME_DEVICE), EXDEV},
        {"name too long", win::win32_error(ERROR_FILENAME_EXCED_RANGE), ENAMETOOLONG},
        {"disk full", win::win32_error(ERROR_DISK_FULL), ENOSPC},
        {"in use", win::win32_error(ERROR_SHARING_VIOLATION), EBUSY},
        {"socket time-out", win::win32_error(WSAETIMEDOUT), ETIMEDOUT},
        {"connection refused", win::win32_error(WSAECONNREFUSED), ECONNREFUSED},
        {"connection reset", win::win32_error(WSAECONNRESET), ECONNRESET},
        {"address in use", win::win32_error(WSAEADDRINUSE), EADDRINUSE},
        {"COM access denied", win::hresult_error(E_ACCESSDENIED), EACCES},
        {"COM wrapped not found", win::hresult_error(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), ENOENT},
        {"COM not implemented", win::hresult_error(E_NOTIMPL), EOPNOTSUPP},
        {"COM failure", win::hresult_error(E_FAIL), EIO},
        {"library system code", win::error_of_code(std::error_code(ERROR_ACCESS_DENIED, std::system_category())),
         EACCES},
        {"library generic code", win::error_of_code(std::make_error_code(std::errc::no_such_file_or_directory)),
         ENOENT},
        {"unknown code", win::win32_error(0x7ffe), EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.error.os_code, c.kind);
        EXPECT_TRUE(c.error.text.ends_with(")")) << c.error.text;
        EXPECT_TRUE(has_text(c.error, "(os error ")) << c.error.text;
    }
    EXPECT_TRUE(is_cross_device(win::win32_error(ERROR_NOT_SAME_DEVICE)));
    EXPECT_TRUE(is_not_found(win::hresult_error(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND))));
    EXPECT_TRUE(has_text(win::win32_error(ERROR_ACCESS_DENIED), "(os error 5)"));
}

// A system text with an insert the system could not fill ("%1 is not a valid Win32
// application.", "Bad EXE format for %1.") comes without it, its words and code kept.
TEST(WinErrorKinds, SystemTextsComeWithoutTheirUnfilledInserts) {
    for (const std::uint32_t code : {std::uint32_t{ERROR_BAD_EXE_FORMAT}, std::uint32_t{ERROR_FILE_NOT_FOUND}}) {
        SCOPED_TRACE(code);
        const Error e = win::win32_error(code);
        EXPECT_EQ(e.text.find('%'), std::string::npos) << e.text;
        EXPECT_TRUE(has_text(e, fmt::format("(os error {})", code))) << e.text;
        EXPECT_GT(e.text.size(), fmt::format(" (os error {})", code).size() + 3) << e.text;
        EXPECT_EQ(e.text.find("  "), std::string::npos) << e.text;
        EXPECT_NE(e.text.front(), ' ') << e.text;
    }
}

}  // namespace
}  // namespace tf::platform
