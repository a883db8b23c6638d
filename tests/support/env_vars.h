#pragma once
// Environment variables a test sets, each system's way (the Windows C runtime has no
// setenv: it keeps a copy of the environment of its own beside the process's), and a guard
// that puts the variables it names back as they were when it goes. Values are UTF-8 text.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tf::test {

// The variable's value, or nullopt when it is not set.
std::optional<std::string> env_var(const std::string& name);
// Sets the variable to `value` (for this process and the programs it starts), or removes
// it for nullopt.
void set_env_var(const std::string& name, const std::optional<std::string>& value);

class ScopedEnvVars {
public:
    explicit ScopedEnvVars(std::vector<std::string> names) {
        for (std::string& n : names) {
            std::optional<std::string> value = env_var(n);
            saved_.emplace_back(std::move(n), std::move(value));
        }
    }
    ~ScopedEnvVars() {
        for (const auto& [name, value] : saved_) set_env_var(name, value);
    }
    ScopedEnvVars(const ScopedEnvVars&) = delete;
    ScopedEnvVars& operator=(const ScopedEnvVars&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace tf::test
