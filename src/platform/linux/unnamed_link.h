#pragma once
// Naming an unnamed file (O_TMPFILE), shared by the copy engine's files and the archive
// destination tree.
namespace tf::platform {

// Links the open unnamed file `fd` as `name` in the folder `dirfd`, never replacing (an
// existing item gives EEXIST). By its descriptor (AT_EMPTY_PATH) where the kernel allows
// it, else through /proc/self/fd/N. -1 with errno on failure, as linkat.
int link_unnamed_fd(int fd, int dirfd, const char* name);

}  // namespace tf::platform
