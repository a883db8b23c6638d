// The Windows program under Wine on the system's own rules (support/wine_program.h): the
// row acted on is the item of that name even beside one that differs only by a trailing
// space, a name Windows cannot hold as written is refused before anything is made, file
// times far from 1970 are shown, and the Hidden and System attributes hide rows. The
// folders are made on the Linux side; the attributes through the extended attribute in
// which Wine keeps them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/files.h"
#include "support/program_probe.h"
#include "support/temp_dir.h"
#include "support/wine_program.h"

namespace tf::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Sets the modification time of `p` to `seconds` since 1970 (negative before).
void set_mtime(const fs::path& p, std::int64_t seconds) {
    const struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    ASSERT_EQ(st.st_mtim.tv_sec, seconds) << "the file system cannot hold the time of " << p;
}

class WineProgramWindowsRules : public ::testing::Test {
protected:
    void start_on(const fs::path& left, const fs::path& right, std::size_t left_rows) {
        wine.write_config(left, right);
        ASSERT_TRUE(wine.start()) << wine.failure();
        ASSERT_TRUE(wine.wait_frame([&](const json& f) { return probe_pane_rows(f, "pane_left").size() == left_rows; }))
            << wine.failure();
    }
    void close_cleanly() { EXPECT_EQ(wine.close(), 0) << wine.failure(); }

    TempDir tmp;
    WineProgram wine{tmp.path()};
};

// "report" and "report " in one folder: Shift+Del of the row "report " removes that file
// and leaves "report" with its content.
TEST_F(WineProgramWindowsRules, ShiftDelOfANameWithATrailingSpaceRemovesThatItem) {
    fs::create_directories(tmp / "left");
    fs::create_directories(tmp / "right");
    write_file(tmp / "left/report", "kept");
    write_file(tmp / "left/report ", "removed");
    start_on(tmp / "left", tmp / "right", 3);
    ASSERT_TRUE(wine.cursor_to("pane_left", "report ")) << wine.failure();
    wine.key("shift+Delete");
    const json confirm = wine.wait_item("modal/button:Delete");
    ASSERT_TRUE(confirm.is_object()) << wine.failure();
    EXPECT_EQ(frame_text(wine.last_frame(), "modal/delete_list/path"), wine_path(tmp / "left/report "));
    wine.click(confirm);
    ASSERT_TRUE(wine.wait_job_done(1)) << wine.failure();
    ASSERT_TRUE(wine.wait_frame([](const json& f) { return !probe_pane_has_row(f, "pane_left", "report "); }))
        << wine.failure();
    EXPECT_TRUE(probe_pane_has_row(wine.last_frame(), "pane_left", "report"));
    EXPECT_EQ(names_in(tmp / "left"), std::vector<std::string>{"report"});
    EXPECT_EQ(read_file(tmp / "left/report"), "kept");
    close_cleanly();
}

// F7 with "nul.txt" (the device NUL with an extension): refused with the rule, nothing made.
TEST_F(WineProgramWindowsRules, ANewFolderNamedAfterADeviceIsRefusedWithTheRule) {
    fs::create_directories(tmp / "left");
    fs::create_directories(tmp / "right");
    write_file(tmp / "left/a.txt", "a");
    start_on(tmp / "left", tmp / "right", 2);
    wine.key("F7");
    const json field = wine.wait_item("modal/text_field:name");
    ASSERT_TRUE(field.is_object()) << wine.failure();
    ASSERT_TRUE(wine.fill(field, "nul.txt")) << wine.failure();
    wine.key("Return");
    ASSERT_TRUE(wine.wait_frame([](const json& f) {
        return frame_text(f, "modal/message").value_or("").find("nul.txt") != std::string::npos;
    })) << wine.failure();
    EXPECT_EQ(frame_text(wine.last_frame(), "modal/message"),
              "\"nul.txt\" is not a valid name: a name cannot hold \\ / : * ? \" < > | nor end with a dot "
              "or a space, nor be a device name such as CON or NUL");
    EXPECT_EQ(names_in(tmp / "left"), std::vector<std::string>{"a.txt"});
    const json ok = wine.wait_item("modal/button:OK");
    ASSERT_TRUE(ok.is_object()) << wine.failure();
    wine.click(ok);
    close_cleanly();
}

// Files dated 1601 (a file time of 0), 1969 and 3015 are shown in the details view; the
// program goes on (a C library that takes 1970 to 3000 only made it stop). A file system
// that holds such times: tmpfs.
TEST_F(WineProgramWindowsRules, FileTimesFarFrom1970AreShown) {
    TempDir shm("/dev/shm");
    fs::create_directories(shm.path() / "left");
    fs::create_directories(shm.path() / "right");
    struct Dated {
        const char* name;
        std::int64_t seconds;
        const char* year;
    };
    const Dated files[] = {{"y1601.txt", -11'644'473'600, "1601"},
                           {"y1969.txt", -86'400 * 30, "1969"},
                           {"y3015.txt", 33'000'000'000, "3015"}};
    for (const Dated& d : files) {
        write_file(shm.path() / "left" / d.name, d.name);
        set_mtime(shm.path() / "left" / d.name, d.seconds);
    }
    start_on(shm.path() / "left", shm.path() / "right", 4);
    json f;
    ASSERT_TRUE(wine.wait_frame(
        [](const json& fr) { return frame_text(fr, "pane_left/details/row:y3015.txt/modified").has_value(); }, &f))
        << wine.failure();
    for (const Dated& d : files) {
        const std::string text =
            frame_text(f, std::string("pane_left/details/row:") + d.name + "/modified").value_or("");
        EXPECT_NE(text.find(d.year), std::string::npos) << d.name << ": " << text;
    }
    close_cleanly();
}

// desktop.ini (Hidden and System), Thumbs.db (Hidden) and pagefile.sys (System) are not
// listed while hidden files are not shown; a plain file beside them is.
TEST_F(WineProgramWindowsRules, HiddenAndSystemFilesAreNotListed) {
    fs::create_directories(tmp / "left");
    fs::create_directories(tmp / "right");
    const std::pair<const char*, const char*> marked[] = {
        {"desktop.ini", "0x6"}, {"Thumbs.db", "0x2"}, {"pagefile.sys", "0x4"}, {"plain.txt", "0x20"}};
    for (const auto& [name, attrs] : marked) {
        write_file(tmp / "left" / name, name);
        ASSERT_EQ(::setxattr((tmp / "left" / name).c_str(), "user.DOSATTRIB", attrs, std::strlen(attrs), 0), 0) << name;
    }
    wine.write_config(tmp / "left", tmp / "right");
    ASSERT_TRUE(wine.start()) << wine.failure();
    json f;
    ASSERT_TRUE(wine.wait_frame([](const json& fr) { return probe_pane_has_row(fr, "pane_left", "plain.txt"); }, &f))
        << wine.failure();
    EXPECT_EQ(probe_pane_rows(f, "pane_left"), (std::vector<std::string>{"..", "plain.txt"}));
    close_cleanly();
}

}  // namespace
}  // namespace tf::test
