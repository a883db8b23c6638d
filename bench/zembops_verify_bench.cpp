// A verified copy of one file (64 MiB by default, 1 GiB with TF_BENCH_VERIFY_1G=1): the copy
// job with verification as a whole process (tf_copy_probe --verify) beside what a user
// would type for the same guarantee: `cp`, `sync FILE` (an fsync of the copy alone), the
// copy's cached pages dropped (`dd oflag=nocache conv=notrunc,fdatasync count=0`), then
// `sha256sum` of the source and of the copy, both at once, and the two digests compared.
// The runs alternate, A B then B A, with the output removed and its file system written
// back (untimed) before each; the counters are alternate()'s. Counter `side_by_side`:
// whether the job hashes the two files at once here.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "zembops/checksum/pair_hash.h"
#include "zembops_bench_util.h"

namespace {

std::uint64_t verify_bytes() {
    const char* big = std::getenv("TF_BENCH_VERIFY_1G");
    return (big != nullptr && std::string(big) == "1" ? 1024ull : 64ull) << 20;
}

const zb::fs::path& verify_source() {
    static const zb::fs::path p = [] {
        auto f = zb::bench_root() / "verify-source.bin";
        zb::write_random_file(f, verify_bytes(), 11);
        zb::sync_file_system_of(f);
        return f;
    }();
    return p;
}

// $1 the source, $2 the copy, $3 a folder for the two digests.
constexpr const char* kAnchorScript =
    "cp \"$1\" \"$2\" && sync \"$2\" && dd of=\"$2\" oflag=nocache conv=notrunc,fdatasync count=0 status=none && "
    "{ sha256sum \"$1\" >\"$3/a\" & sha256sum \"$2\" >\"$3/b\"; wait; } && "
    "a=$(cut -d' ' -f1 \"$3/a\") && b=$(cut -d' ' -f1 \"$3/b\") && [ ${#a} -eq 64 ] && [ \"$a\" = \"$b\" ]";

void BM_VerifiedCopy_ZembopsVsCpSyncDropSha256sum(benchmark::State& state) {
    const auto& src = verify_source();
    const auto out = zb::bench_root() / "verify-out";
    const auto sums = zb::bench_root() / "verify-sums";
    zb::fs::create_directories(sums);
    const auto copy = out / src.filename();
    zb::alternate(state, {TF_COPY_PROBE, "--verify", src.string(), out.string()},
                  {"sh", "-c", kAnchorScript, "sh", src.string(), copy.string(), sums.string()}, [&] {
                      zb::clean_output(out);
                      zb::fs::create_directories(out);
                  });
    zembops::PairHasher hasher;
    state.counters["side_by_side"] = hasher.side_by_side(src, copy) ? 1 : 0;
    zb::clean_output(out);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * verify_bytes()));
}

}  // namespace

BENCHMARK(BM_VerifiedCopy_ZembopsVsCpSyncDropSha256sum)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
