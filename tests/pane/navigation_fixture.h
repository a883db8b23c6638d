#pragma once
// The navigation tests' tab: shown on folder a of a tree a/b, a/f.txt, c.
#include <filesystem>

#include <gtest/gtest.h>

#include "pane/navigation.h"
#include "pane/tab.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tf {

class Nav : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "a" / "b");
        std::filesystem::create_directories(dir / "c");
        test::write_file(dir / "a" / "f.txt", "x");
        tab = tab_new(dir / "a", false);
    }
    test::TempDir dir;
    Tab tab;
};

}  // namespace tf
