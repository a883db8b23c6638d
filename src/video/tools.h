#pragma once
// Finding ffmpeg and ffprobe and running them as hidden children whose output is kept,
// plus the small text readers their outputs need.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/error.h"

namespace tf {

// The tool in the running program's folder when it is an executable file there, else
// the first one on the system's search path (the absolute folders of PATH). Searched
// again on every call.
std::optional<std::filesystem::path> locate_tool_exe(std::string_view tool);
// The same search with the program's folder and the list of PATH given (nullopt: not
// set, "/usr/local/bin:/usr/bin:/bin").
std::optional<std::filesystem::path> locate_tool_in(std::string_view tool,
                                                    const std::optional<std::filesystem::path>& program_folder,
                                                    const std::optional<std::string>& path_list);

// The web address named in the alert of a missing ffmpeg.
inline constexpr const char* kFfmpegWebAddress = "https://ffmpeg.org/download.html";
// The alerts of a tool the search did not find, naming the file the system looks for
// ("ffmpeg not found (neither next to the executable nor on PATH). ..."), in the language
// of the moment.
std::string ffmpeg_missing_text();
std::string ffprobe_missing_text();

// The time-outs of the short runs: a probe of the input or of a finished output, and
// each listing or test encode of the encoder detection.
inline constexpr std::chrono::milliseconds kProbeTimeout{30'000};
inline constexpr std::chrono::milliseconds kTestEncodeTimeout{10'000};

struct CommandOutput {
    std::string out;    // standard output, invalid UTF-8 replaced by U+FFFD
    std::string err;    // standard error, the same
    int exit_code = 0;  // 128 + N when killed by signal N
    bool signaled = false;
};
// Runs `program` with `arguments` (each one argument, no shell), stdin from /dev/null,
// and waits for it; a non-zero exit still gives both texts. Error: it could not be started, or
// it was stopped at the time-out.
Result<CommandOutput> run_hidden_command(const std::filesystem::path& program,
                                         const std::vector<std::string>& arguments, std::chrono::milliseconds timeout);

// The program itself as the first argument of its command line: a path with a folder as
// it is, a bare name behind "./" so that it is never looked up on the search path.
std::string tool_program_arg(const std::filesystem::path& program);

// A path as an argument of ffmpeg or ffprobe: paths from a root or a drive as they are,
// others behind "./", so that no name is read as an option or a protocol.
std::string tool_path_arg(const std::filesystem::path& path);

// White space (blank, tab, line feed, carriage return, form feed, vertical tab) removed
// from both ends.
std::string_view trim_ascii(std::string_view s);
// The whole text as a decimal floating-point number (decimal and exponent forms).
std::optional<double> parse_decimal(std::string_view s);
// An optional "+" then only the digits 0 to 9, the value within 64 bits.
std::optional<std::uint64_t> parse_unsigned(std::string_view s);

}  // namespace tf
