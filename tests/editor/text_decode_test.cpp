#include "editor/text_decode.h"

#include <sys/stat.h>

#include <fstream>
#include <variant>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "util/lang.h"

namespace tf {
namespace {

// Only regular files are read: a FIFO is refused at once instead of waiting for a writer,
// and a folder or a device gets an error too.
TEST(DecodeTextFile, ReadsRegularFilesAndRefusesEverythingElse) {
    test::TempDir dir;
    { std::ofstream(dir / "note.txt", std::ios::binary) << "hello\n"; }
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

    const DecodeResult text = decode_text_file(dir / "note.txt");
    EXPECT_TRUE(std::holds_alternative<DecodedFile>(text));

    ui_language_flag = 1;
    for (const char* special : {"pipe", "/dev/null"}) {
        const std::filesystem::path p = std::string(special).starts_with("/") ? special : dir / special;
        const DecodeResult r = decode_text_file(p);
        const auto* err = std::get_if<DecodeReadError>(&r);
        ASSERT_NE(err, nullptr) << p;
        EXPECT_EQ(err->text, "not a regular file") << p;
    }
    const DecodeResult folder = decode_text_file(dir.path());
    EXPECT_TRUE(std::holds_alternative<DecodeReadError>(folder));
}

}  // namespace
}  // namespace tf
