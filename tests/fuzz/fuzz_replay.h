#pragma once
// The corpus replay: every file of fuzz/corpus/<target>/ run through the target's entry
// point, as its fuzzer runs it (a broken promise aborts the program with its message).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/test_paths.h"

namespace tf::test {

using FuzzEntry = int (*)(const std::uint8_t* data, std::size_t size);

inline std::filesystem::path fuzz_corpus(const char* target) {
    return tf::test::source_dir() / "fuzz" / "corpus" / target;
}

inline void replay_corpus(const char* target, FuzzEntry entry) {
    std::size_t count = 0;
    for (const auto& e : std::filesystem::directory_iterator(fuzz_corpus(target))) {
        SCOPED_TRACE(e.path().string());
        const std::string bytes = read_file(e.path());
        EXPECT_EQ(entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
        ++count;
    }
    EXPECT_GT(count, 0u) << fuzz_corpus(target);
}

}  // namespace tf::test
