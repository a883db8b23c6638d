// The listing row made from the attributes of an SFTP directory reading.
#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "remote/sftp_listing.h"

namespace tf {
namespace {

// Each row fills the fields whether or not their flag is set, so a value that leaks past a missing
// flag shows up: "no permissions" carries the folder mode 040755 and must still come out as not a
// folder.
TEST(SftpListing, RowTakesOnlyTheAttributesTheServerSent) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        std::uint32_t permissions;
        std::uint64_t size;
        std::uint32_t mtime;
        RemoteEntry expected;
    };
    constexpr std::uint32_t kAll = SSH_FILEXFER_ATTR_SIZE | SSH_FILEXFER_ATTR_PERMISSIONS | SSH_FILEXFER_ATTR_ACMODTIME;
    // Expected times count 100 ns steps from 1601: (1'700'000'000 + 11'644'473'600) * 10'000'000 =
    // 133'444'736'000'000'000. An mtime of 0 that was sent is a real time, 1970, while an unsent
    // one gives nullopt.
    const std::vector<Case> cases = {
        {"folder 040755",
         kAll,
         040755,
         4096,
         1'700'000'000,
         {"folder 040755", 4096, FileTime{133'444'736'000'000'000}, true}},
        {"file 100644", kAll, 0100644, 7, 0, {"file 100644", 7, FileTime{116'444'736'000'000'000}, false}},
        {"link 120777", kAll, 0120777, 3, 0, {"link 120777", 3, FileTime{116'444'736'000'000'000}, false}},
        {"no permissions", SSH_FILEXFER_ATTR_SIZE, 040755, 1, 0, {"no permissions", 1, std::nullopt, false}},
        {"no size", SSH_FILEXFER_ATTR_PERMISSIONS, 040700, 99, 5, {"no size", 0, std::nullopt, true}},
        {"nothing", 0, 0, 99, 99, {"nothing", 0, std::nullopt, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sftp_attributes_struct a{};
        // The struct holds a plain char pointer, so this writable copy has to outlive the call
        // below.
        std::string name = c.name;
        a.name = name.data();
        a.flags = c.flags;
        a.permissions = c.permissions;
        a.size = c.size;
        a.mtime = c.mtime;
        a.atime = 12345;  // never used
        EXPECT_EQ(remote_entry_from_sftp_attributes(a), c.expected);
    }
}

}  // namespace
}  // namespace tf
