// The zip reader: the end record, the central directory and every member's data, read
// to its end or to a budget. Names come out as UTF-8 and no member gives more than it
// declares.
#include "archive/entry_paths.h"
#include "archive/zip_reader.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "platform/positional_file.h"
#include "util/utf8.h"

namespace tf::fuzz {

int zip_archive(const std::uint8_t* data, std::size_t size) {
    auto file = platform::PositionalFile::open(input_file("input.zip", as_text(data, size)));
    if (!file) return 0;
    auto zip = ZipArchive::open(std::move(*file));
    if (!zip) return 0;
    std::uint64_t budget = 64ull << 20;
    std::vector<char> buf(64 * 1024);
    for (std::size_t i = 0; i < zip->count(); ++i) {
        const ZipMember& m = zip->member(i);
        check(is_valid_utf8(m.name), "a member name is not UTF-8");
        if (auto names = resolve_zip_entry_path(m.name))
            for (const std::string& n : *names) check(!n.empty() && n != "." && n != "..", "an unsafe name resolved");
        auto reader = zip->open_member(i);
        if (!reader) continue;
        std::uint64_t got = 0;
        while (budget > 0) {
            auto n = reader->read(buf.data(), buf.size());
            if (!n || *n == 0) break;
            got += *n;
            check(got <= m.uncompressed_size, "a member gave more than it declares");
            budget -= std::min<std::uint64_t>(budget, *n);
        }
    }
    return 0;
}

}  // namespace tf::fuzz
