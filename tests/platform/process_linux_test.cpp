// The process runner where Linux has its own facilities: a child ended by a POSIX signal,
// a file refused for its missing execute bits, and a bare program name looked up in PATH.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tf::platform {
namespace {

TEST(RunProcess, DeathByASignalIs128PlusItsNumber) {
    auto r = run_process({"/bin/sh", "-c", "kill -TERM $$"});
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->exit_code, 128 + SIGTERM);
    EXPECT_TRUE(r->signaled);
    EXPECT_EQ(r->out, "");
    EXPECT_EQ(r->err, "");
}

TEST(RunProcess, AFileWithoutExecuteBitsIsDeniedAndABareNameIsLookedUpInPath) {
    test::TempDir t;
    test::write_file(t / "not-exec", "#!/bin/sh\n");
    auto denied = run_process({(t / "not-exec").string()});
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().os_code, EACCES);
    // A bare name is looked up in absolute PATH folders only.
    EXPECT_TRUE(run_process({"true"}));
}

}  // namespace
}  // namespace tf::platform
