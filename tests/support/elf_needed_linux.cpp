/*
 * Finds the needed libraries through the section headers: the file header locates the section
 * table, the first dynamic section there links to its string table, and each needed entry is an
 * offset into those strings. Every read goes through one helper that throws when the file ends
 * early.
 */
#include "support/elf_needed.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace tf::test {
namespace {

std::string read_at(std::ifstream& in, std::uint64_t offset, std::uint64_t size, const std::filesystem::path& file) {
    std::string bytes(size, '\0');
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size)))
        throw std::runtime_error(file.string() + ": truncated ELF file");
    return bytes;
}

}  // namespace

std::vector<std::string> elf_needed_libraries(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error(file.string() + ": cannot open");
    const std::string head = read_at(in, 0, sizeof(Elf64_Ehdr), file);
    Elf64_Ehdr eh;
    // Copied into a struct because the bytes in a string carry no alignment promise for it.
    std::memcpy(&eh, head.data(), sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64)
        throw std::runtime_error(file.string() + ": not a 64-bit ELF file");
    const std::string table = read_at(in, eh.e_shoff, std::uint64_t{eh.e_shnum} * eh.e_shentsize, file);
    auto section = [&](std::size_t i) {
        Elf64_Shdr sh;
        std::memcpy(&sh, table.data() + i * eh.e_shentsize, sizeof sh);
        return sh;
    };
    for (std::size_t i = 0; i < eh.e_shnum; ++i) {
        const Elf64_Shdr dyn = section(i);
        if (dyn.sh_type != SHT_DYNAMIC) continue;
        // For a dynamic section, sh_link is the index of the section holding its names.
        const Elf64_Shdr str = section(dyn.sh_link);
        const std::string entries = read_at(in, dyn.sh_offset, dyn.sh_size, file);
        const std::string strings = read_at(in, str.sh_offset, str.sh_size, file);
        std::vector<std::string> needed;
        // DT_NULL ends the list even if the section has more room.
        for (std::size_t at = 0; at + sizeof(Elf64_Dyn) <= entries.size(); at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn d;
            std::memcpy(&d, entries.data() + at, sizeof d);
            if (d.d_tag == DT_NULL) break;
            // With strings "\0libm.so.6\0libc.so.6\0", value 11 yields "libc.so.6"; an offset past
            // the table is skipped.
            if (d.d_tag == DT_NEEDED && d.d_un.d_val < strings.size())
                needed.emplace_back(strings.c_str() + d.d_un.d_val);
        }
        // Empty when the file needs no library, unlike a file without a dynamic section, which
        // throws.
        return needed;
    }
    throw std::runtime_error(file.string() + ": no dynamic section");
}

}  // namespace tf::test
