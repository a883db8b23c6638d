/*
 * Turns the compile-time names TF_SOURCE_DIR and TF_BINARY_DIR into paths, each built once at its
 * first use.
 */
#include "support/test_paths.h"

namespace tf::test {

const std::filesystem::path& source_dir() {
    static const std::filesystem::path dir(TF_SOURCE_DIR);
    return dir;
}

const std::filesystem::path& binary_dir() {
    static const std::filesystem::path dir(TF_BINARY_DIR);
    return dir;
}

}  // namespace tf::test
