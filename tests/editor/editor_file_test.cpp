// The editor's one way of writing a file, on names beyond ASCII, read back by its decoder.
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "editor/editor_file.h"
#include "editor/text_decode.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

TEST(EditorFile, ASaveOverANameBeyondAsciiReplacesItWholeAndLeavesNoTemporary) {
    test::TempDir dir;
    const fs::path folder = dir.path() / path_from_utf8("Notes \xC3\xA9t\xC3\xA9");             // "Notes été"
    const fs::path file = folder / path_from_utf8("\xE6\x97\xA5\xE8\xA8\x98 caf\xC3\xA9.txt");  // "日記 café.txt"
    // The old content is 41 bytes and the new one 23, so a write that failed to truncate would
    // leave a tail of old text and fail the comparison below.
    test::write_file(file, "old text that is longer than the new one\n");

    const std::string text = "na\xC3\xAFve \xE6\x9D\xB1\xE4\xBA\xAC\r\nline 2\r\n";
    ASSERT_TRUE(write_editor_file(file, text));
    EXPECT_EQ(test::read_file(file), text);

    // Decoding turns CRLF into LF, so the text in memory is two bytes shorter than the file, while
    // the size stays the 23 bytes on disk.
    const DecodeResult back = decode_text_file(file);
    const auto* decoded = std::get_if<DecodedFile>(&back);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->decoded.text, "na\xC3\xAFve \xE6\x9D\xB1\xE4\xBA\xAC\nline 2\n");
    EXPECT_EQ(decoded->decoded.line_ending, LineEnding::CrLf);
    EXPECT_EQ(decoded->size, text.size());

    // The folder must hold this one entry and nothing else, which catches a leftover temporary and
    // a mangled name alike. With a single entry, the unspecified order of directory_iterator does
    // not matter.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(path_utf8(e.path().filename()));
    EXPECT_EQ(names, std::vector<std::string>{"\xE6\x97\xA5\xE8\xA8\x98 caf\xC3\xA9.txt"});
}

}  // namespace
}  // namespace tf
