// Loading a text file into the editor: 8 MiB of Windows-1252 text (every line holds
// accented letters, so the file is not UTF-8) decoded to UTF-8 with its line endings,
// beside `iconv -f WINDOWS-1252 -t UTF-8` run on the same file as a whole process; and the
// save's encoding of the same text back to Windows-1252. TF_BENCH_EDITOR_MIB sets the size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#include "editor/text_decode.h"
#include "editor/text_encode.h"
#include "zembops_bench_util.h"

namespace {

std::size_t bench_bytes() {
    const char* env = std::getenv("TF_BENCH_EDITOR_MIB");
    const long mib = env ? std::atol(env) : 8;
    return static_cast<std::size_t>(mib > 0 ? mib : 8) * 1024 * 1024;
}

const std::filesystem::path& bench_file() {
    static const std::filesystem::path path = [] {
        const auto p = std::filesystem::temp_directory_path() / "tf_bench_editor_cp1252.txt";
        const std::string line =
            "Caf\xE9 cr\xE8me br\xFBl\xE9"
            "e, na\xEFve fa\xE7"
            "ade \x80 12345\r\n";
        std::string bytes;
        const std::size_t n = bench_bytes();
        bytes.reserve(n);
        while (bytes.size() + line.size() <= n) bytes += line;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }();
    return path;
}

void BM_EditorLoad_Windows1252(benchmark::State& state) {
    const auto& path = bench_file();
    for (auto _ : state) {
        tf::DecodeResult r = tf::decode_text_file(path);
        if (!std::holds_alternative<tf::DecodedFile>(r)) state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

void BM_EditorLoad_Iconv(benchmark::State& state) {
    const std::string path = bench_file().string();
    for (auto _ : state)
        if (!zb::run_tool({"iconv", "-f", "WINDOWS-1252", "-t", "UTF-8", path})) state.SkipWithError("iconv failed");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

void BM_EditorSave_EncodeWindows1252(benchmark::State& state) {
    const tf::DecodeResult r = tf::decode_text_file(bench_file());
    const auto& d = std::get<tf::DecodedFile>(r).decoded;
    for (auto _ : state) benchmark::DoNotOptimize(tf::encode_text(d.text, d));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(d.text.size()));
}

}  // namespace

BENCHMARK(BM_EditorLoad_Iconv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditorLoad_Windows1252)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditorSave_EncodeWindows1252)->Unit(benchmark::kMillisecond)->UseRealTime();
