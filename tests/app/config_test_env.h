#pragma once
// Test fixture for the configuration tests: a temporary folder, the known-folder
// variables pointed into it, the current folder moved into it; all restored afterwards.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"

namespace tf::config_test {

class ScopedEnv {
public:
    ScopedEnv() {
        for (const char* name : kNames) {
            const char* v = std::getenv(name);
            saved_.emplace_back(v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    ~ScopedEnv() {
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i]) ::setenv(kNames[i], saved_[i]->c_str(), 1);
            else ::unsetenv(kNames[i]);
        }
    }
    static void set(const char* name, const std::string& v) { ::setenv(name, v.c_str(), 1); }
    static void unset(const char* name) { ::unsetenv(name); }

private:
    static constexpr const char* kNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};
    std::vector<std::optional<std::string>> saved_;
};

// A temporary folder holding home/, cfg/ (XDG_CONFIG_HOME), data/ (XDG_DATA_HOME) and
// work/ (the current folder during the test).
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tf-config-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        std::filesystem::create_directories(root_ / "home");
        std::filesystem::create_directories(root_ / "work");
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(root_ / "work");
        ScopedEnv::set("HOME", (root_ / "home").string());
        ScopedEnv::set("XDG_CONFIG_HOME", (root_ / "cfg").string());
        ScopedEnv::set("XDG_DATA_HOME", (root_ / "data").string());
    }
    void TearDown() override {
        std::filesystem::current_path(old_cwd_);
        std::error_code ec;
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root_, ec);
    }

    std::filesystem::path config_dir() const { return root_ / "cfg" / "TarnwickFiler" / "TarnwickFiler" / "config"; }

    std::filesystem::path root_;
    std::filesystem::path old_cwd_;
    ScopedEnv env_;
};

using tf::test::read_file;
using tf::test::write_file;

inline std::string golden(const char* name) {
    return read_file(std::filesystem::path(TF_SOURCE_DIR) / "tests" / "data" / "config" / name);
}

}  // namespace tf::config_test
