#include "video/tools.h"

#include <charconv>
#include <cstdlib>

#include <fmt/format.h>

#include "platform/process.h"
#include "util/lang.h"
#include "util/lossy_utf8.h"

namespace tf {

std::optional<std::filesystem::path> locate_tool_in(std::string_view tool,
                                                    const std::optional<std::filesystem::path>& program_folder,
                                                    const std::optional<std::string>& path_list) {
    if (tool.empty() || tool.find('/') != std::string_view::npos) return std::nullopt;
    const std::string name = platform::executable_file_name(tool);
    if (program_folder && !program_folder->empty()) {
        const std::filesystem::path beside = *program_folder / name;
        if (platform::is_executable_file(beside.native())) return beside;
    }
    const std::string folders = path_list ? *path_list : std::string("/usr/local/bin:/usr/bin:/bin");
    if (auto found = platform::find_in_folders(name, folders)) return std::filesystem::path(*found);
    return std::nullopt;
}

std::optional<std::filesystem::path> locate_tool_exe(std::string_view tool) {
    std::optional<std::filesystem::path> folder;
    if (auto f = platform::executable_folder()) folder = std::filesystem::path(*f);
    std::optional<std::string> path_list;
    if (const char* p = std::getenv("PATH")) path_list = std::string(p);
    return locate_tool_in(tool, folder, path_list);
}

std::string ffmpeg_missing_text() {
    const std::string file = platform::executable_file_name("ffmpeg");
    return fmt::format(
        fmt::runtime(tr("{} introuvable (ni a cote de l'executable, ni dans le PATH). Installez ffmpeg ({}) puis "
                        "reessayez.",
                        "{} not found (neither next to the executable nor on PATH). Install ffmpeg ({}) then try "
                        "again.")),
        file, kFfmpegWebAddress);
}

std::string ffprobe_missing_text() {
    const std::string file = platform::executable_file_name("ffprobe");
    return fmt::format(
        fmt::runtime(tr("{} introuvable (ni a cote de l'executable, ni dans le PATH). Il est fourni avec ffmpeg.",
                        "{} not found (neither next to the executable nor on PATH). It ships alongside ffmpeg.")),
        file);
}

Result<CommandOutput> run_hidden_command(const std::filesystem::path& program,
                                         const std::vector<std::string>& arguments, std::chrono::milliseconds timeout) {
    std::vector<std::string> argv;
    argv.reserve(arguments.size() + 1);
    // A bare name would be searched on PATH; the tools are always given as found.
    argv.push_back(program.native().find('/') == std::string::npos ? "./" + program.native() : program.native());
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto r = platform::run_process(argv, std::size_t{64} << 20, timeout);
    if (!r) return std::unexpected(r.error());
    return CommandOutput{lossy_utf8(r->out), lossy_utf8(r->err), r->exit_code, r->signaled};
}

std::string tool_path_arg(const std::filesystem::path& path) {
    const std::string text = lossy_utf8(path.native());
    if (path.is_absolute()) return text;
    return "./" + text;
}

std::string_view trim_ascii(std::string_view s) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    const std::size_t b = s.find_first_not_of(kSpace);
    if (b == std::string_view::npos) return {};
    const std::size_t e = s.find_last_not_of(kSpace);
    return s.substr(b, e - b + 1);
}

std::optional<double> parse_decimal(std::string_view s) {
    if (s.empty()) return std::nullopt;
    // from_chars takes no leading "+"; a sign may still come before the digits.
    std::string_view body = s;
    if (body.front() == '+') {
        body.remove_prefix(1);
        if (body.empty() || body.front() == '-' || body.front() == '+') return std::nullopt;
    }
    double v = 0;
    const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
    if (ec != std::errc() || ptr != body.data() + body.size()) return std::nullopt;
    return v;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace tf
