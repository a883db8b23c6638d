#pragma once
// A fresh folder under the system's temporary folder (or a given base), removed with
// everything in it when the object goes. Permissions of the top folder are given back
// first, so a test that made it unreadable still cleans up. A tree that something may still
// be changing (a worker that did not end) is kept instead (keep()).
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "util/path_utf8.h"

namespace tf::test {

class TempDir {
public:
    // A name of its own (tf-test- and six random letters or digits), made by this object
    // alone: a name that exists already is never taken over. Only its owner may enter it.
    explicit TempDir(const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
        static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::random_device seed;
        std::mt19937 gen(seed());
        std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
        for (int attempt = 0; attempt < 1000; ++attempt) {
            std::string name = "tf-test-";
            for (int i = 0; i < 6; ++i) name += kChars[pick(gen)];
            std::error_code ec;
            if (std::filesystem::create_directory(base / name, ec)) {
                path_ = base / name;
                std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::replace, ec);
                return;
            }
            if (ec) throw std::system_error(ec, "create_directory " + (base / name).string());
        }
        throw std::system_error(std::make_error_code(std::errc::file_exists), "TempDir in " + base.string());
    }
    ~TempDir() {
        if (kept_) return;
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder stays when this object goes.
    void keep() { kept_ = true; }
    // `name` is UTF-8 text (a path's narrow form would read the ANSI code page on Windows).
    std::filesystem::path operator/(std::string_view name) const { return path_ / path_from_utf8(name); }

private:
    std::filesystem::path path_;
    bool kept_ = false;
};

}  // namespace tf::test
