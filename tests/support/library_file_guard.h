#pragma once
// Makes a library opened at run time come from another file for the life of the guard
// (a file that does not exist, to see what the program does without the library), then
// goes back to the library's own file.
#include <string>

namespace tf::test {

class LibraryFileGuard {
public:
    using Use = void (*)(const std::string&);
    LibraryFileGuard(Use use, const std::string& file_name) : use_(use) { use_(file_name); }
    ~LibraryFileGuard() { use_(""); }
    LibraryFileGuard(const LibraryFileGuard&) = delete;
    LibraryFileGuard& operator=(const LibraryFileGuard&) = delete;

private:
    Use use_;
};

}  // namespace tf::test
