// The 7z reader (on libarchive): the headers, then one walk over every entry's data, read
// to its end or to a budget.
#include <algorithm>

#include "archive/sevenz_reader.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "util/utf8.h"

namespace tf::fuzz {

int sevenz_archive(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path path = input_file("input.7z", as_text(data, size));
    if (auto entries = read_7z_entries(path))
        for (const SevenZipEntry& e : *entries) check(is_valid_utf8(e.name), "an entry name is not UTF-8");
    auto archive = SevenZipArchive::open(path);
    if (!archive) return 0;
    std::uint64_t budget = 64ull << 20;
    std::vector<char> buf(64 * 1024);
    auto walked = archive->walk([&](const SevenZipEntry&, SevenZipDataReader& reader) -> Result<WalkStep> {
        while (budget > 0) {
            auto n = reader.read(buf.data(), buf.size());
            if (!n) return std::unexpected(n.error());
            if (*n == 0) break;
            budget -= std::min<std::uint64_t>(budget, *n);
        }
        return budget > 0 ? WalkStep::Continue : WalkStep::Stop;
    });
    (void)walked;  // an archive that cannot be decoded ends the walk with its error: nothing to check
    return 0;
}

}  // namespace tf::fuzz
