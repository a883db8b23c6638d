// The readers of regular files before the special files and links of Linux: FIFOs,
// sockets and devices are refused without blocking, links are followed or refused, and an
// opened file is handed over with blocking reads.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_read_kinds.h"
#include "platform/file_read.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tf::platform::file_read_kinds {
namespace {

using std::filesystem::path;

// FIFOs, sockets, devices and links.
std::vector<Kind> linux_kinds() {
    return {
        // A FIFO without a writer: a blocking open would wait for ever.
        {"Fifo",
         [](const test::TempDir& d) {
             ::mkfifo((d / "p").c_str(), 0600);
             return d / "p";
         },
         Outcome::NotRegular, Outcome::NotRegular},
        {"Socket",
         [](const test::TempDir& d) {
             const path p = d / "s";
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un a{};
             a.sun_family = AF_UNIX;
             std::strncpy(a.sun_path, p.c_str(), sizeof a.sun_path - 1);
             (void)::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);  // the test checks the socket file exists
             ::close(fd);
             return p;
         },
         Outcome::NotRegular, Outcome::NotRegular},
        {"CharacterDevice", [](const test::TempDir&) { return path("/dev/null"); }, Outcome::NotRegular,
         Outcome::NotRegular},
        {"LinkToFile",
         [](const test::TempDir& d) {
             test::write_file(d / "f", "hello");
             std::filesystem::create_symlink("f", d / "l");
             return d / "l";
         },
         Outcome::Reads, Outcome::LinkRefused},
        {"LinkToFifo",
         [](const test::TempDir& d) {
             ::mkfifo((d / "p").c_str(), 0600);
             std::filesystem::create_symlink("p", d / "l");
             return d / "l";
         },
         Outcome::NotRegular, Outcome::LinkRefused},
        {"DanglingLink",
         [](const test::TempDir& d) {
             std::filesystem::create_symlink("none", d / "l");
             return d / "l";
         },
         Outcome::NotFound, Outcome::LinkRefused},
    };
}

INSTANTIATE_TEST_SUITE_P(LinuxKinds, FileReadKind, ::testing::ValuesIn(linux_kinds()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tf::platform::file_read_kinds

namespace tf::platform {
namespace {

// The descriptor of an opened file, directly or through a link, is handed over with
// ordinary blocking reads.
TEST(FileRead, AnOpenedFileReadsBlocking) {
    test::TempDir dir;
    test::write_file(dir / "f", "hello");
    std::filesystem::create_symlink("f", dir / "l");
    for (const char* name : {"f", "l"}) {
        SCOPED_TRACE(name);
        auto opened = open_regular_file(dir / name);
        ASSERT_TRUE(opened.has_value()) << opened.error().text;
        EXPECT_EQ(::fcntl(opened->fd(), F_GETFL) & O_NONBLOCK, 0);
    }
}

}  // namespace
}  // namespace tf::platform
