// Folder sizes, the disk-usage scan, the treemap layout and colours, on real temporary
// trees (unreadable folders through the listing's failure hooks: CI runs as root). Links
// to folders are in disk_usage_model_linux_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "disk_usage/disk_usage_scan.h"
#include "disk_usage/folder_sizes.h"
#include "disk_usage/treemap.h"
#include "disk_usage_test_support.h"
#include "pane/sort.h"
#include "platform/dir_listing.h"
#include "support/temp_dir.h"
#include "util/path_utf8.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::ScanRun;
using test::TempDir;
using test::write;

struct FaultGuard {
    explicit FaultGuard(platform::DirListingFaults f) { platform::set_dir_listing_faults(std::move(f)); }
    ~FaultGuard() { platform::set_dir_listing_faults(std::nullopt); }
};

// ---------------------------------------------------------------- folder sizes

TEST(FolderSizes, WalkSumsLeavesByTheLeafRule) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::uint64_t size;
    } cases[] = {
        {"empty folder", [](const fs::path&) {}, 0},
        {"two hard links to one file",
         [](const fs::path& r) {
             write(r / "a", 500);
             fs::create_hard_link(r / "a", r / "b");
         },
         1000},
        {"hidden files and nested folders",
         [](const fs::path& r) {
             write(r / ".hidden", 7);
             write(r / "sub/.deeper/x", 3);
             write(r / "sub/y", 10);
         },
         20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        const fs::path root = t / "root";
        fs::create_directory(root);
        c.make(root);
        EXPECT_EQ(folder_size_walk(root), c.size);
    }
}

TEST(FolderSizes, AnUnreadableSubfolderCountsZeroAndTheWalkGoesOn) {
    TempDir t;
    write(t / "locked/inside", 400);
    write(t / "open/inside", 40);
    write(t / "top", 4);
    const fs::path locked = t / "locked";
    FaultGuard g({.open = [&](const fs::path& p) -> std::optional<int> {
        if (p == locked) return EACCES;  // by components: the walk may join with either separator
        return std::nullopt;
    }});
    EXPECT_EQ(folder_size_walk(t.path()), 44u);
    EXPECT_EQ(folder_size_walk(t / "locked"), 0u);
}

TEST(FolderSizes, AtMostThreeWorkersAndEveryFolderEndsKnown) {
    TempDir t;
    std::vector<fs::path> folders;
    for (int i = 0; i < 10; ++i) {
        folders.push_back(t / ("d" + std::to_string(i)));
        write(folders.back() / "f", static_cast<std::size_t>(100 * (i + 1)));
    }
    FolderSizeCache cache;
    std::size_t pending = 0;
    for (const auto& f : folders) {
        EXPECT_EQ(request_folder_size(cache, f), std::nullopt);
        pending += cache.sizes.count(f);
    }
    // Three start at once; a worker that already ended frees its slot for the next folder
    // within the same frame, but never more than three run together.
    EXPECT_GE(pending, 3u);
    EXPECT_LE(cache.in_flight->load(), 3u);
    // Frames go on: each asks every folder again and takes the results that came.
    // A worker sends before it frees its slot, so a frame may still find the slots full
    // after the last result was taken: frames go on until every size is known.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        std::size_t known = 0;
        for (const auto& f : folders) known += request_folder_size(cache, f).has_value();
        if (known == folders.size()) break;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "a worker never delivered";
        FolderSizeResult r;
        if (cache.result_rx.recv_for(r, std::chrono::milliseconds(20)) == RecvStatus::Value)
            store_folder_size(cache, std::move(r));
    }
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(request_folder_size(cache, folders[static_cast<std::size_t>(i)]), 100u * (i + 1));
    // Paths compare by components: a trailing separator finds the same entry.
    EXPECT_EQ(request_folder_size(cache, fs::path(folders[0]) += "/"), 100u);
    // A known size is never recomputed.
    write(folders[0] / "added", 5000);
    EXPECT_EQ(request_folder_size(cache, folders[0]), 100u);
}

TEST(FolderSizes, PendingSizesSortAsZero) {
    TempDir t;
    write(t / "big/f", 5000);
    write(t / "small/f", 10);
    FolderSizeCache cache;
    std::vector<FileEntry> rows;
    for (const char* n : {"big", "small"}) {
        FileEntry e;
        e.name = n;
        e.path = t / n;
        e.is_dir = true;
        rows.push_back(e);
    }
    FileEntry file;
    file.name = "file";
    file.path = t / "file";
    file.size = 100;
    rows.push_back(file);
    const FolderSizeLookup lookup = [&](const fs::path& p) { return request_folder_size(cache, p); };
    auto order = [&] {
        auto sorted = rows;
        std::stable_sort(sorted.begin(), sorted.end(), [&](const FileEntry& a, const FileEntry& b) {
            return entry_compare(a, b, true, SortColumn::Size, SortOrder::Desc, lookup);
        });
        std::vector<std::string> names;
        for (const auto& e : sorted) names.push_back(e.name);
        return names;
    };
    store_folder_size(cache, {t / "small", 10});
    cache.sizes[t / "big"] = std::nullopt;  // pending
    EXPECT_EQ(order(), (std::vector<std::string>{"small", "big", "file"}));
    store_folder_size(cache, {t / "big", 5000});
    EXPECT_EQ(order(), (std::vector<std::string>{"big", "small", "file"}));
}

// ---------------------------------------------------------------- scan

using test::scan;

std::vector<std::string> child_names(const DiskTree& t, const DiskNode& n) {
    std::vector<std::string> out;
    for (std::uint32_t i = 0; i < n.child_count; ++i) out.push_back(disk_node_display_name(t, n.first_child + i));
    return out;
}

TEST(DiskUsageScan, ProgressEvery200Leaves) {
    struct Case {
        int files;
        std::size_t messages;
    } cases[] = {{199, 0}, {200, 1}, {401, 2}};
    // One tree grown from case to case (making files is slow on some systems).
    TempDir t;
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files);
        for (; made < c.files; ++made) write(t / ("d" + std::to_string(made % 7)) / std::to_string(made), 2);
        const ScanRun r = scan(t.path());
        ASSERT_EQ(r.progress.size(), c.messages);
        for (std::size_t k = 0; k < r.progress.size(); ++k) {
            EXPECT_EQ(r.progress[k].files, 200u * (k + 1));
            EXPECT_EQ(r.progress[k].bytes, 400u * (k + 1));
        }
        EXPECT_EQ(r.tree.root_node().size, 2u * static_cast<unsigned>(c.files));
        EXPECT_EQ(r.tree.node_count(), 1u + 7u + static_cast<unsigned>(c.files));
    }
}

TEST(DiskUsageScan, ChildrenLargestFirstInWalkOrderAndSummed) {
    TempDir t;
    write(t / "ten", 10);
    write(t / "thirty_a", 30);
    write(t / "thirty_b", 30);
    const ScanRun r = scan(t.path());
    const DiskNode& root = r.tree.root_node();
    EXPECT_EQ(root.size, 70u);
    EXPECT_TRUE(root.is_dir);
    // The two 30-byte files keep the order the walk met them in.
    std::vector<std::string> thirties;
    for (const auto& e : std::filesystem::directory_iterator(t.path()))
        if (e.path().filename() != "ten") thirties.push_back(path_utf8(e.path().filename()));
    // directory_iterator lists in readdir order as the walk does.
    EXPECT_EQ(child_names(r.tree, root), (std::vector<std::string>{thirties[0], thirties[1], "ten"}));
    // The root is named by its whole path.
    EXPECT_EQ(disk_node_display_name(r.tree, r.tree.root), path_utf8(t.path()));
}

TEST(DiskUsageScan, LeavesFoldersAndPaths) {
    TempDir t;
    write(t / "dir/inner/file.txt", 100);
    fs::create_directory(t / "empty");
    write(t / "hard", 50);
    fs::create_hard_link(t / "hard", t / "hard2");
    const fs::path locked = t / "locked";
    write(t / "locked/x", 999);
    FaultGuard g({.open = [&](const fs::path& p) -> std::optional<int> {
        if (p == locked) return EACCES;  // by components: the walk may join with either separator
        return std::nullopt;
    }});
    const ScanRun r = scan(t.path());
    const DiskNode& root = r.tree.root_node();
    EXPECT_EQ(root.size, 200u);  // 100 + 50 + 50; the unreadable folder adds 0
    struct Want {
        std::string name;
        bool is_dir;
        std::uint64_t size;
    };
    std::vector<Want> want = {
        {"dir", true, 100}, {"hard", false, 50}, {"hard2", false, 50}, {"empty", true, 0}, {"locked", true, 0}};
    for (const auto& w : want) {
        SCOPED_TRACE(w.name);
        bool found = false;
        for (std::uint32_t i = 0; i < root.child_count; ++i) {
            const DiskNode& n = r.tree.nodes[root.first_child + i];
            if (r.tree.raw_name(n) != w.name) continue;
            found = true;
            EXPECT_EQ(n.is_dir, w.is_dir);
            EXPECT_EQ(n.size, w.size);
            if (w.name == "dir") {
                const std::vector<std::uint32_t> path{i, 0, 0};
                EXPECT_EQ(disk_node_path(r.tree, path), path_utf8(t / "dir" / "inner" / "file.txt"));
                ASSERT_TRUE(disk_node_at(r.tree, path).has_value());
                EXPECT_EQ(r.tree.nodes[*disk_node_at(r.tree, path)].size, 100u);
                EXPECT_FALSE(disk_node_at(r.tree, std::vector<std::uint32_t>{i, 0, 5}).has_value());
            }
        }
        EXPECT_TRUE(found);
    }
}

TEST(DiskUsageScan, UnreadableRootIsOneEmptyFolder) {
    TempDir t;
    const ScanRun missing = scan(t / "missing");
    ASSERT_EQ(missing.tree.node_count(), 1u);
    EXPECT_TRUE(missing.tree.root_node().is_dir);
    EXPECT_EQ(missing.tree.root_node().size, 0u);
    EXPECT_EQ(disk_node_display_name(missing.tree, missing.tree.root), path_utf8(t / "missing"));
}

// Every folder's size is the sum of its children's; returns the number of leaves.
std::uint64_t check_sums(const DiskTree& t, const DiskNode& n) {
    if (n.child_count == 0) return n.is_dir ? 0 : 1;
    std::uint64_t sum = 0, leaves = 0;
    for (const auto& c : t.children(n)) {
        sum += c.size;
        leaves += check_sums(t, c);
    }
    EXPECT_EQ(sum, n.size);
    return leaves;
}

TEST(DiskUsageScan, CancelGivesAPartialTreeOfWhatWasReached) {
    TempDir t;
    for (int i = 0; i < 600; ++i) write(t / ("d" + std::to_string(i / 100)) / std::to_string(i), 1);
    std::atomic<bool> cancel{false};
    std::size_t statuses = 0;
    // The flag is set while the 250th entry is read, as the GUI would set it midway.
    FaultGuard g({.status = [&](const fs::path&, std::string_view) -> std::optional<int> {
        if (++statuses == 250) cancel = true;
        return std::nullopt;
    }});
    const ScanRun r = scan(t.path(), &cancel);
    const std::uint64_t leaves = check_sums(r.tree, r.tree.root_node());
    EXPECT_GT(leaves, 200u);
    EXPECT_LT(leaves, 260u);
    EXPECT_EQ(r.tree.root_node().size, leaves);

    std::atomic<bool> already{true};
    EXPECT_EQ(scan(t.path(), &already).tree.node_count(), 1u);  // an empty root folder
}

TEST(DiskUsageState, IntakeCancelCloseAndTheInternalError) {
    TempDir t;
    for (int i = 0; i < 450; ++i) write(t / ("d" + std::to_string(i / 50)) / std::to_string(i), 3);
    DiskUsageState s = start_disk_usage_state(t.path());
    ASSERT_TRUE(s.scanning);
    s.zoom_path = {1, 2};
    // Frames until Done, without sleeping: the intake never waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (s.scanning && std::chrono::steady_clock::now() < deadline) take_disk_usage_events(s);
    ASSERT_FALSE(s.scanning);
    ASSERT_TRUE(s.tree.has_value());
    EXPECT_TRUE(s.zoom_path.empty());
    EXPECT_EQ(s.files, 400u);  // the last Progress (the 400th leaf)
    EXPECT_EQ(s.tree->root_node().size, 450u * 3);
    EXPECT_FALSE(s.error.has_value());

    // A channel that closes without Done while scanning is an error, not a result.
    DiskUsageState broken;
    {
        auto [tx, rx] = make_channel<DiskUsageMessage>();
        broken.receiver.emplace(std::move(rx));
    }
    broken.scanning = true;
    take_disk_usage_events(broken);
    EXPECT_FALSE(broken.scanning);
    ASSERT_TRUE(broken.error.has_value());

    // Cancel sets the shared flag only while a channel is held.
    DiskUsageState c = start_disk_usage_state(t.path());
    const zembops::CancelFlag flag = c.cancel;
    cancel_disk_usage(c);
    EXPECT_TRUE(flag->load());
}

// ---------------------------------------------------------------- treemap

// A tree built by hand: one root folder with leaf children of the given sizes.
DiskTree flat_tree(const std::vector<std::uint64_t>& sizes) {
    DiskTree t;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        DiskNode n;
        n.size = sizes[i];
        n.name_offset = t.names.size();
        const std::string name = "f" + std::to_string(i) + ".txt";
        n.name_length = static_cast<std::uint32_t>(name.size());
        t.names += name;
        t.nodes.push_back(n);
    }
    DiskNode root;
    root.is_dir = true;
    root.first_child = 0;
    root.child_count = static_cast<std::uint32_t>(sizes.size());
    for (auto s : sizes) root.size += s;
    root.name_offset = t.names.size();
    root.name_length = 1;
    t.names += "/";
    t.root = static_cast<std::uint32_t>(t.nodes.size());
    t.nodes.push_back(root);
    return t;
}

void expect_rect(const TreemapRect& r, float x0, float y0, float x1, float y1) {
    EXPECT_NEAR(r.min_x, x0, 1e-4);
    EXPECT_NEAR(r.min_y, y0, 1e-4);
    EXPECT_NEAR(r.max_x, x1, 1e-4);
    EXPECT_NEAR(r.max_y, y1, 1e-4);
}

TEST(Treemap, SquarifiedRows) {
    {
        SCOPED_TRACE("6 6 4 3 2 2 1 in 6x4");
        const std::vector<double> areas = {6, 6, 4, 3, 2, 2, 1};
        const std::vector<std::size_t> pos = {0, 1, 2, 3, 4, 5, 6};
        std::vector<TreemapRect> out(7);
        squarify_row(pos, areas, {0, 0, 6, 4}, out);
        expect_rect(out[0], 0, 0, 3, 2);
        expect_rect(out[1], 0, 2, 3, 4);
        expect_rect(out[2], 3, 0, 3 + 12.0f / 7, 7.0f / 3);
        expect_rect(out[3], 3 + 12.0f / 7, 0, 6, 7.0f / 3);
    }
    {
        SCOPED_TRACE("two equal children in a square");
        const DiskTree t = flat_tree({5, 5});
        std::vector<TreemapCell> cells;
        disk_usage_layout(t, t.root, {}, {0, 0, 100, 100}, cells);
        ASSERT_EQ(cells.size(), 3u);
        expect_rect(cells[1].rect, 0, 0, 100, 50);
        expect_rect(cells[2].rect, 0, 50, 100, 100);
        EXPECT_EQ(cells[2].index_path, (std::vector<std::uint32_t>{1}));
        EXPECT_EQ(cells[2].depth, 1u);
    }
}

TEST(Treemap, LayoutRules) {
    struct Case {
        const char* what;
        std::vector<std::uint64_t> sizes;
        TreemapRect rect;
        std::vector<std::uint32_t> zoom;  // non-empty: the shown node is below the root
        std::size_t cells;
    } cases[] = {
        {"a child of size 0 gets no cell", {10, 0}, {0, 0, 100, 100}, {}, 2},
        {"a child under 1 point gets no cell", {100000, 1}, {0, 0, 100, 100}, {}, 2},
        {"7x7 is not subdivided", {1, 1}, {0, 0, 7, 7}, {}, 1},
        {"5x10 is subdivided", {1, 1}, {0, 0, 5, 10}, {}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DiskTree t = flat_tree(c.sizes);
        std::vector<TreemapCell> cells;
        disk_usage_layout(t, t.root, c.zoom, c.rect, cells);
        EXPECT_EQ(cells.size(), c.cells);
    }
    // Zoomed (depth 1): the contents start 1.5 points inside the area.
    const DiskTree t = flat_tree({4});
    std::vector<TreemapCell> cells;
    disk_usage_layout(t, t.root, {0}, {0, 0, 100, 100}, cells);
    ASSERT_EQ(cells.size(), 2u);
    expect_rect(cells[0].rect, 0, 0, 100, 100);
    expect_rect(cells[1].rect, 1.5f, 1.5f, 98.5f, 98.5f);
}

TEST(Treemap, ColoursByExtension) {
    EXPECT_EQ(extension_colour("txt"), (TreemapColour{101, 202, 224}));
    EXPECT_EQ(extension_colour("jpg"), (TreemapColour{224, 101, 183}));
    struct Case {
        std::string name;
        bool is_dir;
        TreemapColour colour;
    } cases[] = {
        {"Photo.JPG", false, extension_colour("jpg")},
        {"photo.jpg", false, extension_colour("jpg")},
        {".gitignore", false, kTreemapNoExtensionColour},
        {"Makefile", false, kTreemapNoExtensionColour},
        {"notes.", false, kTreemapNoExtensionColour},
        {"..", false, kTreemapNoExtensionColour},
        {"empty", true, kTreemapFolderColour},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DiskTree t;
        t.names = c.name;
        DiskNode n;
        n.name_length = static_cast<std::uint32_t>(c.name.size());
        n.is_dir = c.is_dir;
        EXPECT_EQ(treemap_leaf_colour(t, n), c.colour);
    }
}

}  // namespace
}  // namespace tf
