/*
 * Creates and checks files of unusual kind, owner or mode.
 */
#include "support/special_files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tf::test {

bool make_fifo(const std::filesystem::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }

bool private_to_user(const std::filesystem::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return false;
    // Exact match: a 0644 file or a 0750 folder fails.
    return (st.st_mode & 0777) == (S_ISDIR(st.st_mode) ? 0700u : 0600u);
}

bool enter_gone_current_folder(const std::filesystem::path& scratch) {
    std::error_code ec;
    if (!std::filesystem::create_directory(scratch, ec)) return false;
    // On success the whole process is left inside the removed folder.
    return ::chdir(scratch.c_str()) == 0 && ::rmdir(scratch.c_str()) == 0;
}

bool give_to_another_user(const std::filesystem::path& p) {
    // Without root this returns false and leaves the owner alone.
    return ::geteuid() == 0 && ::chown(p.c_str(), 65534, 65534) == 0;
}

}  // namespace tf::test
