// Frame time of the details view, headless: a real ImGui
// context with the program's fonts and style, the whole pane area drawn and rendered to
// draw lists once per iteration, over listings of 1k, 10k and 100k rows made in memory.
//   scroll      the cursor jumps every frame with a scroll request (a new range of rows)
//   filter      "invoice-1" typed one character per frame, then frames with it unchanged
//   size_sort   sorted by Size while folder sizes arrive (20 more folders known per frame)
// No OpenGL (bench/headless_ui.h).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <unordered_map>

#include "app/app.h"
#include "headless_ui.h"
#include "pane/sort.h"
#include "pane_bench_data.h"
#include "views/view_area.h"

namespace {

using tf::bench::Headless;

// One frame of the whole pane area.
void draw_panes(Headless& h, tf::App& app) {
    h.frame([&] { tf::pane_area(app, ImVec2(0, 0), ImGui::GetIO().DisplaySize); });
}

std::unique_ptr<tf::App> make_app(std::size_t rows) {
    auto app = std::make_unique<tf::App>();
    for (auto& pane : app->panes) {
        tf::Tab tab;
        tab.path = "/home/user/big";
        tab.entries = tf::Listing::from_entries(tab.path, tf::bench::bench_rows(rows));
        tf::sort_entries(tab.entries, tab.sort_column, tab.sort_order);
        tab.entries.insert_parent("/home/user");
        tab.listing_generation = 1;
        pane.tabs.push_back(std::move(tab));
    }
    return app;
}

void warm_up(Headless& h, tf::App& app) {
    for (int i = 0; i < 5; ++i) draw_panes(h, app);  // fonts built, icons rasterised
    h.reset_times();
}

void BM_DetailsScroll(benchmark::State& state) {
    Headless h;
    auto app = make_app(static_cast<std::size_t>(state.range(0)));
    warm_up(h, *app);
    tf::Tab& tab = tf::active_tab(app->panes[0]);
    std::size_t frame = 0;
    for (auto _ : state) {
        tab.cursor = (frame * 7919) % tab.entries.size();
        tab.scroll_to_cursor = true;
        draw_panes(h, *app);
        ++frame;
    }
    state.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
    h.report(state);
}

void BM_DetailsFilter(benchmark::State& state) {
    Headless h;
    auto app = make_app(static_cast<std::size_t>(state.range(0)));
    warm_up(h, *app);
    tf::Tab& tab = tf::active_tab(app->panes[0]);
    tab.focus_filter = true;
    const std::string typed = "invoice-1";
    std::size_t frame = 0;
    for (auto _ : state) {
        const std::size_t k = frame % 30;  // 9 keystrokes, then 21 frames unchanged
        tab.filter = typed.substr(0, std::min(k + 1, typed.size()));
        draw_panes(h, *app);
        ++frame;
    }
    h.report(state);
}

void BM_DetailsSizeSortWhileSizesArrive(benchmark::State& state) {
    Headless h;
    auto app = make_app(static_cast<std::size_t>(state.range(0)));
    tf::Tab& tab = tf::active_tab(app->panes[0]);
    tab.sort_column = tf::SortColumn::Size;
    tab.sort_order = tf::SortOrder::Desc;
    tab.entries.erase_if([](const tf::RowView& e) { return e.is_parent; });
    tf::sort_entries(tab.entries, tab.sort_column, tab.sort_order);
    tab.entries.insert_parent("/home/user");
    ++tab.listing_generation;
    std::vector<std::string> folders;
    for (const auto& e : tab.entries)
        if (e.is_dir && !e.is_parent) folders.push_back(e.path().native());
    std::unordered_map<std::string, std::uint64_t> known;
    app->pane_views.hooks.request_folder_size = [&](tf::App&,
                                                    const std::filesystem::path& p) -> std::optional<std::uint64_t> {
        auto it = known.find(p.native());
        if (it == known.end()) return std::nullopt;
        return it->second;
    };
    warm_up(h, *app);
    std::size_t next = 0;
    std::uint64_t resorts = 0;
    for (auto _ : state) {
        // Twenty more folder sizes reach the cache in this frame (the workers' results).
        for (int k = 0; k < 20 && !folders.empty(); ++k, ++next)
            known[folders[(next * 7) % folders.size()]] = (next * 2654435761u) % 50'000'000'000ull;
        const auto gen = tab.listing_generation;
        draw_panes(h, *app);
        resorts += tab.listing_generation != gen;
    }
    state.counters["resorted_frames"] = static_cast<double>(resorts);
    h.report(state);
}

BENCHMARK(BM_DetailsScroll)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetailsFilter)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetailsSizeSortWhileSizesArrive)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
