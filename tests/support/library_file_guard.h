#pragma once
// Makes a library opened at run time come from another file for the life of the guard
// (a file that does not exist, to see what the program does without the library), then
// goes back to the library's own file.
#include <string>

#include "platform/shared_library.h"

namespace tf::test {

class LibraryFileGuard {
public:
    LibraryFileGuard(platform::LazyLibrary& library, const std::string& file_name) : library_(library) {
        library_.use_file_name(file_name);
    }
    ~LibraryFileGuard() { library_.use_file_name(""); }
    LibraryFileGuard(const LibraryFileGuard&) = delete;
    LibraryFileGuard& operator=(const LibraryFileGuard&) = delete;

private:
    platform::LazyLibrary& library_;
};

}  // namespace tf::test
