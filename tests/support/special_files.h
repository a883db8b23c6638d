#pragma once
// What a test makes or checks of the file system beyond names and bytes, each system's way
// (support/linux/special_files.cpp, support/win32/).
#include <filesystem>

namespace tf::test {

// A FIFO at `p` (mode 0600); false where the system made none. A Windows folder never holds
// one (its named pipes live in a file system of their own), so the Windows form is always
// false and the cases that need a FIFO are the Linux suite's.
[[nodiscard]] bool make_fifo(const std::filesystem::path& p);

// True when the folder or file `p` is this user's alone: on Linux owned by this user with
// mode 0700 (a folder) or 0600 (a file); on Windows an access list that gives access to this
// user only, and for a folder inherits nothing from the folder above.
[[nodiscard]] bool private_to_user(const std::filesystem::path& p);

// Makes the process's current folder one that is gone, made at `scratch` (where nothing is
// yet). On Linux the folder is entered and removed. A Windows process's current folder
// cannot be removed, but its path can lead nowhere, as when the drive it is on goes: the
// folder is entered through a drive letter of its own (DefineDosDeviceW), which is then
// taken away. False where that could not be done.
[[nodiscard]] bool enter_gone_current_folder(const std::filesystem::path& scratch);

// Gives `p` to another user (the nobody account); false where this process may not (not
// root, or Windows, where an owner is given with the restore privilege only).
[[nodiscard]] bool give_to_another_user(const std::filesystem::path& p);

}  // namespace tf::test
