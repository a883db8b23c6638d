// Thumbnails per second for 24-megapixel JPEG photographs (6000 x 4000) that the benchmark
// writes itself, shrunk to 112 pixels by the loader's image path on four threads (as the
// four loaders of the cache), beside `vipsthumbnail -s 112` run four at a time
// (`xargs -P4`) as a whole process on the same files. TF_BENCH_THUMBNAILS sets the number
// of photographs (default 4). The comparison is skipped when vipsthumbnail is missing.
#include <benchmark/benchmark.h>
#include <stb/stb_image_write.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_ops.h"
#include "platform/process.h"
#include "thumbnails/image_decode.h"
#include "util/channel.h"

namespace {

namespace fs = std::filesystem;

int photo_count() {
    const char* v = std::getenv("TF_BENCH_THUMBNAILS");
    const int n = v != nullptr ? std::atoi(v) : 0;
    return n > 0 ? n : 4;
}

void append(void* ctx, void* data, int size) {
    static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// The photographs, written once per count and kept between runs.
const std::vector<fs::path>& photos() {
    static const std::vector<fs::path> files = [] {
        const int n = photo_count();
        const fs::path dir = fs::temp_directory_path() / ("tf-bench-thumbnails-" + std::to_string(n));
        fs::create_directories(dir);
        std::vector<fs::path> out;
        constexpr int w = 6000, h = 4000;
        std::vector<std::uint8_t> rgb;
        for (int i = 0; i < n; ++i) {
            const fs::path p = dir / ("photo" + std::to_string(i) + ".jpg");
            out.push_back(p);
            if (fs::exists(p)) continue;
            if (rgb.empty()) rgb.resize(static_cast<std::size_t>(w) * h * 3);
            std::uint32_t seed = 12345u + static_cast<std::uint32_t>(i);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    seed = seed * 1664525u + 1013904223u;
                    const std::size_t at = (static_cast<std::size_t>(y) * w + x) * 3;
                    const unsigned noise = (seed >> 24) & 31;
                    rgb[at] = static_cast<std::uint8_t>((x * 255 / w + noise) & 255);
                    rgb[at + 1] = static_cast<std::uint8_t>((y * 255 / h + noise) & 255);
                    rgb[at + 2] = static_cast<std::uint8_t>(((x + y) * 127 / (w + h) + i * 40) & 255);
                }
            std::string bytes;
            stbi_write_jpg_to_func(append, &bytes, w, h, 3, rgb.data(), 90);
            const fs::path tmp = p.string() + ".part";
            std::ofstream(tmp, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            fs::rename(tmp, p);
        }
        return out;
    }();
    return files;
}

// Every photograph shrunk once per iteration by four platform threads taking the next
// photograph in turn, as the cache's four loaders do.
void BM_Thumbnails_Loader4(benchmark::State& state) {
    const auto& files = photos();
    for (auto _ : state) {
        auto next = std::make_shared<std::atomic<std::size_t>>(0);
        auto [tx, rx] = tf::make_channel<bool>();
        for (int t = 0; t < 4; ++t) {
            const bool started = tf::platform::spawn_detached_thread(
                [&files, next, tx] {
                    bool ok = true;
                    for (std::size_t i = next->fetch_add(1); i < files.size(); i = next->fetch_add(1)) {
                        auto img = tf::load_image_thumbnail(files[i], "jpg", 112);
                        ok = ok && img && img->width == 112;
                    }
                    tx.send(ok);
                },
                std::size_t{8} << 20);
            if (!started) state.SkipWithError("no thread");
        }
        tx = tf::Sender<bool>();
        bool ok = true, done = false;
        while (rx.recv(done) == tf::RecvStatus::Value) ok = ok && done;
        if (!ok) state.SkipWithError("a photograph did not shrink to 112");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.size()));
}

void BM_Thumbnails_Vipsthumbnail4(benchmark::State& state) {
    const auto& files = photos();
    if (!tf::platform::find_on_path("vipsthumbnail")) {
        state.SkipWithError("vipsthumbnail is not installed (libvips-tools)");
        return;
    }
    const fs::path out = fs::temp_directory_path() / "tf-bench-thumbnails-vips";
    fs::create_directories(out);
    const std::string script = "cd '" + files.front().parent_path().string() +
                               "' && ls *.jpg | xargs -P4 -n1 vipsthumbnail -s 112 -o '" + out.string() + "/%s.png'";
    for (auto _ : state) {
        auto r = tf::platform::run_process({"sh", "-c", script});
        if (!r || r->exit_code != 0) state.SkipWithError("vipsthumbnail failed");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.size()));
    std::error_code ec;
    fs::remove_all(out, ec);
}

}  // namespace

BENCHMARK(BM_Thumbnails_Vipsthumbnail4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Thumbnails_Loader4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
