// A scope in which this thread checks file permissions as an unprivileged user, so that a
// folder with no permissions really cannot be listed even when the tests run as root. Threads
// started inside the scope inherit the identity; the old one comes back at the end.
// Linux only (setfsuid and setfsgid).
#pragma once

#include <sys/fsuid.h>
#include <sys/types.h>

namespace tf::test {

class UnprivilegedFiles {
public:
    UnprivilegedFiles() : old_uid_(::setfsuid(65534)), old_gid_(::setfsgid(65534)) {}
    ~UnprivilegedFiles() {
        ::setfsgid(static_cast<gid_t>(old_gid_));
        ::setfsuid(static_cast<uid_t>(old_uid_));
    }
    UnprivilegedFiles(const UnprivilegedFiles&) = delete;
    UnprivilegedFiles& operator=(const UnprivilegedFiles&) = delete;

private:
    int old_uid_;
    int old_gid_;
};

}  // namespace tf::test
