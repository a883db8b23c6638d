#pragma once
// The fixture of the saving tests: the configuration file and the entries a folder holds.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "config_test_env.h"

namespace tf::config_test {

class ConfigSave : public config_test::ConfigTest {
protected:
    std::filesystem::path file() const { return config_dir() / "config.json"; }
    static bool only_expected_entries(const std::filesystem::path& dir, std::vector<std::string> names) {
        std::vector<std::string> seen;
        for (const auto& e : std::filesystem::directory_iterator(dir)) seen.push_back(e.path().filename().string());
        std::sort(seen.begin(), seen.end());
        std::sort(names.begin(), names.end());
        return seen == names;
    }
};

}  // namespace tf::config_test
