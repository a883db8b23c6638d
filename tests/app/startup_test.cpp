// Start-up before the window: configuration, language flags, start path.
#include <gtest/gtest.h>

#include "config_test_env.h"
#include "gui/app_main.h"
#include "util/lang.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

class StartupTest : public config_test::ConfigTest {};

// Runs start-up twice in one process, first with an accepted file and then with a rejected one, so
// the second run must also undo the English flag the first one set.
TEST_F(StartupTest, LanguageFlagsFollowTheConfigurationAndSlotsAreNine) {
    fs::create_directories(config_dir());
    config_test::write_file(config_dir() / "config.json",
                            R"({"theme": "Light", "lang": "En", "sessions": [null, null, null]})");
    const char* argv[] = {"tarnwickfiler"};
    Startup s = prepare_startup(1, argv);
    EXPECT_FALSE(s.config_rejected);
    EXPECT_EQ(s.config.theme, Theme::Light);
    // The file lists three sessions, and loading fills the list up to the fixed number of slots.
    EXPECT_EQ(s.config.sessions.size(), kSessionSlots);
    EXPECT_EQ(ui_language_flag.load(), 1);
    EXPECT_EQ(tr("Francais", "English"), "English");

    // The same theme and language as before, but behind a UTF-8 byte order mark. The whole file is
    // refused, so Dark and French are defaults and not values read from it.
    config_test::write_file(config_dir() / "config.json", "\xEF\xBB\xBF{\"theme\": \"Light\", \"lang\": \"En\"}");
    Startup rejected = prepare_startup(1, argv);
    EXPECT_TRUE(rejected.config_rejected);
    EXPECT_EQ(rejected.config.theme, Theme::Dark);
    EXPECT_EQ(ui_language_flag.load(), 0);
    EXPECT_EQ(tr("Francais", "English"), "Francais");
}

TEST_F(StartupTest, FirstExistingArgumentIsTheStartPathAsWritten) {
    // The names are relative, so the entries are made in the current directory, where the
    // arguments are looked up.
    fs::create_directories("folder");
    config_test::write_file("file.txt", "x");
    config_test::write_file("-n", "x");
    struct Case {
        std::vector<const char*> args;
        std::optional<std::string> expected;
    };
    // Arguments that do not exist are passed over and the first existing one wins, file or folder:
    // "missing", "folder", "file.txt" gives "folder".
    const std::vector<Case> cases = {
        {{"tf"}, std::nullopt},
        {{"tf", "missing", "nothing"}, std::nullopt},
        {{"tf", "missing", "folder", "file.txt"}, "folder"},
        {{"tf", "file.txt", "folder"}, "file.txt"},
        {{"tf", "./folder/../file.txt"}, "./folder/../file.txt"},  // kept as written
        {{"tf", "-n"}, "-n"},                                      // not an option
        {{"tf", "tf"}, std::nullopt},                              // the program's name is skipped
    };
    for (const auto& c : cases) {
        // The vector has no null pointer after its last element, unlike a real argv, so the count
        // alone must bound the search.
        Startup s = prepare_startup(static_cast<int>(c.args.size()), c.args.data());
        EXPECT_EQ(s.start_path, c.expected) << c.args.size();
    }
}

}  // namespace
}  // namespace tf
