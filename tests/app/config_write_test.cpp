// The text writer.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "app/config_read.h"
#include "app/config_write.h"
#include "config_rich.h"
#include "config_test_env.h"

namespace tf {
namespace {

using config_test::golden;

// Checks the text that config_to_json_text makes from an AppConfig in three ways: against golden
// files, by searching for exact fragments, and by reading it back with parse_config. Most tests
// start from app_config_default() and change a few fields. Those defaults depend on the user's
// folders, so a test that needs particular ones changes the folders first.
class ConfigWrite : public config_test::ConfigTest {};

TEST_F(ConfigWrite, DefaultEqualsGoldenFileByteForByte) {
    // The default paths come from the profile folder, so it is fixed to the one the golden file
    // was written with.
    change_user_folders([](platform::UserFoldersForTests& f) { f.profile = "/home/tester"; });
    const auto text = config_to_json_text(app_config_default());
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, golden("default.json"));
    // The text ends at the closing brace, with no newline after it.
    EXPECT_EQ(text->back(), '}');
    EXPECT_EQ(text->find('\r'), std::string::npos);
}

TEST_F(ConfigWrite, DefaultWithoutProfileFolderUsesDot) {
    no_user_folders();
    const AppConfig c = app_config_default();
    EXPECT_EQ(c.favorites, std::vector<std::string>{"."});
    EXPECT_EQ(c.left_path, ".");
    EXPECT_EQ(c.right_path, ".");
    EXPECT_EQ(c.sessions.size(), kSessionSlots);
}

TEST_F(ConfigWrite, RichRecordEqualsGoldenFile) {
    const auto text = config_to_json_text(config_test::rich_config());
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, golden("rich.json"));
}

// Gives the written form of one float. It relies on scale being the last member: the key with its
// quotes, colon and space takes 9 characters, and the final newline and brace take 2, so an ending
// of "scale": 1.25 gives 1.25.
std::string scale_line(float scale) {
    AppConfig c = app_config_default();
    c.scale = scale;
    const std::string text = *config_to_json_text(c);
    const auto at = text.find("\"scale\": ");
    return text.substr(at + 9, text.size() - 2 - (at + 9));  // up to the "\n}"
}

// The shortest digits are those of a float: 0.67f widened to double would need 0.6700000166893005.
// Whole numbers keep a .0, and JSON has no form for infinity or NaN, hence null.
TEST_F(ConfigWrite, FloatsAreShortestWithPointAndNonFiniteIsNull) {
    EXPECT_EQ(scale_line(0.67f), "0.67");
    EXPECT_EQ(scale_line(1.1f), "1.1");
    EXPECT_EQ(scale_line(1.25f), "1.25");
    EXPECT_EQ(scale_line(1.0f), "1.0");
    EXPECT_EQ(scale_line(0.0f), "0.0");
    EXPECT_EQ(scale_line(-0.0f), "-0.0");
    EXPECT_EQ(scale_line(-2.0f), "-2.0");
    EXPECT_EQ(scale_line(1440.0f), "1440.0");
    EXPECT_EQ(scale_line(std::numeric_limits<float>::infinity()), "null");
    EXPECT_EQ(scale_line(-std::numeric_limits<float>::infinity()), "null");
    EXPECT_EQ(scale_line(std::numeric_limits<float>::quiet_NaN()), "null");
}

TEST_F(ConfigWrite, EveryFiniteFloatFormReadsBackAsTheSameFloat) {
    // The list takes in both ends of the positive float range and values that may be written with
    // an exponent. 16777217 is 2^24 + 1, which a float cannot hold, so v is already 16777216
    // before it is written.
    const float values[] = {0.1f,
                            1e-5f,
                            3e38f,
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::denorm_min(),
                            123456789.0f,
                            1e16f,
                            16777217.0f,
                            0.3333333f};
    for (float v : values) {
        AppConfig c = app_config_default();
        c.scale = v;
        c.font_size = -v;
        auto back = parse_config(*config_to_json_text(c));
        ASSERT_TRUE(back.has_value()) << v << ": " << back.error().text;
        EXPECT_EQ(back->scale, v);
        EXPECT_EQ(back->font_size, -v);
    }
}

TEST_F(ConfigWrite, StringEscapesAreExactlyThoseOfJson) {
    AppConfig c = app_config_default();
    // The space after \x1f matters in this literal: without it the d and e of del would be read as
    // more hex digits.
    c.favorites = {std::string("q\" b\\ t\t n\n r\r f\f b\b x\x01 y\x1f del\x7f s/ \xc3\xa9 \xf0\x9f\x98\x80")};
    const std::string text = *config_to_json_text(c);
    // The literal is split because a raw string would not turn \x7f into a byte. DEL, the slash
    // and non-ASCII text must come out unescaped.
    EXPECT_NE(text.find(R"("q\" b\\ t\t n\n r\r f\f b\b x\u0001 y\u001f del)"
                        "\x7f"
                        R"( s/ )"
                        "\xc3\xa9 \xf0\x9f\x98\x80\""),
              std::string::npos)
        << text;
}

TEST_F(ConfigWrite, EmptyAndOneEntryFavorites) {
    AppConfig c = app_config_default();
    c.favorites.clear();
    EXPECT_NE(config_to_json_text(c)->find("\n  \"favorites\": [],\n"), std::string::npos);
    c.favorites = {"/a"};
    EXPECT_NE(config_to_json_text(c)->find("\n  \"favorites\": [\n    \"/a\"\n  ],\n"), std::string::npos);
}

TEST_F(ConfigWrite, InvalidUtf8AnywhereGivesNoText) {
    const std::string bad = "/home/\xff";
    // Each check starts from a fresh rich record, so one bad string alone must be enough to refuse
    // the text. The rich record also has the remote favorite, the session in slot 4 and its second
    // left tab that the changes below index.
    auto check = [&](auto change) {
        AppConfig c = config_test::rich_config();
        change(c);
        EXPECT_FALSE(config_to_json_text(c).has_value());
    };
    check([&](AppConfig& c) { c.left_path = bad; });
    check([&](AppConfig& c) { c.right_path = bad; });
    check([&](AppConfig& c) { c.favorites.push_back(bad); });
    check([&](AppConfig& c) { c.remote_favorites[0].label = bad; });
    check([&](AppConfig& c) { c.remote_favorites[0].password_protected = bad; });
    check([&](AppConfig& c) { c.sessions[4]->left.tabs[1].path = bad; });
    check([&](AppConfig& c) { c.sessions[4]->name = "\xed\xa0\x80"; });  // a surrogate
}

TEST_F(ConfigWrite, EmptyTabListInASession) {
    AppConfig c = app_config_default();
    TabSession s;
    s.name = "x";
    s.saved_at = "01/01/2024 00:00";
    c.sessions[0] = s;
    const std::string text = *config_to_json_text(c);
    EXPECT_NE(text.find("\n      \"left\": {\n        \"tabs\": [],\n        \"active\": 0\n      },\n"),
              std::string::npos)
        << text;
    auto back = parse_config(text);
    ASSERT_TRUE(back.has_value());
    // The empty tab list must survive reading, with no tab added.
    EXPECT_EQ(*back, c);
}

}  // namespace
}  // namespace tf
