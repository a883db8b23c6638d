// First pages of PDF files and frames of video files made into thumbnails.
// PDF: documents the benchmark writes itself (ten pages of lines, boxes and text each),
// page 1 drawn 112 pixels wide by the PDF renderer one file after the other, beside one
// `vipsthumbnail -s 112` process over the same files. Video: clips made by the installed
// ffmpeg, a frame fitted into 112 pixels through the shell thumbnail path (which runs
// ffmpeg), beside the same ffmpeg command line run directly. TF_BENCH_PDF_FILES (default
// 10) and TF_BENCH_VIDEO_CLIPS (default 4) set the numbers of files.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/pdf_make.h"
#include "thumbnails/pdf_render.h"
#include "thumbnails/shell_thumbnail.h"

namespace {

namespace fs = std::filesystem;

// Reads a file count from the environment. An unset variable, text that starts with no number,
// zero and negative values all give the fallback, so the result is positive as long as the
// fallback is.
int env_count(const char* name, int fallback) {
    const char* v = std::getenv(name);
    const int n = v != nullptr ? std::atoi(v) : 0;
    return n > 0 ? n : fallback;
}

// A page of an A4 document: a grid of lines, filled boxes and lines of text.
std::string page_content(int page) {
    std::string c = "0.2 0.2 0.2 RG 0.5 w\n";
    // y runs from 60 to 780 in steps of 20, which gives 37 horizontal lines.
    for (int y = 60; y < 800; y += 20) c += "40 " + std::to_string(y) + " m 555 " + std::to_string(y) + " l S\n";
    // Eight boxes to a row, 64 apart, in five rows 140 apart: the last box starts at 488, 640 and
    // ends at 538, 730, inside the 595 x 842 page. The remainder is taken before the division, so
    // red runs from 0.0 to 0.9; box 1 of page 0 gets 37 % 10 / 10.0 = 0.7, and each further page
    // shifts it by a tenth.
    for (int i = 0; i < 40; ++i)
        c += std::to_string((i * 37 + page * 11) % 10 / 10.0) + " 0.4 0.7 rg " + std::to_string(40 + (i % 8) * 64) +
             " " + std::to_string(80 + (i / 8) * 140) + " 50 90 re f\n";
    c += "BT /F1 9 Tf 0 0 0 rg 45 780 Td 11 TL\n";
    // The ' operator moves down one leading of 11 before it shows its string, so the first line
    // sits at 769 and the sixtieth at 120. The text must stay free of unbalanced parentheses and
    // backslashes, as it is put into the PDF string unescaped.
    for (int line = 0; line < 60; ++line)
        c += "(Page " + std::to_string(page + 1) + ", line " + std::to_string(line + 1) +
             ": the quick brown fox jumps over the lazy dog 0123456789) '\n";
    c += "ET\n";
    return c;
}

// Object numbers are positions in the vector plus one: catalog 1, page tree 2, font 3, then a page
// and its content stream in turn, so page p is object 4 + 2p and its stream 5 + 2p. The references
// written into the objects rely on this order; an object added before the pages shifts none of the
// computed numbers but must come after the font.
std::string document(int pages) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    for (int p = 0; p < pages; ++p) {
        const std::size_t page_obj = objects.size() + 1;
        const std::string content = page_content(p);
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " +
                          std::to_string(page_obj + 1) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        // The length counts the newline that ends the content, which also puts endstream on its
        // own line.
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
        kids += std::to_string(page_obj) + " 0 R ";
    }
    // The page tree can be filled in only now that the page numbers are known; ten pages list 4, 6
    // and so on up to 22.
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    return tf::test::pdf_from_objects(objects);
}

const fs::path& work() {
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / "tf-bench-pdf-video";
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// Each file holds the same ten-page document under its own name. They are written again in every
// run, on the first call, so a change to the page content takes effect without clearing the
// folder.
const std::vector<fs::path>& pdfs() {
    static const std::vector<fs::path> files = [] {
        std::vector<fs::path> out;
        const fs::path dir = work() / "pdf";
        fs::create_directories(dir);
        const std::string bytes = document(10);
        for (int i = 0; i < env_count("TF_BENCH_PDF_FILES", 10); ++i) {
            out.push_back(dir / ("doc" + std::to_string(i) + ".pdf"));
            std::ofstream(out.back(), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        return out;
    }();
    return files;
}

// Looked up once per run; an empty path means ffmpeg was not found, which leaves clips() empty and
// both video benchmarks skipped.
std::string ffmpeg() {
    static const std::string path = [] {
        auto p = tf::platform::find_on_path("ffmpeg");
        return p ? *p : std::string();
    }();
    return path;
}

// 5-s 1280x720 H.264 clips, made once and kept between runs.
const std::vector<fs::path>& clips() {
    static const std::vector<fs::path> files = [] {
        std::vector<fs::path> out;
        if (ffmpeg().empty()) return out;
        const fs::path dir = work() / "video";
        fs::create_directories(dir);
        for (int i = 0; i < env_count("TF_BENCH_VIDEO_CLIPS", 4); ++i) {
            const fs::path p = dir / ("clip" + std::to_string(i) + ".mp4");
            // Existence is the only test, so a changed clip recipe needs the old files deleted
            // first. Raising the count from 4 to 6 makes just clip4 and clip5.
            if (!fs::exists(p)) {
                // The temporary name still ends in .mp4 because ffmpeg picks the container from
                // the extension.
                const fs::path part = dir / ("clip" + std::to_string(i) + ".part.mp4");
                auto r = tf::platform::run_process({ffmpeg(), "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                                    "-f", "lavfi", "-i", "testsrc2=s=1280x720:r=30:d=5", "-c:v",
                                                    "libx264", "-preset", "veryfast", part.string()});
                // One failed clip empties the whole list, and the static keeps it empty for the
                // rest of the run.
                if (!r || r->exit_code != 0) return std::vector<fs::path>{};
                // Renamed only after ffmpeg succeeded, so an interrupted encode is not taken for a
                // finished clip next time.
                fs::rename(part, p);
            }
            out.push_back(p);
        }
        return out;
    }();
    return files;
}

void BM_PdfFirstPage_Renderer(benchmark::State& state) {
    const auto& files = pdfs();
    for (auto _ : state)
        for (const fs::path& f : files) {
            auto img = tf::render_pdf_thumbnail(f, 112);
            if (!img || img->width != 112) return state.SkipWithError("a first page was not drawn 112 wide");
            benchmark::DoNotOptimize(img->rgba.data());
        }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.size()));
}

void BM_PdfFirstPage_Vipsthumbnail(benchmark::State& state) {
    const auto& files = pdfs();
    if (!tf::platform::find_on_path("vipsthumbnail"))
        return state.SkipWithError("vipsthumbnail is missing (libvips-tools)");
    const fs::path out = work() / "pdf-vips";
    fs::create_directories(out);
    // One process takes all the files, so its start-up cost is spread over them. vipsthumbnail
    // itself replaces %s with the input's base name.
    std::vector<std::string> argv = {"vipsthumbnail", "-s", "112", "-o", (out / "%s.png").string()};
    for (const fs::path& f : files) argv.push_back(f.string());
    for (auto _ : state) {
        auto r = tf::platform::run_process(argv);
        if (!r || r->exit_code != 0) return state.SkipWithError("vipsthumbnail failed");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.size()));
}

void BM_VideoFrame_ShellThumbnail(benchmark::State& state) {
    const auto& files = clips();
    if (files.empty()) return state.SkipWithError("ffmpeg is missing or could not make the clips");
    tf::ShellThumbnailSettings settings;
    settings.ffmpeg = ffmpeg();
    for (auto _ : state)
        for (const fs::path& f : files) {
            auto img = tf::shell_thumbnail_thread(f, 112, settings);
            // The clips are 1280 x 720, so fitting into 112 is bound by the width; a portrait clip
            // would fail this check.
            if (!img || img->width != 112) return state.SkipWithError("a frame was not made 112 wide");
        }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.size()));
}

void BM_VideoFrame_FfmpegDirect(benchmark::State& state) {
    const auto& files = clips();
    if (files.empty()) return state.SkipWithError("ffmpeg is missing or could not make the clips");
    for (auto _ : state)
        for (const fs::path& f : files) {
            // The seek to one second lies inside the five-second clips, and the file: prefix keeps
            // a colon in the path from being read as a protocol.
            auto r =
                tf::platform::run_process({ffmpeg(), "-nostdin", "-v", "error", "-ss", "1", "-i", "file:" + f.string(),
                                           "-frames:v", "1", "-f", "image2pipe", "-c:v", "png", "-"},
                                          std::size_t{64} << 20);
            // ffmpeg can exit with 0 without having written a frame, hence the check for empty
            // output.
            if (!r || r->exit_code != 0 || r->out.empty()) return state.SkipWithError("ffmpeg gave no frame");
        }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.size()));
}

}  // namespace

// Wall-clock time is used because the child processes' work would not show in this process's CPU
// time.
BENCHMARK(BM_PdfFirstPage_Vipsthumbnail)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PdfFirstPage_Renderer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VideoFrame_FfmpegDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VideoFrame_ShellThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
