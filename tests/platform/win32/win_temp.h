#pragma once
// A folder of its own under the user's temporary folder for one test, removed with
// everything in it when the test ends.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tf::test {

class WinTempFolder {
public:
    WinTempFolder() {
        static unsigned counter = 0;
        wchar_t base[MAX_PATH + 2] = {};
        ::GetTempPathW(MAX_PATH + 2, base);
        for (;;) {
            path_ =
                std::filesystem::path(base) / (L"tf-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                               std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(++counter));
            if (::CreateDirectoryW(path_.c_str(), nullptr)) break;
        }
    }
    ~WinTempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    WinTempFolder(const WinTempFolder&) = delete;
    WinTempFolder& operator=(const WinTempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The path's text in UTF-8 (the narrow text of a path is in the ANSI code page).
inline std::string utf8_of(const std::filesystem::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

inline void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace tf::test
