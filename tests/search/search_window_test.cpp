// The search window in the real UI step, headless: Alt+F7 and the palette open it on the
// tab's folder, Start refuses what is not a folder and an invalid pattern, results stream
// in through the logic step, Cancel, Close and a new Start stop the worker, the status
// counts, and the two result actions.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>

#include "app/actions/search_actions.h"
#include "search/search_state.h"
#include "shell/palette.h"
#include "shell/shell_fixture.h"
#include "support/files.h"
#include "ui/key_events.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::write_file;

class SearchWindowTest : public shell_test::ShellTest {
protected:
    SearchState& search() { return *app().search; }
    // Frames until the search has ended (a generous bound for "does not hang").
    void wait_done() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (app().search && app().search->channel && std::chrono::steady_clock::now() < deadline) ui().tick();
        ASSERT_TRUE(app().search.has_value());
        ASSERT_FALSE(app().search->channel.has_value()) << "the search did not end";
        ui().ticks(2);
    }
    std::string text(std::string_view name) {
        const ui::ProbeItem* it = maybe(name);
        return it && it->text ? *it->text : std::string("<none>");
    }
    // A running search fed by the test through its own channel.
    Sender<SearchMessage> fake_running_search(zembops::CancelFlag& flag) {
        auto [tx, rx] = make_channel<SearchMessage>();
        flag = zembops::make_cancel_flag();
        search().channel.emplace(SearchChannel{std::move(rx), flag});
        search().running = true;
        return std::move(tx);
    }
    bool click_start() { return click("search_window/button:Search"); }
    // Escape takes the keyboard from the name mask, which has it from the window's first
    // frame.
    void leave_the_field() {
        ASSERT_TRUE(text_field_has_keyboard());
        ui().key_press(GLFW_KEY_ESCAPE);
        ui().tick();
        ASSERT_FALSE(text_field_has_keyboard());
    }
    void alert_is(std::string_view message) {
        ASSERT_TRUE(app().dialog.has_value());
        const auto* m = std::get_if<dialog::Message>(&*app().dialog);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->title, "Search");
        EXPECT_EQ(m->message, message);
    }
};

TEST_F(SearchWindowTest, AltF7AndThePaletteOpenOnTheTabsFolderWithEmptyFields) {
    start();
    ui().key_press(GLFW_KEY_F7, kModAlt);
    ui().ticks(2);
    ASSERT_TRUE(app().search.has_value());
    EXPECT_EQ(search().root, left_);
    EXPECT_EQ(search().root_text, left_.string());
    EXPECT_TRUE(search().mask.empty() && search().content.empty() && search().results.empty());
    EXPECT_FALSE(app().dialog.has_value()) << "Alt+F7 is not F7";
    EXPECT_EQ(item("search_window/text_field:folder")->text, std::optional<std::string>(left_.string()));
    EXPECT_NE(maybe("search_window/button:Search"), nullptr);
    EXPECT_EQ(maybe("search_window/status"), nullptr);

    // What is typed right away is the name mask; the folder keeps the tab's.
    ui().type_text("*.txt");
    ui().tick();
    EXPECT_EQ(search().mask, "*.txt");
    EXPECT_EQ(search().root_text, left_.string());
    EXPECT_EQ(item("search_window/text_field:mask")->text, std::optional<std::string>("*.txt"));

    // Alt+F7 again while a search runs stops it and starts over (once no field has the
    // keyboard: while one has it, the keys are the field's).
    leave_the_field();
    search().mask = "*.txt";
    zembops::CancelFlag flag;
    auto tx = fake_running_search(flag);
    ui().key_press(GLFW_KEY_F7, kModAlt);
    ui().ticks(2);
    EXPECT_TRUE(flag->load());
    EXPECT_TRUE(search().mask.empty());
    EXPECT_FALSE(search().channel.has_value());

    app().search.reset();
    app().active_side = PaneSide::Right;
    run_palette_action(app(), PaletteAction{PaletteCommand::Search});
    ASSERT_TRUE(app().search.has_value());
    EXPECT_EQ(search().root, right_);
}

TEST_F(SearchWindowTest, StartRefusesWhatIsNotAnAccessibleFolderAndKeepsTheResults) {
    write_file(left_ / "file.txt", "x");
    start();
    open_search_here(app());
    search().results.push_back(SearchHit{left_ / "kept.txt", std::nullopt, std::nullopt});
    ui().tick();
    leave_the_field();
    struct Case {
        std::string typed, shown;
    } cases[] = {
        {(left_ / "file.txt").string(), (left_ / "file.txt").string()},
        {(left_ / "missing").string(), (left_ / "missing").string()},
        {"\\REMOTE\\ftp\\host_21", "\\REMOTE\\ftp\\host_21"},
        {"left", "left"},
        {"   ", ""},
    };
    for (const Case& c : cases) {
        app().dialog.reset();
        search().root_text = c.typed;
        ui().tick();
        ASSERT_TRUE(click_start());
        alert_is("\"" + c.shown + "\" is not an accessible folder.");
        EXPECT_EQ(search().results.size(), 1u) << c.typed;
        EXPECT_FALSE(search().running);
        EXPECT_EQ(search().root, left_);
    }
}

TEST_F(SearchWindowTest, InvalidRegularExpressionIsRefused) {
    start();
    open_search_here(app());
    search().content = "(";
    search().regular_expression = true;
    ui().tick();
    ASSERT_TRUE(click_start());
    ASSERT_TRUE(app().dialog.has_value());
    const auto* m = std::get_if<dialog::Message>(&*app().dialog);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->title, "Search");
    EXPECT_EQ(m->message.rfind("Invalid regular expression: ", 0), 0u) << m->message;
    EXPECT_NE(m->message.find(" (offset 1)"), std::string::npos) << m->message;
    EXPECT_EQ(m->message.find("(offset 1) (offset"), std::string::npos) << m->message;
    EXPECT_FALSE(search().running);
    EXPECT_FALSE(search().channel.has_value());
}

TEST_F(SearchWindowTest, RealSearchesAndTheirStatus) {
    for (int i = 0; i < 57; ++i) write_file(left_ / "sub" / ("f" + std::to_string(i) + ".txt"), "plain\n");
    start();
    open_search_here(app());
    // Spaces around the folder are ignored, a mask of spaces is no mask.
    search().root_text = "  " + left_.string() + " \t";
    search().mask = "   ";
    search().content = "absent";
    ui().tick();
    ASSERT_TRUE(click_start());
    EXPECT_EQ(search().root, left_);
    wait_done();
    EXPECT_EQ(search().scanned, 57u);
    EXPECT_TRUE(search().results.empty());
    EXPECT_EQ(text("search_window/status"), "0 result(s) out of 57 file(s)");

    // A mask that no file passes: no status at all.
    search().mask = "*.none";
    ui().tick();
    ASSERT_TRUE(click_start());
    wait_done();
    EXPECT_EQ(maybe("search_window/status"), nullptr);

    // Content hits show with their line; name-only hits without.
    write_file(left_ / "hit.rs", "x\n  fn main() {}\n");
    search().mask = "*.rs";
    search().content = "FN MAIN";
    ui().tick();
    ASSERT_TRUE(click_start());
    wait_done();
    ASSERT_EQ(search().results.size(), 1u);
    EXPECT_EQ(text("search_window/results/row:0/path"), (left_ / "hit.rs").string());
    EXPECT_EQ(text("search_window/results/row:0/line"), ":2");
    EXPECT_EQ(text("search_window/results/row:0/text"), "fn main() {}");
    EXPECT_EQ(text("search_window/status"), "1 result(s) out of 1 file(s)");
}

TEST_F(SearchWindowTest, HitsStreamCancelKeepsCollectingAndCloseStops) {
    start();
    open_search_here(app());
    zembops::CancelFlag flag;
    auto tx = fake_running_search(flag);
    ui().tick();
    EXPECT_NE(maybe("search_window/spinner"), nullptr);
    EXPECT_EQ(text("search_window/status"), "0 file(s) scanned...");
    tx.send(search_msg::Hit{SearchHit{left_ / "a", std::nullopt, std::nullopt}});
    tx.send(search_msg::Progress{30});
    ui().tick();
    EXPECT_EQ(search().results.size(), 1u);
    EXPECT_EQ(text("search_window/status"), "30 file(s) scanned...");

    // Cancel: the Search button at once, the flag set, late results still collected.
    ASSERT_TRUE(click("search_window/button:Cancel"));
    EXPECT_TRUE(flag->load());
    EXPECT_FALSE(search().running);
    ui().tick();
    EXPECT_NE(maybe("search_window/button:Search"), nullptr);
    tx.send(search_msg::Hit{SearchHit{left_ / "b", std::nullopt, std::nullopt}});
    tx.send(search_msg::Done{31, 2});
    ui().ticks(2);
    EXPECT_EQ(search().results.size(), 2u);
    EXPECT_FALSE(search().channel.has_value());
    EXPECT_EQ(text("search_window/status"), "2 result(s) out of 31 file(s)");

    // Start during a search: the old worker is stopped and the list starts empty.
    auto tx2 = fake_running_search(flag);
    ui().tick();
    search().running = false;  // shows the Search button while the old channel is held
    ui().tick();
    ASSERT_TRUE(click_start());
    EXPECT_TRUE(flag->load());
    EXPECT_TRUE(search().running);
    wait_done();

    // A worker gone without Done ends the search with a note.
    { auto tx3 = fake_running_search(flag); }
    ui().ticks(2);
    EXPECT_FALSE(search().running);
    EXPECT_FALSE(search().channel.has_value());
    EXPECT_EQ(text("search_window/status"), "Internal connection error.");

    // Close stops the worker and drops the state.
    auto tx4 = fake_running_search(flag);
    ui().tick();
    ASSERT_TRUE(click("search_window/dialog_header:Search/close"));
    EXPECT_TRUE(flag->load());
    EXPECT_FALSE(app().search.has_value());
}

TEST_F(SearchWindowTest, DoubleClickShowsTheFileOrOpensTheEditor) {
    write_file(left_ / "deep" / "target.txt", "one\ntwo\n");
    write_file(left_ / "deep" / "other.txt", "x");
    start();
    open_search_here(app());
    search().results.push_back(SearchHit{left_ / "deep" / "target.txt", std::nullopt, std::nullopt});
    search().scanned = 1;
    ui().ticks(2);
    const ui::ProbeItem* row = item("search_window/results/row:0/target");
    ASSERT_NE(row, nullptr);
    ui().mouse_move(row->center());
    ui().tick();
    ui().double_click(row->center());
    ui().ticks(2);
    const Tab& tab = active_tab(app().active_pane());
    EXPECT_EQ(tab.path, left_ / "deep");
    ASSERT_LT(tab.cursor, tab.entries.size());
    EXPECT_EQ(tab.entries[tab.cursor].path(), left_ / "deep" / "target.txt");
    EXPECT_FALSE(app().editor.has_value());

    search().results.assign(1, SearchHit{left_ / "deep" / "target.txt", 2u, std::string("two")});
    ui().ticks(2);
    row = item("search_window/results/row:0/target");
    ASSERT_NE(row, nullptr);
    ui().mouse_move(row->center());
    ui().tick();
    ui().double_click(row->center());
    ui().ticks(2);
    ASSERT_TRUE(app().editor.has_value());
    EXPECT_EQ(app().editor->path, left_ / "deep" / "target.txt");
    EXPECT_EQ(app().editor->goto_line_text, "2");
    ui().ticks(3);
    EXPECT_EQ(app().editor->cursor, std::optional<std::uint64_t>(4));  // the start of "two"
}

}  // namespace
}  // namespace tf
