// The libFuzzer entry of one target program: TF_FUZZ_ENTRY names its entry point
// (fuzz/CMakeLists.txt sets it for each program).
#include <cstddef>
#include <cstdint>

#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tf::fuzz::TF_FUZZ_ENTRY(data, size);
}
