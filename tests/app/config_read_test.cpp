// The strict reader, the whole-file default, load_config and the session slots fixed at start-up.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/config_paths.h"
#include "app/config_read.h"
#include "app/config_write.h"
#include "config_rich.h"
#include "config_test_env.h"

namespace tf {
namespace {

// A table of JSON texts is run through parse_config(), each with whether it must be accepted and,
// where values matter, a check on the resulting record. cases() builds the table, the
// instantiation turns its rows into named tests, and Outcome judges them under a fixed profile
// folder. The ConfigRead tests cover what depends on folders, files or the writer: defaults, error
// wording, byte-exact round trips and load_config(). Reading keeps values unclamped and the
// session list at its own length; force_session_slots() is a separate step that makes it nine.
struct Case {
    std::string name;
    std::string text;
    bool ok;
    std::function<void(const AppConfig&)> check = {};
};

// GoogleTest finds this by argument-dependent lookup. Without it a failing row would be shown as a
// dump of the struct's bytes instead of its name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A file of `theme` plus the members given (a JSON text without braces).
std::string with(const std::string& members) { return "{\"theme\":\"Dark\"," + members + "}"; }

const char* kTab = R"({"path":"/t","sort_column":"Name","sort_order":"Asc","pinned":true})";
// inner is one favourite, keyed or positional. The required theme is already in place, so the
// favourite alone decides whether the text is accepted.
std::string remote(const std::string& inner) { return with("\"remote_favorites\":[" + inner + "]"); }
// Puts the tab in the left pane of an otherwise complete session, so that a refusal can come only
// from the tab. Checks find it again at sessions.at(0)->left.tabs.at(0).
std::string tab_in_session(const std::string& tab) {
    return with(
        R"("sessions":[{"name":"s","left":{"tabs":[)" + tab +
        R"(],"active":0},"right":{"tabs":[],"active":0},"active_side":"Left","view_mode":"List","saved_at":"x"}])");
}
// Nests n arrays under an unknown key: deep(2) gives "u":[[]]. The text is well formed for every n
// from 1 up, so only a depth limit can refuse it, even though the value is skipped. The rows place
// that limit between 100 and 2000 without fixing it.
std::string deep(int n) { return with("\"u\":" + std::string(n, '[') + std::string(n, ']')); }

// Each row's name becomes part of a test name, so it must be unique and use only letters, digits
// and underscores, as in ActiveSession1_5. A refused row needs no check, since there is no record
// to look at. Where a rule has an edge, rows stand on both sides of it: port 65535 is read and
// 70000 refused, 18446744073709551615 is read and one more refused.
std::vector<Case> cases() {
    // Holds the six required members and neither of the optional ones, insecure_http and
    // password_protected.
    const std::string full_fav =
        R"({"label":"L","protocol":"Ftp","host":"h","port":21,"username":"u","root_path":"/"})";
    std::vector<Case> v = {
        // byte-order mark and whitespace
        {"ByteOrderMark", "\xEF\xBB\xBF{\"theme\":\"Dark\"}", false},
        {"LeadingWhitespace", " \t\r\n{\"theme\":\"Dark\"}", true},
        {"TrailingWhitespace", "{\"theme\":\"Dark\"} \t\r\n\n", true},
        {"TrailingText", "{\"theme\":\"Dark\"} x", false},
        {"TrailingSecondValue", "{\"theme\":\"Dark\"}{}", false},
        {"TrailingNul", std::string("{\"theme\":\"Dark\"}\0", 17), false},
        {"NulBeforeMoreMembers", std::string("{\"theme\":\"Dark\"\0,\"x\":1}", 23), false},
        {"FormFeedIsNotWhitespace", "{\"theme\":\"Dark\"}\f", false},
        {"NoBreakSpaceIsNotWhitespace", "\xC2\xA0{\"theme\":\"Dark\"}", false},
        {"EmptyText", "", false},
        {"OnlyWhitespace", "  \n ", false},
        {"EmptyObject", "{}", false},
        {"TopLevelString", "\"Dark\"", false},
        {"TopLevelNull", "null", false},
        {"NotUtf8", "{\"theme\":\"Dark\",\"left_path\":\"/\xff\"}", false},
        {"Comment", "{\"theme\":\"Dark\" /* c */}", false},
        {"TrailingComma", "{\"theme\":\"Dark\",}", false},
        {"SingleQuotes", "{'theme':'Dark'}", false},
        // repeated keys
        {"DuplicateKey", "{\"theme\":\"Dark\",\"theme\":\"Dark\"}", false},
        {"DuplicateKeyOtherValue", with("\"lang\":\"Fr\",\"lang\":\"En\""), false},
        {"DuplicateKeyNested",
         remote(R"({"label":"L","protocol":"Ftp","host":"h","port":21,"port":21,"username":"u","root_path":"/"})"),
         false},
        {"DuplicateKeyEscaped", "{\"theme\":\"Dark\",\"\\u0074heme\":\"Dark\"}", false},
        {"EscapedKey", "{\"\\u0074heme\":\"Light\"}", true,
         [](const AppConfig& c) { EXPECT_EQ(c.theme, Theme::Light); }},
        // enumerations
        {"EnumString", "{\"theme\":\"Light\"}", true, [](const AppConfig& c) { EXPECT_EQ(c.theme, Theme::Light); }},
        {"EnumObject", "{\"theme\":{\"Light\":null}}", true,
         [](const AppConfig& c) { EXPECT_EQ(c.theme, Theme::Light); }},
        {"EnumObjectSpaced", "{\"theme\": { \"Light\" : null } }", true,
         [](const AppConfig& c) { EXPECT_EQ(c.theme, Theme::Light); }},
        {"EnumLowerCase", "{\"theme\":\"dark\"}", false},
        {"EnumUnknown", "{\"theme\":\"Blue\"}", false},
        {"EnumObjectNonNull", "{\"theme\":{\"Light\":1}}", false},
        {"EnumObjectTwoKeys", "{\"theme\":{\"Light\":null,\"Dark\":null}}", false},
        {"EnumObjectSameKeyTwice", "{\"theme\":{\"Light\":null,\"Light\":null}}", false},
        {"EnumObjectEmpty", "{\"theme\":{}}", false},
        {"EnumObjectUnknownKey", "{\"theme\":{\"Blue\":null}}", false},
        {"EnumArray", "{\"theme\":[\"Light\"]}", false},
        {"EnumNumber", "{\"theme\":1}", false},
        {"EnumNull", "{\"theme\":null}", false},
        {"EnumsOfEveryKind", with(R"("view_mode":{"LargeIcons":null},"lang":"En")"), true,
         [](const AppConfig& c) {
             // An enumeration may be written as a plain string or as an object with that one key
             // and a null value. This row mixes both spellings and shows that they are not special
             // to theme.
             EXPECT_EQ(c.view_mode, ViewMode::LargeIcons);
             EXPECT_EQ(c.lang, Lang::En);
         }},
        // array forms
        {"TopLevelArrayTheme", "[\"Dark\"]", true,
         [](const AppConfig& c) { EXPECT_EQ(c, *parse_config("{\"theme\":\"Dark\"}")); }},
        {"TopLevelArrayEmpty", "[]", false},
        {"TopLevelArrayFull",
         R"(["Light",["/f"],"/l","/r",true,[800,600],12.5,[],"Icons",true,[null],3,"En",true,0.5])", true,
         [](const AppConfig& c) {
             // In the array form, position stands for the key: theme, favorites, left_path,
             // right_path, show_hidden, window_size, font_size, remote_favorites, view_mode,
             // verify_after_copy, sessions, active_session, lang, hide_about_on_startup, scale.
             // These fifteen are the longest array accepted, and the next row adds a sixteenth and
             // is refused. An array may stop early, as ["Dark"] does, when the rest have defaults.
             // Reordering the members or adding one changes what this text means.
             EXPECT_EQ(c.theme, Theme::Light);
             EXPECT_EQ(c.favorites, std::vector<std::string>{"/f"});
             EXPECT_EQ(c.left_path, "/l");
             EXPECT_EQ(c.right_path, "/r");
             EXPECT_TRUE(c.show_hidden);
             // Exact comparison works for the floats in this row because 800, 600, 12.5 and 0.5
             // all have exact binary forms.
             EXPECT_EQ(c.window_size[0], 800.0f);
             EXPECT_EQ(c.window_size[1], 600.0f);
             EXPECT_EQ(c.font_size, 12.5f);
             EXPECT_EQ(c.view_mode, ViewMode::Icons);
             EXPECT_TRUE(c.verify_after_copy);
             // The single null is kept as one empty slot.
             EXPECT_EQ(c.sessions.size(), 1u);
             // Index 3 points past the one slot that was read, and the reader keeps it: it does
             // not check the index against the list.
             EXPECT_EQ(c.active_session, 3u);
             EXPECT_EQ(c.lang, Lang::En);
             EXPECT_TRUE(c.hide_about_on_startup);
             EXPECT_EQ(c.scale, 0.5f);
         }},
        {"TopLevelArraySixteen",
         R"(["Light",["/f"],"/l","/r",true,[800,600],12.5,[],"Icons",true,[null],3,"En",true,0.5,1])", false},
        {"TopLevelArrayNullTheme", "[null]", false},
        {"NestedArrayTabThree", tab_in_session(R"(["/t","Size","Desc"])"), true,
         [](const AppConfig& c) {
             // A tab array may leave out only its last element, pinned, which then reads as false.
             // With two elements sort_order is missing, and a fifth has no member to go to; both
             // are refused.
             const TabSnapshot& t = c.sessions.at(0)->left.tabs.at(0);
             EXPECT_EQ(t, (TabSnapshot{"/t", SortColumn::Size, SortOrder::Desc, false}));
         }},
        {"NestedArrayTabFour", tab_in_session(R"(["/t","Size","Desc",true])"), true,
         [](const AppConfig& c) { EXPECT_TRUE(c.sessions.at(0)->left.tabs.at(0).pinned); }},
        {"NestedArrayTabTwo", tab_in_session(R"(["/t","Size"])"), false},
        {"NestedArrayTabFive", tab_in_session(R"(["/t","Size","Desc",true,1])"), false},
        {"NestedArrayWholeSession", with(R"("sessions":[["s",[[["/a","Name","Asc"]],0],[[],0],"Right","Icons","d"]])"),
         true,
         [](const AppConfig& c) {
             // Arrays may stand for objects at every level here. A session is name, left pane,
             // right pane, active side, view mode and saved_at, and a pane is its tabs followed by
             // the active index. So [[["/a","Name","Asc"]],0] is a pane with one tab, and [[],0]
             // is an empty one. Leaving out saved_at, or a pane's index, refuses the whole file,
             // as the next two rows show.
             const TabSession& s = *c.sessions.at(0);
             EXPECT_EQ(s.name, "s");
             EXPECT_EQ(s.left.tabs.size(), 1u);
             EXPECT_EQ(s.active_side, PaneSide::Right);
             EXPECT_EQ(s.view_mode, ViewMode::Icons);
             EXPECT_EQ(s.saved_at, "d");
         }},
        {"NestedArraySessionFive", with(R"("sessions":[["s",[[],0],[[],0],"Right","Icons"]])"), false},
        {"NestedArrayPaneOne", with(R"("sessions":[["s",[[]],[[],0],"Right","Icons","d"]])"), false},
        {"NestedArrayRemoteSix", remote(R"(["L","Sftp","h",22,"u","/"])"), true,
         [](const AppConfig& c) {
             // The order is label, protocol, host, port, username, root_path, then the optional
             // insecure_http and password_protected. Six elements leave both at their defaults,
             // false and empty; five lack root_path and are refused.
             const RemoteFavorite& r = c.remote_favorites.at(0);
             EXPECT_EQ(r.protocol, RemoteProtocol::Sftp);
             EXPECT_EQ(r.port, 22);
             EXPECT_FALSE(r.insecure_http);
             EXPECT_FALSE(r.password_protected.has_value());
         }},
        {"NestedArrayRemoteEight", remote(R"(["L","WebDav","h",80,"u","/",true,"cHc="])"), true,
         [](const AppConfig& c) {
             // All eight positions are filled here, and a ninth is refused.
             const RemoteFavorite& r = c.remote_favorites.at(0);
             EXPECT_TRUE(r.insecure_http);
             // The stored text comes back unchanged. An empty optional never equals a string, so
             // this line also proves that the value is present.
             EXPECT_EQ(r.password_protected, "cHc=");
         }},
        {"NestedArrayRemoteFive", remote(R"(["L","Sftp","h",22,"u"])"), false},
        {"NestedArrayRemoteNine", remote(R"(["L","Sftp","h",22,"u","/",true,null,1])"), false},
        // unsigned integers
        {"Port70000", remote(R"(["L","Ftp","h",70000,"u","/"])"), false},
        {"Port65535", remote(R"(["L","Ftp","h",65535,"u","/"])"), true,
         [](const AppConfig& c) { EXPECT_EQ(c.remote_favorites.at(0).port, 65535); }},
        {"PortNegative", remote(R"(["L","Ftp","h",-1,"u","/"])"), false},
        {"PortFraction", remote(R"(["L","Ftp","h",21.0,"u","/"])"), false},
        {"PortExponent", remote(R"(["L","Ftp","h",2e1,"u","/"])"), false},
        {"PortString", remote(R"(["L","Ftp","h","21","u","/"])"), false},
        {"PortNull", remote(R"(["L","Ftp","h",null,"u","/"])"), false},
        {"ActiveSession1_5", with("\"active_session\":1.5"), false},
        {"ActiveSessionMinus1", with("\"active_session\":-1"), false},
        {"ActiveSessionMinus0", with("\"active_session\":-0"), false},
        {"ActiveSession42", with("\"active_session\":42"), true,
         [](const AppConfig& c) { EXPECT_EQ(c.active_session, 42u); }},
        {"ActiveSessionNull", with("\"active_session\":null"), true,
         [](const AppConfig& c) { EXPECT_FALSE(c.active_session.has_value()); }},
        {"ActiveSessionMaxU64", with("\"active_session\":18446744073709551615"), true,
         [](const AppConfig& c) { EXPECT_EQ(c.active_session, 18446744073709551615ull); }},
        {"ActiveSessionAboveU64", with("\"active_session\":18446744073709551616"), false},
        {"LeadingZero", with("\"active_session\":01"), false},
        // unknown keys
        {"UnknownKeys", with(R"("x":[1,{"a":null,"a":[true,"s"]}],"y":{"b":-1.5e3})"), true},
        {"UnknownKeyRepeated", with(R"("x":[],"x":{},"x":"again")"), true},
        {"UnknownKeyMalformedValue", with(R"("x":[1,])"), false},
        {"UnknownKeyBadLiteral", with(R"("x":nul)"), false},
        {"UnknownKeyInNested",
         remote(
             R"({"label":"L","extra":{"z":[1]},"protocol":"Ftp","host":"h","port":21,"username":"u","root_path":"/"})"),
         true},
        {"UnknownDeepButBounded", deep(100), true},
        {"UnknownTooDeep", deep(2000), false},
        // floats
        {"FontSizeInteger", with("\"font_size\":15"), true, [](const AppConfig& c) { EXPECT_EQ(c.font_size, 15.0f); }},
        {"FontSizeNull", with("\"font_size\":null"), false},
        {"FontSizeOverflow", with("\"font_size\":1e39"), false},
        {"FontSizeBeyondDouble", with("\"font_size\":1e400"), false},
        {"FontSizeNegativeOverflow", with("\"font_size\":-1e39"), false},
        {"FontSizeHugeInteger", with("\"font_size\":" + std::string(40, '9')), false},
        {"FontSizeNotClamped", with("\"font_size\":0.25"), true,
         [](const AppConfig& c) { EXPECT_EQ(c.font_size, 0.25f); }},
        {"FloatMaxReads", with("\"scale\":3.4028235e38"), true,
         [](const AppConfig& c) { EXPECT_EQ(c.scale, std::numeric_limits<float>::max()); }},
        {"FloatUnderflowIsZero", with("\"scale\":1e-60"), true, [](const AppConfig& c) { EXPECT_EQ(c.scale, 0.0f); }},
        {"FloatUnderflowLongFraction", with("\"scale\":0." + std::string(400, '0') + "1"), true,
         [](const AppConfig& c) { EXPECT_EQ(c.scale, 0.0f); }},
        {"ScaleNearest", with("\"scale\":0.67"), true, [](const AppConfig& c) { EXPECT_EQ(c.scale, 0.67f); }},
        {"ScaleNull", with("\"scale\":null"), false},
        {"ScaleString", with("\"scale\":\"1\""), false},
        {"WindowSizeOverflow", with("\"window_size\":[1e39,880]"), false},
        {"WindowSizeNotClamped", with("\"window_size\":[10,20000]"), true,
         [](const AppConfig& c) {
             // Both numbers come back as written. Code that uses the record cannot take the window
             // size to lie in a sensible range merely because the file was accepted; only values
             // too large for a float are refused.
             EXPECT_EQ(c.window_size[0], 10.0f);
             EXPECT_EQ(c.window_size[1], 20000.0f);
         }},
        {"WindowSizeOne", with("\"window_size\":[1440]"), false},
        {"WindowSizeThree", with("\"window_size\":[1,2,3]"), false},
        {"WindowSizeNull", with("\"window_size\":null"), false},
        {"WindowSizeObject", with("\"window_size\":{\"w\":1,\"h\":2}"), false},
        // null only where allowed
        {"NullTheme", "{\"theme\":null}", false},
        {"NullFavorites", with("\"favorites\":null"), false},
        {"NullFavoriteEntry", with("\"favorites\":[null]"), false},
        {"NullLeftPath", with("\"left_path\":null"), false},
        {"NullShowHidden", with("\"show_hidden\":null"), false},
        {"NullPinned", tab_in_session(R"({"path":"/t","sort_column":"Name","sort_order":"Asc","pinned":null})"), false},
        {"NullPassword",
         remote(
             R"({"label":"L","protocol":"Ftp","host":"h","port":21,"username":"u","root_path":"/","password_protected":null})"),
         true},
        {"NullSessions", with("\"sessions\":null"), false},
        {"BoolAsNumber", with("\"show_hidden\":1"), false},
        {"BoolAsString", with("\"show_hidden\":\"true\""), false},
        // missing keys
        {"TabWithoutPinned", tab_in_session(R"({"path":"/t","sort_column":"Name","sort_order":"Asc"})"), true,
         [](const AppConfig& c) { EXPECT_FALSE(c.sessions.at(0)->left.tabs.at(0).pinned); }},
        {"TabWithoutSortOrder", tab_in_session(R"({"path":"/t","sort_column":"Name","pinned":true})"), false},
        {"TabPinnedOnly", tab_in_session(kTab), true},
        {"RemoteWithoutUsername", remote(R"({"label":"L","protocol":"Ftp","host":"h","port":21,"root_path":"/"})"),
         false},
        {"RemoteWithoutOptional", remote(full_fav), true,
         [](const AppConfig& c) {
             // Missing keys give the same defaults as the six-element array. A missing username,
             // by contrast, refuses the file in the row before.
             EXPECT_FALSE(c.remote_favorites.at(0).insecure_http);
             EXPECT_FALSE(c.remote_favorites.at(0).password_protected.has_value());
         }},
        {"SessionWithoutSavedAt",
         with(
             R"("sessions":[{"name":"s","left":{"tabs":[],"active":0},"right":{"tabs":[],"active":0},"active_side":"Left","view_mode":"List"}])"),
         false},
        {"PaneWithoutActive",
         with(
             R"("sessions":[{"name":"s","left":{"tabs":[]},"right":{"tabs":[],"active":0},"active_side":"Left","view_mode":"List","saved_at":"x"}])"),
         false},
        {"SessionsNullThenOne", with(R"("sessions":[null,["s",[[],0],[[],0],"Left","List","d"]])"), true,
         [](const AppConfig& c) {
             // A null entry keeps its place, so the real session stays at index 1. The size must
             // hold before the vector is indexed below, hence ASSERT and not EXPECT.
             ASSERT_EQ(c.sessions.size(), 2u);  // not padded by the reader
             EXPECT_FALSE(c.sessions[0].has_value());
             EXPECT_TRUE(c.sessions[1].has_value());
         }},
        // strings
        {"StringEscapes", with(R"("left_path":"a\"b\\c\/d\b\f\n\r\t\u00e9\ud83d\ude00")"), true,
         [](const AppConfig& c) { EXPECT_EQ(c.left_path, "a\"b\\c/d\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80"); }},
        {"StringLoneHighSurrogate", with(R"("left_path":"\ud83d")"), false},
        {"StringLoneLowSurrogate", with(R"("left_path":"\ude00")"), false},
        {"StringRawControl", with("\"left_path\":\"a\tb\""), false},
        {"StringBadEscape", with(R"("left_path":"\x")"), false},
        {"StringUnterminated", "{\"theme\":\"Dark", false},
    };
    return v;
}

// The rows parse text and touch no file, so they do without the folder tree of ConfigTest. They
// need only a profile folder, which missing left_path and right_path fall back to.
class ConfigReadCase : public ::testing::TestWithParam<Case> {
protected:
    // The profile the defaults name, on either system; the system's folders back after.
    void SetUp() override { platform::set_user_folders_for_tests({.profile = "/home/tester"}); }
    // The setting is not part of the fixture object and would outlive it, so tests that run later
    // would otherwise see /home/tester.
    void TearDown() override { platform::set_user_folders_for_tests({}); }
};

// Gives a row one of two verdicts: refused with a non-empty error text, or accepted and then
// passed to the row's own check.
TEST_P(ConfigReadCase, Outcome) {
    const Case& c = GetParam();
    const auto r = parse_config(c.text);
    if (!c.ok) {
        EXPECT_FALSE(r.has_value()) << "accepted: " << c.text;
        // EXPECT_FALSE does not end the test, so a wrongly accepted row still gets here. The guard
        // keeps error() from being read when there is none.
        if (!r) {
            EXPECT_FALSE(r.error().text.empty());
            // With TF_SHOW_ERRORS set, the wording of each refusal can be read through in one run.
            // The outcome of the test does not depend on it.
            if (std::getenv("TF_SHOW_ERRORS")) std::printf("%s: %s\n", c.name.c_str(), r.error().text.c_str());
        }
        return;
    }
    // The record is dereferenced below, so a refusal must stop the test here. The streamed message
    // is evaluated only on failure, so error() is not called for an accepted text.
    ASSERT_TRUE(r.has_value()) << r.error().text << "\nin: " << c.text;
    // Many rows only need to be accepted and leave check empty; calling an empty std::function
    // would throw.
    if (c.check) c.check(*r);
}

// The name generator gives tests such as Table/ConfigReadCase.Outcome/DuplicateKey, which can be
// picked out with a filter; without it the rows would be numbered and shift when one is inserted.
// The table is built before any SetUp runs, so a row's text cannot use values from the fixture.
INSTANTIATE_TEST_SUITE_P(Table, ConfigReadCase, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

// Unlike the table's fixture, this one brings the folder tree under root_, which the default paths
// and the load_config() tests need.
class ConfigRead : public config_test::ConfigTest {};

TEST_F(ConfigRead, ThemeOnlyGivesPerKeyDefaults) {
    const auto r = parse_config("{\"theme\":\"Light\"}");
    ASSERT_TRUE(r.has_value());
    // A default-built record already holds the defaults of the single keys. Only theme, which the
    // file must give, and the two paths, which depend on the profile folder, have to be filled in.
    AppConfig expected;
    expected.theme = Theme::Light;
    expected.left_path = expected.right_path = (root_ / "home").string();
    EXPECT_EQ(*r, expected);
    // A missing favorites key gives an empty list, whereas app_config_default(), used when no file
    // can be read, lists the home folder. The two sets of defaults differ and must not be merged.
    EXPECT_TRUE(r->favorites.empty());
    EXPECT_TRUE(r->sessions.empty());
}

// The two paths fall back separately: the given right_path is kept while left_path becomes ".".
TEST_F(ConfigRead, MissingPathsWithoutProfileFolderAreDot) {
    no_user_folders();
    const auto r = parse_config("{\"theme\":\"Dark\",\"right_path\":\"/r\"}");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->left_path, ".");
    EXPECT_EQ(r->right_path, "/r");
}

// Only a fragment of each message is fixed, so the words around it may change. The number 1e39
// fits a double but exceeds the largest float, about 3.4e38; it must be reported and not turned
// into infinity.
TEST_F(ConfigRead, ErrorTextSaysWhatFailed) {
    auto r = parse_config("{\"theme\":\"Dark\",\"theme\":\"Dark\"}");
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().text.find("repeated key \"theme\""), std::string::npos) << r.error().text;
    r = parse_config("{\"theme\":\"Dark\",\"font_size\":1e39}");
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().text.find("32-bit float"), std::string::npos) << r.error().text;
}

TEST_F(ConfigRead, ForceSessionSlotsCutsTwelveToNine) {
    AppConfig c;
    for (int i = 0; i < 12; ++i) {
        TabSession s;
        s.name = std::to_string(i);
        // Odd slots hold a session named after its index and even slots are empty. A cut at the
        // wrong end would therefore show: slot 0 would hold session 3 instead of nothing.
        c.sessions.emplace_back(i % 2 ? std::optional<TabSession>(s) : std::nullopt);
    }
    // Copied before the call, because force_session_slots() changes the record in place. Slots 0
    // to 8 must survive and 9 to 11 go.
    const auto first_nine = std::vector(c.sessions.begin(), c.sessions.begin() + 9);
    force_session_slots(c);
    EXPECT_EQ(c.sessions, first_nine);
}

// The counterpart of the cut: empty slots are added at the end only, so the session read at index
// 1 stays there and slots 2 to 8 are empty.
TEST_F(ConfigRead, ForceSessionSlotsPadsThreeToNine) {
    const auto r = parse_config(with(R"("sessions":[null,["s",[[],0],[[],0],"Left","List","d"],null])"));
    ASSERT_TRUE(r.has_value());
    AppConfig c = *r;
    // Shows that the three entries reach force_session_slots() unpadded, so the nine found
    // afterwards are its work.
    ASSERT_EQ(c.sessions.size(), 3u);
    force_session_slots(c);
    ASSERT_EQ(c.sessions.size(), 9u);
    EXPECT_FALSE(c.sessions[0].has_value());
    EXPECT_EQ(c.sessions[1]->name, "s");
    for (std::size_t i = 2; i < 9; ++i) EXPECT_FALSE(c.sessions[i].has_value()) << i;
}

// ---- round trips: files as the program writes them read back and write byte-exact ----

TEST_F(ConfigRead, DefaultGoldenRoundTripsByteExact) {
    const std::string text = config_test::golden("default.json");
    const auto r = parse_config(text);
    ASSERT_TRUE(r.has_value()) << r.error().text;
    // The stored text names /home/tester, while the fixture's home lies under root_. The folder is
    // switched after parsing, which shows that the paths came from the text; app_config_default()
    // then builds the same ones.
    change_user_folders([](platform::UserFoldersForTests& f) { f.profile = "/home/tester"; });
    EXPECT_EQ(*r, app_config_default());
    // The writer's result is compared without being dereferenced, so a write that yields no text
    // counts as a mismatch.
    EXPECT_EQ(config_to_json_text(*r), text);
}

TEST_F(ConfigRead, RichGoldenRoundTripsByteExact) {
    const std::string text = config_test::golden("rich.json");
    const auto r = parse_config(text);
    ASSERT_TRUE(r.has_value()) << r.error().text;
    // Reading is checked against the record built in code, and writing against the stored text. A
    // change to rich_config() or to rich.json therefore needs the matching change in the other.
    EXPECT_EQ(*r, config_test::rich_config());
    EXPECT_EQ(config_to_json_text(*r), text);
}

// Exact float equality is the point here. Values such as 0.67 and 1.1 have no exact binary form,
// so the writer must give enough digits for the reader to land on the same float again.
TEST_F(ConfigRead, GeneratedRecordsRoundTrip) {
    AppConfig c = config_test::rich_config();
    const float scales[] = {0.5f, 0.67f, 1.1f, 1.25f, 2.0f, 0.9f, 1.7f};
    for (float s : scales) {
        c.scale = s;
        // Adding 9 gives font sizes near 9.67 or 10.1, floats with other rounding than the scales
        // themselves, so each pass tests two different values.
        c.font_size = 9.0f + s;
        const std::string text = *config_to_json_text(c);
        const auto r = parse_config(text);
        ASSERT_TRUE(r.has_value()) << r.error().text;
        EXPECT_EQ(*r, c);
        // Writing the reread record gives the same text, so loading and saving without a change
        // does not alter the file.
        EXPECT_EQ(config_to_json_text(*r), text);
    }
}

// ---- load_config ----

TEST_F(ConfigRead, LoadWithoutFileGivesDefaultAndCreatesOnlyTheFolder) {
    const ConfigLoad load = load_config();
    // A missing file is the normal first start and not a rejection; the flag is for something that
    // was found but could not be used.
    EXPECT_FALSE(load.rejected);
    EXPECT_EQ(load.config, app_config_default());
    EXPECT_EQ(load.config.favorites, std::vector<std::string>{(root_ / "home").string()});
    EXPECT_TRUE(std::filesystem::is_directory(config_dir()));
    EXPECT_FALSE(std::filesystem::exists(config_dir() / "config.json"));
}

TEST_F(ConfigRead, LoadReadsTheFile) {
    std::filesystem::create_directories(config_dir());
    config_test::write_file(config_dir() / "config.json", config_test::golden("rich.json"));
    const ConfigLoad load = load_config();
    EXPECT_FALSE(load.rejected);
    EXPECT_EQ(load.config, config_test::rich_config());
}

// One fault, here the byte-order mark, discards the whole file: the otherwise valid theme is not
// salvaged. Loading leaves the bytes as they are and only sets the flag. A caller hands that flag
// to ConfigSaveState, and the first save then keeps the old text as config.json.bad.
TEST_F(ConfigRead, LoadRejectsABadFileAndLeavesItAlone) {
    std::filesystem::create_directories(config_dir());
    const std::string bad = "\xEF\xBB\xBF{\"theme\":\"Light\"}";
    config_test::write_file(config_dir() / "config.json", bad);
    const ConfigLoad load = load_config();
    EXPECT_TRUE(load.rejected);
    EXPECT_EQ(load.config, app_config_default());
    EXPECT_EQ(config_test::read_file(config_dir() / "config.json"), bad);
}

// Something is present under the name but cannot be read as a file, so it counts as rejected,
// unlike a missing file.
TEST_F(ConfigRead, LoadRejectsAnUnreadableFile) {
    std::filesystem::create_directories(config_dir() / "config.json");  // a folder: read fails
    const ConfigLoad load = load_config();
    EXPECT_TRUE(load.rejected);
    EXPECT_EQ(load.config, app_config_default());
}

// The folder cannot be created, yet loading goes on and gives the defaults, just as on a first
// start.
TEST_F(ConfigRead, LoadWithAFileWhereTheFolderShouldBe) {
    std::filesystem::create_directories(config_dir().parent_path());
    config_test::write_file(config_dir(), "not a folder");
    const ConfigLoad load = load_config();
    EXPECT_FALSE(load.rejected);  // no config.json can exist there
    EXPECT_EQ(load.config, app_config_default());
}

}  // namespace
}  // namespace tf
