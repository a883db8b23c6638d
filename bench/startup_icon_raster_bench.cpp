// The icon set at start: the 88 documents parsed, then each rendered at 16 pixels (the
// size the panes and toolbars draw most), by the program's rasteriser beside librsvg +
// cairo doing the same work in the same run (tests/oracle/svg_oracle.h).
// BM_IconsFreeTypeLibraryMadeAndDone: the cost of a FreeType library made for one render.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <optional>
#include <vector>

#include "oracle/svg_oracle.h"
#include "ui/icon_raster.h"
#include "ui/icon_set.h"

namespace {

using tf::lucide::icon_docs;

template <class Document>
void parse_all(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::optional<Document>> docs;
        docs.reserve(icon_docs().size());
        for (const tf::lucide::IconDoc& d : icon_docs()) docs.push_back(Document::parse(d.svg));
        benchmark::DoNotOptimize(docs.data());
        if (!docs.back()) state.SkipWithError("a document did not parse");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * icon_docs().size()));
}

template <class Document>
void render_all(benchmark::State& state) {
    const int px = static_cast<int>(state.range(0));
    std::vector<Document> docs;
    for (const tf::lucide::IconDoc& d : icon_docs()) docs.push_back(*Document::parse(d.svg));
    for (auto _ : state) {
        for (const Document& doc : docs) {
            auto img = doc.render(px, px);
            benchmark::DoNotOptimize(img);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * docs.size()));
}

void BM_IconsParse88(benchmark::State& state) { parse_all<tf::lucide::SvgDocument>(state); }
BENCHMARK(BM_IconsParse88)->Unit(benchmark::kMicrosecond);
void BM_IconsParse88AnchorLibrsvg(benchmark::State& state) { parse_all<tf::test::RsvgDocument>(state); }
BENCHMARK(BM_IconsParse88AnchorLibrsvg)->Unit(benchmark::kMicrosecond);

void BM_IconsRender88(benchmark::State& state) { render_all<tf::lucide::SvgDocument>(state); }
BENCHMARK(BM_IconsRender88)->Arg(16)->Unit(benchmark::kMicrosecond);
void BM_IconsRender88AnchorLibrsvg(benchmark::State& state) { render_all<tf::test::RsvgDocument>(state); }
BENCHMARK(BM_IconsRender88AnchorLibrsvg)->Arg(16)->Unit(benchmark::kMicrosecond);

// What one FreeType library per render would add to each icon (the rasteriser keeps one
// per thread instead).
void BM_IconsFreeTypeLibraryMadeAndDone(benchmark::State& state) {
    for (auto _ : state) {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) state.SkipWithError("FT_Init_FreeType failed");
        benchmark::DoNotOptimize(lib);
        FT_Done_FreeType(lib);
    }
}
BENCHMARK(BM_IconsFreeTypeLibraryMadeAndDone)->Unit(benchmark::kMicrosecond);

}  // namespace
