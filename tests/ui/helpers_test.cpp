// Small shared helpers.
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ui/helpers.h"
#include "util/repaint.h"

namespace tf::ui {
namespace {

namespace fs = std::filesystem;

// Passed to count_tree_nodes, which finds the nodes below through children alone. A default Node
// is a leaf, so resize(n) on children adds n leaves.
struct Node {
    std::vector<Node> children;
};

TEST(CountTreeNodes, SingleNodeAndFlatRoot) {
    EXPECT_EQ(count_tree_nodes(Node{}), 1u);
    Node root;
    root.children.resize(3);
    EXPECT_EQ(count_tree_nodes(root), 4u);
}

TEST(CountTreeNodes, NestedAndDeep) {
    Node root;
    root.children.resize(2);
    root.children[0].children.resize(3);
    root.children[0].children[1].children.resize(2);
    // By level: the root, its 2 children, 3 below the first child and 2 below the second of those,
    // 8 in all.
    EXPECT_EQ(count_tree_nodes(root), 1u + 2 + 3 + 2);

    // A chain far deeper than a recursion would like.
    Node deep;
    // Points into the vector that was just extended. Each vector gets a single element and never
    // grows again, so the pointer stays valid while the chain is built.
    Node* at = &deep;
    for (int i = 0; i < 20000; ++i) {
        at->children.emplace_back();
        at = &at->children.back();
    }
    // 20000 links and the root.
    EXPECT_EQ(count_tree_nodes(deep), 20001u);
    // Take the chain apart from the bottom so that the destructors do not recurse.
    while (!deep.children.empty()) {
        // The child is moved out before deep.children is replaced, because the assignment destroys
        // the element that held it. Both nodes destroyed in a turn have empty children by then, so
        // each turn removes one level without nesting.
        Node child = std::move(deep.children.back());
        deep.children = std::move(child.children);
    }
}

// changed_renames gets the rows as a vector of this local type and takes the old path and the
// proposed name from it.
struct Row {
    fs::path path;
    std::string new_name;
};

// Runs the whole lazy sequence and copies each pair, so a test can check count and order after the
// iteration is over.
std::vector<std::pair<fs::path, std::string>> collect(const std::vector<Row>& rows) {
    std::vector<std::pair<fs::path, std::string>> out;
    for (auto&& p : changed_renames(rows)) out.push_back(p);
    return out;
}

TEST(ChangedRenames, UnchangedNamesYieldNothing) {
    // The last row has no directory part: the whole path is then the final component.
    const std::vector<Row> rows = {{"/tmp/a/report.txt", "report.txt"}, {"/tmp/a/b", "b"}, {"c.txt", "c.txt"}};
    EXPECT_TRUE(collect(rows).empty());
}

TEST(ChangedRenames, CaseOnlyRenameIsYielded) {
    // The comparison is by exact case, so "report.TXT" to "report.txt" counts. The middle row is
    // unchanged and drops out, leaving the first and third in their order.
    const std::vector<Row> rows = {{"/tmp/a/report.TXT", "report.txt"}, {"/tmp/a/x", "x"}, {"/tmp/a/y", "z"}};
    const auto got = collect(rows);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, fs::path("/tmp/a/report.TXT"));
    EXPECT_EQ(got[0].second, "report.txt");
    EXPECT_EQ(got[1].first, fs::path("/tmp/a/y"));
    EXPECT_EQ(got[1].second, "z");
}

TEST(ChangedRenames, NoFinalComponentOrInvalidUnicodeIsARename) {
    const std::vector<Row> rows = {
        {"/", "root"},      // no final component
        {"/tmp/..", ".."},  // ends in ".."
        {"/tmp/\xff"
         "bad",
         "\xff"
         "bad"},                // not valid UTF-8, even when equal
        {"/tmp/dir/", "dir"},   // trailing separator: final component "dir"
        {"/tmp/dir/.", "dir"},  // "." does not count
    };
    const auto got = collect(rows);
    // The two "dir" rows drop out: with the trailing separator or "." ignored, their final
    // component equals the new name.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].first, fs::path("/"));
    EXPECT_EQ(got[1].first, fs::path("/tmp/.."));
    // The literal is split after \xff because b, a and d are hex digits too and would be read as
    // part of the escape.
    EXPECT_EQ(got[2].second,
              "\xff"
              "bad");
}

// A path as the system writes it (its own separator) and a virtual one: '\\' separates
// in both, so an unchanged name is no rename.
TEST(ChangedRenames, UnchangedNamesUnderEverySeparatorYieldNothing) {
    const std::vector<Row> rows = {{fs::path("top") / "dir" / "report.txt", "report.txt"},
                                   {fs::path("\\REMOTE\\ftp\\host_21\\docs\\notes.md"), "notes.md"},
                                   {fs::path("\\ARCHIVE\\3\\inner\\b.txt"), "c.txt"}};
    const auto got = collect(rows);
    // The first two rows keep their names, one joined by the system's separator and one split at
    // '\\'. Just the third changes, from "b.txt" to "c.txt".
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, fs::path("\\ARCHIVE\\3\\inner\\b.txt"));
    EXPECT_EQ(got[0].second, "c.txt");
}

TEST(ChangedRenames, IsLazyAndForwardOnly) {
    // Not const, since a row is changed below while the sequence over it is still in use.
    std::vector<Row> rows = {{"/a/1", "one"}, {"/a/2", "2"}, {"/a/3", "three"}};
    auto seq = changed_renames(rows);
    auto it = seq.begin();
    ASSERT_NE(it, seq.end());
    EXPECT_EQ((*it).second, "one");
    // Rows changed after the sequence was made are seen when reached.
    rows[2].new_name = "3";
    // Passes "/a/2", which is unchanged, then reads "/a/3" with its new name "3" and so reaches
    // the end. Had the pairs been worked out beforehand, "three" would still come out here.
    ++it;
    EXPECT_EQ(it, seq.end());
}

// Trailing separators and "." are skipped, so "foo.txt/.//" gives "foo.txt". A root, an empty
// path, a lone "." and a path ending in ".." have no final component.
TEST(PathFinalComponent, RustLikeRules) {
    EXPECT_EQ(path_final_component("/usr/bin/"), "bin");
    EXPECT_EQ(path_final_component("foo.txt/.//"), "foo.txt");
    EXPECT_EQ(path_final_component("./foo"), "foo");
    EXPECT_EQ(path_final_component("foo"), "foo");
    EXPECT_FALSE(path_final_component("/"));
    EXPECT_FALSE(path_final_component(""));
    EXPECT_FALSE(path_final_component("."));
    EXPECT_FALSE(path_final_component("foo/.."));
}

TEST(PathFinalComponent, SeparatorsOfEachSyntax) {
    struct Case {
        const char* path;
        PathSyntax syntax;
        // Empty when the path has no final component, as for a bare drive or a server with its
        // share, which are the root of the path.
        std::optional<std::string_view> last;
    };
    const Case cases[] = {
        // On a system of drives '\\' separates as '/' does; elsewhere it is a name byte.
        {"C:\\Users\\ann\\report.txt", PathSyntax::Drive, "report.txt"},
        {"C:\\Users\\ann\\report.txt", PathSyntax::Slash, "C:\\Users\\ann\\report.txt"},
        {"C:/Users/ann\\photos\\", PathSyntax::Drive, "photos"},
        {"/home/ann/x\\y", PathSyntax::Slash, "x\\y"},
        {"/home/ann/x\\y", PathSyntax::Drive, "y"},
        {"C:\\", PathSyntax::Drive, std::nullopt},
        {"C:", PathSyntax::Drive, std::nullopt},
        {"\\\\server\\share", PathSyntax::Drive, std::nullopt},
        {"\\\\server\\share\\a.txt", PathSyntax::Drive, "a.txt"},
        {"C:\\dir\\..", PathSyntax::Drive, std::nullopt},
        {"C:\\dir\\.\\", PathSyntax::Drive, "dir"},
        // A virtual path is '\\'-separated on every system.
        {"\\REMOTE\\ftp\\host_21\\my.photos.jpg", PathSyntax::Slash, "my.photos.jpg"},
        {"\\REMOTE\\ftp\\host_21\\my.photos.jpg", PathSyntax::Drive, "my.photos.jpg"},
        {"\\ARCHIVE\\3", PathSyntax::Slash, "3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(path_final_component(c.path, c.syntax), c.last)
            << c.path << (c.syntax == PathSyntax::Drive ? " (drives)" : " (slash)");
}

// What read_states hands out; the test sets it before each request.
ViewportStates g_states;
ViewportStates read_states() { return g_states; }

TEST(RequestJobRepaint, SlowWhenMinimizedOrOccludedElseAtOnce) {
    ImGuiContext* ctx = ImGui::CreateContext();
    set_viewport_state_reader(read_states);
    using clock = std::chrono::steady_clock;
    // Milliseconds left until the deadline, rounded toward zero; zero or less means the repaint is
    // due.
    auto pending_in = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(repaint_deadline() - clock::now()).count();
    };
    // Consumes whatever is pending by passing a time far in the future, so that a deadline from
    // one case is not measured in the next.
    auto clear = [] { consume_due_repaint(clock::time_point::max() - std::chrono::hours(1)); };

    struct Case {
        ViewportStates s;
        bool slow;
    };
    // One state that is true is enough for the slow repaint; an absent state counts like false.
    const Case cases[] = {
        {{std::nullopt, std::nullopt}, false}, {{false, false}, false}, {{true, std::nullopt}, true},
        {{std::nullopt, true}, true},          {{false, true}, true},   {{true, false}, true},
    };
    for (const Case& c : cases) {
        clear();
        g_states = c.s;
        request_job_repaint();
        const auto ms = pending_in();
        if (c.slow) {
            // Some time passes between the request and the reading, so a delay of 250 ms reads a
            // little lower; the bound of 200 leaves 50 ms for that.
            EXPECT_GT(ms, 200);
            EXPECT_LE(ms, 250);
        } else {
            EXPECT_LE(ms, 0);
        }
    }
    clear();
    // Takes read_states out again, so that the states read below no longer come from g_states.
    set_viewport_state_reader(nullptr);
    // Without a GLFW window both states are absent: at once.
    const ViewportStates none = current_viewport_states();
    EXPECT_FALSE(none.minimized.has_value());
    EXPECT_FALSE(none.occluded.has_value());
    ImGui::DestroyContext(ctx);
}

}  // namespace
}  // namespace tf::ui
