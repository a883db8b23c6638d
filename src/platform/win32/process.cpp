#include "platform/process.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <thread>
#include <unordered_map>

#include "platform/win32/win_file.h"
#include "util/lang.h"

// Children run in a job object of their own, the Windows form of a process group: a stop
// ends the child and everything it started. Their command line is built from the argument
// vector with the quoting the C runtime's parser undoes, and the program is named to the
// system by its full path, so the system's own search (which starts in the current folder)
// never runs.
namespace tf::platform {
namespace {

using SteadyClock = std::chrono::steady_clock;
using win::Handle;

// The exit a stop gives a child: reported as the kill signal, as on the other system.
constexpr UINT kKilledExitCode = 128 + 9;
constexpr int kKillSignal = 9;

Error failure(DWORD code) { return win::win32_error(code); }

// One argument as the runtime's parser reads it back: quoted when it holds a blank or a
// quote (or is empty), a run of backslashes doubled before a quote.
void append_quoted(std::wstring& line, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
        else line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// A batch file is run by the command interpreter, which reads the whole line with its own
// rules: no quoting keeps an argument from becoming a command there.
bool is_batch_file(const std::filesystem::path& program) {
    std::wstring ext = program.extension().native();
    for (auto& c : ext) c = static_cast<wchar_t>(std::towlower(c));
    return ext == L".bat" || ext == L".cmd";
}

Result<std::wstring> program_of(const std::string& name) {
    const bool has_folder = name.find_first_of("/\\:") != std::string::npos;
    std::string found = name;
    if (!has_folder) {
        auto on_path = find_on_path(executable_file_name(name));
        if (!on_path) return std::unexpected(failure(ERROR_FILE_NOT_FOUND));
        found = *on_path;
    }
    std::filesystem::path program(win::to_wide(found));
    if (!program.is_absolute()) {
        std::error_code ec;
        program = std::filesystem::absolute(program, ec);
        if (ec) return std::unexpected(failure(ERROR_BAD_PATHNAME));
    }
    if (is_batch_file(program))
        return std::unexpected(Error{
            std::string(tr("les fichiers de commandes ne sont pas lances : ", "batch files are not started: ")) + found,
            std::nullopt});
    return program.native();
}

// An inheritable handle on the null device, for a child's standard input.
Handle null_input() {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return Handle(
        ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr));
}

// A pipe whose write end the child inherits; the read end stays ours.
struct Pipe {
    Handle rd, wr;
};

Result<Pipe> make_pipe() {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE r = nullptr, w = nullptr;
    if (!::CreatePipe(&r, &w, &sa, 0)) return std::unexpected(win::last_error());
    Pipe p{Handle(r), Handle(w)};
    ::SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
    return p;
}

// An inheritable copy of one of our standard handles (the null device when we have none).
Handle inheritable_std(DWORD which) {
    HANDLE ours = ::GetStdHandle(which);
    HANDLE copy = nullptr;
    if (ours != nullptr && ours != INVALID_HANDLE_VALUE &&
        ::DuplicateHandle(::GetCurrentProcess(), ours, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return Handle(copy);
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return Handle(
        ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr));
}

struct Started {
    Handle process;
    Handle job;
    DWORD pid = 0;
};

// Starts argv with standard input from the null device and `out`, `err` as its output, in
// a job of its own, without a console window; only those three handles are inherited.
Result<Started> spawn(const std::vector<std::string>& argv, HANDLE out, HANDLE err) {
    if (argv.empty()) return std::unexpected(Error{"empty command", std::nullopt});
    for (const auto& a : argv)
        if (a.find('\0') != std::string::npos)
            return std::unexpected(
                Error{std::string(tr("argument avec un caractere nul", "argument holding a NUL")), std::nullopt});
    auto program = program_of(argv[0]);
    if (!program) return std::unexpected(program.error());
    std::wstring line;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (i > 0) line += L' ';
        append_quoted(line, win::to_wide(argv[i]));
    }
    Handle in = null_input();
    if (!in) return std::unexpected(win::last_error());
    HANDLE inherited[3] = {in.get(), out, err};
    const std::size_t count = out == err ? 2 : 3;

    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> storage(size);
    auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!::InitializeProcThreadAttributeList(attrs, 1, 0, &size)) return std::unexpected(win::last_error());
    struct ListEnd {
        LPPROC_THREAD_ATTRIBUTE_LIST a;
        ~ListEnd() { ::DeleteProcThreadAttributeList(a); }
    } list_end{attrs};
    if (!::UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, count * sizeof(HANDLE),
                                     nullptr, nullptr))
        return std::unexpected(win::last_error());

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = in.get();
    si.StartupInfo.hStdOutput = out;
    si.StartupInfo.hStdError = err;
    si.lpAttributeList = attrs;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(
            program->c_str(), line.data(), nullptr, nullptr, TRUE,
            CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, nullptr,
            nullptr, &si.StartupInfo, &pi))
        return std::unexpected(win::last_error());
    Started s{Handle(pi.hProcess), Handle(::CreateJobObjectW(nullptr, nullptr)), pi.dwProcessId};
    Handle thread(pi.hThread);
    // Without a job (a system that refuses nested jobs), a stop reaches the child alone.
    if (s.job && !::AssignProcessToJobObject(s.job.get(), s.process.get())) s.job = Handle();
    ::ResumeThread(thread.get());
    return s;
}

// Ends the child and everything in its job.
void kill_started(HANDLE process, HANDLE job) {
    if (job) ::TerminateJobObject(job, kKilledExitCode);
    ::TerminateProcess(process, kKilledExitCode);
}

void keep_last(std::string& s, std::size_t max) {
    if (s.size() > max) s.erase(0, s.size() - max);
}

// Reads what `pipe` holds now without blocking: false at its end (every writer gone).
bool read_available(HANDLE pipe, std::string& into) {
    for (;;) {
        DWORD avail = 0;
        if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &avail, nullptr)) return false;
        if (avail == 0) return true;
        char buf[65536];
        DWORD got = 0;
        if (!::ReadFile(pipe, buf, std::min<DWORD>(avail, sizeof buf), &got, nullptr) || got == 0) return false;
        into.append(buf, got);
    }
}

// The output of a child read through two pipes, polled while it runs.
struct Capture {
    Handle pipes[2];
    std::string got[2];
    ProcessResult* res = nullptr;
    std::size_t max_output = 0;

    // True when anything arrived.
    bool read_now() {
        bool any = false;
        for (int i = 0; i < 2; ++i) {
            if (!pipes[i]) continue;
            got[i].clear();
            const bool open = read_available(pipes[i].get(), got[i]);
            any = any || !got[i].empty();
            if (i == 0) {
                if (res->out.size() < max_output)
                    res->out.append(got[i], 0, std::min(got[i].size(), max_output - res->out.size()));
            } else {
                res->err += got[i];
                keep_last(res->err, max_output);
            }
            if (!open) pipes[i] = Handle();
        }
        return any;
    }
};

std::string seconds_text(std::chrono::milliseconds ms) {
    std::string text = std::to_string(static_cast<double>(ms.count()) / 1000.0);
    while (text.find('.') != std::string::npos && (text.back() == '0' || text.back() == '.')) {
        const bool dot = text.back() == '.';
        text.pop_back();
        if (dot) break;
    }
    return text;
}

int exit_code_of(HANDLE process) {
    DWORD code = 0;
    if (!::GetExitCodeProcess(process, &code)) return 0;
    return static_cast<int>(code);
}

// The native side of a started child, the process handle and its job, kept by the child's
// number: the system gives no other process that number while the handle is open.
struct NativeChild {
    Handle process;
    Handle job;
};

std::mutex g_children_mutex;
std::unordered_map<int, NativeChild> g_children;

int keep_child(Started s) {
    std::lock_guard lock(g_children_mutex);
    const int key = static_cast<int>(s.pid);
    g_children[key] = NativeChild{std::move(s.process), std::move(s.job)};
    return key;
}

// The handles of a kept child (null when unknown); they live until the ChildProcess ends.
std::pair<HANDLE, HANDLE> child_handles(int key) {
    std::lock_guard lock(g_children_mutex);
    auto it = g_children.find(key);
    if (it == g_children.end()) return {nullptr, nullptr};
    return {it->second.process.get(), it->second.job.get()};
}

DWORD wait_millis(std::chrono::milliseconds limit) {
    if (limit.count() <= 0) return 0;
    return limit.count() >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(limit.count());
}

}  // namespace

Result<ProcessResult> run_process(const std::vector<std::string>& argv, std::size_t max_output,
                                  std::optional<std::chrono::milliseconds> timeout) {
    auto out = make_pipe();
    if (!out) return std::unexpected(out.error());
    auto err = make_pipe();
    if (!err) return std::unexpected(err.error());
    auto child = spawn(argv, out->wr.get(), err->wr.get());
    if (!child) return std::unexpected(child.error());
    out->wr = Handle();
    err->wr = Handle();
    ProcessResult res;
    Capture cap;
    cap.pipes[0] = std::move(out->rd);
    cap.pipes[1] = std::move(err->rd);
    cap.res = &res;
    cap.max_output = max_output;
    const bool limited = timeout.has_value();
    const SteadyClock::time_point deadline = SteadyClock::now() + timeout.value_or(std::chrono::milliseconds(0));
    // Anonymous pipes cannot be waited on: while output flows they are read at once, else
    // looked at again after a short wait on the child's end.
    DWORD pause = 1;
    for (;;) {
        pause = cap.read_now() ? 1 : std::min<DWORD>(pause * 2, 20);
        if (::WaitForSingleObject(child->process.get(), pause) == WAIT_OBJECT_0) break;
        if (limited && SteadyClock::now() >= deadline) {
            kill_started(child->process.get(), child->job.get());
            ::WaitForSingleObject(child->process.get(), INFINITE);
            return std::unexpected(Error{std::string(tr("arrete : pas de fin apres", "stopped: still running after")) +
                                             " " + seconds_text(*timeout) + " s",
                                         std::nullopt});
        }
    }
    // What the child left in the pipes; a descendant holding them open is not waited for.
    cap.read_now();
    res.exit_code = exit_code_of(child->process.get());
    return res;
}

ChildProcess::ChildProcess(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}

ChildProcess::~ChildProcess() {
    std::lock_guard lock(g_children_mutex);
    g_children.erase(pidfd_);
}

Result<bool> ChildProcess::reap_locked() {
    if (reaped_) return true;
    const auto [process, job] = child_handles(pidfd_);
    (void)job;  // only a stop needs the job
    if (!process) return std::unexpected(failure(ERROR_INVALID_HANDLE));
    const DWORD w = ::WaitForSingleObject(process, 0);
    if (w == WAIT_TIMEOUT) return false;
    if (w != WAIT_OBJECT_0) return std::unexpected(win::last_error());
    reaped_ = true;
    status_ = ExitStatus{exit_code_of(process), std::nullopt};
    return true;
}

// The process handle stays open until the object ends, so the stop never reaches another
// process that took the child's number.
void ChildProcess::kill_and_wait(std::chrono::milliseconds limit) {
    std::lock_guard lock(mutex_);
    if (reaped_) return;
    const auto [process, job] = child_handles(pidfd_);
    if (!process) return;
    const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    if (running) kill_started(process, job);
    if (::WaitForSingleObject(process, wait_millis(limit)) != WAIT_OBJECT_0) return;
    reaped_ = true;
    const int code = exit_code_of(process);
    status_ = running && code == static_cast<int>(kKilledExitCode) ? ExitStatus{0, kKillSignal}
                                                                   : ExitStatus{code, std::nullopt};
}

void ChildProcess::wait_exit_for(std::chrono::milliseconds limit) {
    const auto [process, job] = child_handles(pidfd_);
    (void)job;  // waiting needs the process only
    if (process) ::WaitForSingleObject(process, wait_millis(limit));
}

// The pipe is kept as a descriptor of the C runtime that owns its handle.
void InputPipe::close() {
    if (fd_ >= 0) ::_close(fd_);
    fd_ = -1;
}

Result<std::size_t> InputPipe::read(void* buf, std::size_t n) {
    if (fd_ < 0) return std::size_t{0};
    const auto h = win::handle_of(fd_);
    DWORD got = 0;
    const DWORD want = n > 0x7fffffff ? 0x7fffffff : static_cast<DWORD>(n);
    if (::ReadFile(h, buf, want, &got, nullptr)) return static_cast<std::size_t>(got);
    const DWORD code = ::GetLastError();
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return std::size_t{0};
    return std::unexpected(failure(code));
}

Result<PipedChild> spawn_piped(const std::vector<std::string>& argv, int descriptor_3) {
    // A Windows child reopens files by name only: none is handed down.
    if (descriptor_3 != -1) return std::unexpected(os_error(EINVAL));
    auto out = make_pipe();
    if (!out) return std::unexpected(out.error());
    auto err = make_pipe();
    if (!err) return std::unexpected(err.error());
    auto started = spawn(argv, out->wr.get(), err->wr.get());
    if (!started) return std::unexpected(started.error());
    out->wr = Handle();
    err->wr = Handle();
    const int pid = keep_child(std::move(*started));
    PipedChild child;
    child.process = std::make_shared<ChildProcess>(static_cast<pid_t>(pid), pid);
    child.out = InputPipe(win::descriptor_of(std::move(out->rd)).value_or(-1));
    child.err = InputPipe(win::descriptor_of(std::move(err->rd)).value_or(-1));
    return child;
}

// The child's handle is kept by its number until wait_spawned.
Result<SpawnedProcess> spawn_with_stderr_pipe(const std::vector<std::string>& argv) {
    auto err = make_pipe();
    if (!err) return std::unexpected(err.error());
    Handle out = inheritable_std(STD_OUTPUT_HANDLE);
    auto started = spawn(argv, out.get(), err->wr.get());
    if (!started) return std::unexpected(started.error());
    err->wr = Handle();
    const int pid = keep_child(std::move(*started));
    return SpawnedProcess{static_cast<pid_t>(pid), win::descriptor_of(std::move(err->rd)).value_or(-1)};
}

ProcessResult wait_spawned(SpawnedProcess child, std::size_t max_err) {
    ProcessResult res;
    NativeChild native;
    {
        std::lock_guard lock(g_children_mutex);
        auto it = g_children.find(static_cast<int>(child.pid));
        if (it != g_children.end()) {
            native = std::move(it->second);
            g_children.erase(it);
        }
    }
    HANDLE err = child.err_fd >= 0 ? win::handle_of(child.err_fd) : nullptr;
    bool open = err != nullptr && err != INVALID_HANDLE_VALUE;
    std::string got;
    auto drain = [&] {
        if (!open) return;
        got.clear();
        open = read_available(err, got);
        res.err += got;
        keep_last(res.err, max_err);
    };
    if (native.process) {
        while (::WaitForSingleObject(native.process.get(), open ? 50 : INFINITE) == WAIT_TIMEOUT) drain();
        res.exit_code = exit_code_of(native.process.get());
    }
    drain();
    if (child.err_fd >= 0) ::_close(child.err_fd);
    return res;
}

bool is_executable_file(const std::string& path) {
    const std::wstring wide = win::to_wide(path);
    const DWORD attrs = ::GetFileAttributesW(wide.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) return false;
    DWORD kind = 0;
    return ::GetBinaryTypeW(wide.c_str(), &kind) != 0;
}

std::string executable_file_name(std::string_view program) {
    std::string name(program);
    if (std::filesystem::path(win::to_wide(name)).extension().empty()) name += ".exe";
    return name;
}

namespace {

// The entries of a PATH text as the system splits it: ';' ends an entry except inside a
// part in double quotes, which may hold ';'; the quotes themselves are dropped. An empty
// text is one empty entry.
std::vector<std::string> path_entries(std::string_view list) {
    std::vector<std::string> entries(1);
    bool quoted = false;
    for (const char c : list) {
        if (c == '"') quoted = !quoted;
        else if (c == ';' && !quoted) entries.emplace_back();
        else entries.back() += c;
    }
    return entries;
}

}  // namespace

// A name is looked up as given (with its extension) in the absolute entries only: an empty
// or relative entry would stand for the current folder, whose programs are never run.
std::optional<std::string> find_in_folders(const std::string& name, std::string_view list) {
    if (name.empty() || name.find_first_of("/\\:") != std::string::npos) return std::nullopt;
    for (const std::string& dir : path_entries(list)) {
        const std::filesystem::path folder(win::to_wide(dir));
        if (dir.empty() || !folder.is_absolute()) continue;
        const std::string candidate = win::to_utf8((folder / win::to_wide(name)).native());
        if (is_executable_file(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> find_on_path(const std::string& name) {
    const DWORD n = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
    std::wstring path(n, L'\0');
    if (n == 0 || ::GetEnvironmentVariableW(L"PATH", path.data(), n) != n - 1) {
        wchar_t system[MAX_PATH];
        const UINT len = ::GetSystemDirectoryW(system, MAX_PATH);
        path.assign(system, len < MAX_PATH ? len : 0);
    } else {
        path.resize(n - 1);
    }
    return find_in_folders(name, win::to_utf8(path));
}

int current_process_id() { return static_cast<int>(::GetCurrentProcessId()); }

bool process_exists(int pid) {
    if (pid <= 0) return false;
    Handle h(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
    if (!h) return ::GetLastError() == ERROR_ACCESS_DENIED;  // another user's
    return ::WaitForSingleObject(h.get(), 0) == WAIT_TIMEOUT;
}

std::optional<std::string> executable_folder() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return std::nullopt;
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        if (buf.size() >= 32768) return std::nullopt;
        buf.resize(buf.size() * 2);
    }
    const std::filesystem::path exe(buf);
    return win::to_utf8(exe.parent_path().native());
}

}  // namespace tf::platform
