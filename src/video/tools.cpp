/*
 * Locates the ffmpeg programs, runs them to completion and reads the text they print. A search
 * tries the running program's own folder first and the search path second. The path found goes to
 * run_hidden_command, which puts it in front of the arguments and returns both outputs as valid
 * UTF-8. The argument and number helpers at the end are shared by the probe and the command
 * builder.
 */
#include "video/tools.h"

#include <charconv>
#include <cstdlib>

#include <fmt/format.h>

#include "platform/process.h"
#include "util/lang.h"
#include "util/lossy_utf8.h"
#include "util/path_compare.h"

namespace tf {

namespace {

// A tool is named by its bare name: anything that names a folder is refused.
bool is_bare_tool_name(std::string_view tool) {
    // With drive syntax the backslash and colon are refused too, since "C:ffmpeg" names a drive.
    // This keeps the later join with a folder inside that folder.
    return !tool.empty() &&
           tool.find_first_of(kLocalPathSyntax == PathSyntax::Drive ? "/\\:" : "/") == std::string_view::npos;
}

std::optional<std::filesystem::path> beside_program(const std::string& name,
                                                    const std::optional<std::filesystem::path>& program_folder) {
    // An empty folder has to stop here: joined with the name it would give a relative path, looked
    // up from the current directory.
    if (!program_folder || program_folder->empty()) return std::nullopt;
    std::filesystem::path beside = *program_folder / path_from_utf8(name);
    if (!platform::is_executable_file(path_utf8(beside))) return std::nullopt;
    return beside;
}

}  // namespace

std::optional<std::filesystem::path> locate_tool_in(std::string_view tool,
                                                    const std::optional<std::filesystem::path>& program_folder,
                                                    const std::optional<std::string>& path_list) {
    if (!is_bare_tool_name(tool)) return std::nullopt;
    const std::string name = platform::executable_file_name(tool);
    if (auto beside = beside_program(name, program_folder)) return beside;
    // The default list serves only when PATH is not set. A PATH that is set but empty is passed on
    // as it is.
    const std::string folders = path_list ? *path_list : std::string("/usr/local/bin:/usr/bin:/bin");
    if (auto found = platform::find_in_folders(name, folders)) return path_from_utf8(*found);
    return std::nullopt;
}

// Takes the folder and the search path from the running process; when that folder cannot be told,
// only the search path is used.
std::optional<std::filesystem::path> locate_tool_exe(std::string_view tool) {
    if (!is_bare_tool_name(tool)) return std::nullopt;
    const std::string name = platform::executable_file_name(tool);
    std::optional<std::filesystem::path> folder;
    if (auto f = platform::executable_folder()) folder = path_from_utf8(*f);
    if (auto beside = beside_program(name, folder)) return beside;
    if (auto found = platform::find_on_path(name)) return path_from_utf8(*found);
    return std::nullopt;
}

std::string ffmpeg_missing_text() {
    const std::string file = platform::executable_file_name("ffmpeg");
    // fmt::runtime is needed because the text is picked at run time, so the compiler cannot check
    // it. Both translations must keep two placeholders, the file first and the address second.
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
    argv.push_back(tool_program_arg(program));
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto r = platform::run_process(argv, std::size_t{64} << 20, timeout);
    // Only a failed run is an error here. A program that ran and exited with a non-zero code comes
    // back as a normal result, so callers that care must look at `exit_code`.
    if (!r) return std::unexpected(r.error());
    return CommandOutput{lossy_utf8(r->out), lossy_utf8(r->err), r->exit_code, r->signaled};
}

// A bare name would be searched on the search path; the tools are always given as found.
std::string tool_program_arg(const std::filesystem::path& program) {
    if (program.has_parent_path()) return path_utf8(program);
    return "./" + path_utf8(program);
}

std::string tool_path_arg(const std::filesystem::path& path) {
    const std::string text = path_display(path);
    // A path from a root (C:\v.mp4, \\server\share\v.mp4, \v.mp4, /v.mp4) or from a drive
    // (C:v.mp4) is read as a file already; "./" in front would move it below this folder.
    if (path.has_root_name() || path.has_root_directory()) return text;
    // A file named "-v.mp4" becomes "./-v.mp4", which ffmpeg cannot take for an option.
    return "./" + text;
}

// The result is a view into the caller's text and must not outlive it; text of blanks only gives
// an empty view.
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
    // "+1.5" reads as 1.5, while a lone "+", "+-1" and "++1" are refused.
    if (body.front() == '+') {
        body.remove_prefix(1);
        if (body.empty() || body.front() == '-' || body.front() == '+') return std::nullopt;
    }
    double v = 0;
    // from_chars ignores the locale, so the point is the decimal sign everywhere. The end check
    // refuses trailing text such as "12abc" or "12 ", so callers trim first.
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
    // The loop has left only digits, so what can still fail is the range: 18446744073709551615
    // reads, one more gives nullopt.
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace tf
