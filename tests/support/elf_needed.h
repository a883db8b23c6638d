#pragma once
// The libraries an ELF program or library names to be loaded with it (its DT_NEEDED
// entries), read from the file's dynamic section.
#include <filesystem>
#include <string>
#include <vector>

namespace tf::test {

// Throws std::runtime_error when the file is not a 64-bit ELF file or has no dynamic section.
std::vector<std::string> elf_needed_libraries(const std::filesystem::path& file);

}  // namespace tf::test
