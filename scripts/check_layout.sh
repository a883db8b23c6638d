#!/usr/bin/env bash
# The layering rules of the source tree that the target graph cannot hold, checked by grep
# (run by CTest as SourceLayoutRules). Which folder may include which is the graph's
# (cmake/graph.cmake, the libraries of CMakeLists.txt): an include across a layer it does not
# declare fails the build. Prints every offending line and exits 1 when there is one.
set -u
cd "${1:-$(dirname "$0")/..}" || exit 2
# The rules read the tracked files through git grep: outside a checkout nothing would be read.
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "check_layout.sh: $(pwd) is not a git checkout" >&2
    exit 2
fi
# Each rule's report runs at the end of a pipe (a subshell): a found line leaves a mark
# in this file instead of setting a variable.
found=$(mktemp)
trap 'rm -f "$found"' EXIT
report() {  # $1 = rule, stdin = offending lines
    local lines
    lines=$(cat)
    if [ -n "$lines" ]; then
        printf '%s\n%s\n\n' "$1" "$lines"
        echo x >>"$found"
    fi
}

models='src/(util|platform|zembops|pane|journal|remote|archive|editor|thumbnails|search|compare|disk_usage|video|dialogs)/'
windows='(_window|_dialog|_dialogs)\.(cpp|h):'

# 2. The toolkit's internals stay inside the widget kit.
git grep -n -E 'imgui_internal\.h|KeysDown' -- src | grep -v '^src/ui/' \
    | report "imgui_internal.h or KeysDown outside src/ui:"

# 3. Only the platform layer talks to the OS.
posix_headers='unistd|fcntl|dirent|signal|pthread|poll|spawn|sys/(stat|types|wait|socket|mman|file|ioctl|inotify|eventfd|statvfs|xattr|uio|resource|time|select|prctl)|netinet/[a-z_]+|arpa/inet|netdb'
git grep -n -E "^\s*#\s*include\s+<($posix_headers)\.h>" -- src | grep -v '^src/platform/' \
    | report "A POSIX header outside src/platform:"
git grep -n -E 'std::(thread|jthread)\b' -- src | grep -v '^src/platform/' \
    | report "std::thread outside src/platform:"
git grep -n -E '(^|[^[:alnum:]_:])::(open|openat|read|write|pread|pwrite|close|stat|lstat|fstat|fstatat|rename|renameat|renameat2|unlink|unlinkat|mkdir|mkdirat|rmdir|opendir|fdopendir|readdir|closedir|fsync|fdatasync|ftruncate|kill|fork|vfork|execv|execvp|execve|waitpid|sigaction|sigprocmask|signal|pipe|pipe2|dup|dup2|poll|socket|connect|mmap|chmod|fchmod|utimensat|futimens|link|linkat|symlink|readlink|realpath|getpid|access|isatty)\s*\(' -- src \
    | grep -v '^src/platform/' \
    | report "A POSIX call outside src/platform:"

#    A Windows-only branch lives in the platform layer or the window layer, not in the core
#    or the tests (the Windows test list, tests/windows_tests.cmake, keeps Linux-only cases).
git grep -n -E '\b_WIN(32|64)\b' -- '*.cpp' '*.h' | grep -vE '^src/(platform|gui)/' \
    | report "_WIN32 outside src/platform and src/gui:"

# 4. Comments say what the code does, not where its requirements came from.
git grep -n -I -E '(//|/\*|^\s*\*|^\s*#).*(Part [0-9]|[0-9]\.1[0-9][0-9]|[Ss]tep [0-9]\.[0-9]|issue owns|of the issue|not landed)' -- src tests bench scripts CMakeLists.txt \
    | grep -vE '[0-9]\.[0-9]+ ?(kB|KB|MB|MiB|GB|ms|s|%)\b' | grep -v '^scripts/check_layout.sh:' \
    | report "A comment cites a numbered section, a Part, a step or an issue:"
#    Nor does a name or a comment call on the requirements' document.
git grep -n -I -E '\b[Ss]pec(s|ification)?\b|[a-z]Specs?\b|\bSpecs?[A-Z]' -- src tests bench scripts CMakeLists.txt \
    | grep -v '^scripts/check_layout.sh:' \
    | report "A name or a comment cites the requirements' document:"
#    Nor a test's or a variable's name its sections.
git grep -n -I -E 'Part([0-9]|s?\b)|ThePart|OfPart|[a-z]Parts?[A-Z_]|(^|[^[:alnum:]_])[Pp]art_(list|names?|table)\b' -- src tests bench \
    | grep -vE 'CURLUPart|struct Part \{|<Part>|const Part&' \
    | report "A name cites a numbered section or a Part:"

# 5. A header that only passes the toolkit's vector, colour or font types through names them
#    with ui/toolkit_types.h, and one that keeps positions holds ui/screen_point.h's plain
#    point, so imgui.h reaches only the files that draw.
git grep -n -E '^\s*#\s*include\s+[<"]imgui\.h[>"]' -- 'src/*.h' | grep -v '^src/ui/' \
    | report "imgui.h in a header outside src/ui (ui/toolkit_types.h names its types):"
git grep -n -E '^\s*#\s*include\s+[<"](imgui\.h|ui/(icons|draw|item|fonts|style|helpers|widgets)\.h)[>"]' \
    -- src/ui/palette.h src/ui/toolkit_types.h src/ui/icon_names.h src/ui/screen_point.h src/ui/theme.h \
    | report "A plain-type header of src/ui includes the toolkit:"

# 6. The app core and its actions reach the widget kit only through its plain-type headers.
git grep -n -E '^\s*#\s*include\s+([<"]imgui\.h[>"]|"(ui|gui|shell|views)/)' -- src/app \
    | grep -vE '^src/app/[^:]*:[0-9]+:\s*#\s*include\s+"ui/(icon_names|toolkit_types|palette|theme)\.h"' \
    | report "src/app includes a drawing layer (src/ui beyond its plain types, src/gui, src/shell, src/views):"

# 7. Files are opened through the platform layer.
git grep -n -E 'std::(i|o)?fstream\b|\bf(re)?open\s*\(' -- src | grep -v '^src/platform/' \
    | report "A file stream outside src/platform:"

# 8. What a tab shows is asked of its location (pane/tab_location.h), not of its kind (the
#    pane library links neither the remote nor the archive one: their tab kinds depend on
#    it, and whoever gives a tab such a part wires the kind in). Outside the kinds' own implementations (src/remote, src/archive, the local folder of
#    src/pane) at most 20 lines test a tab's remote or archive part or is_local().
max_kind_tests=20
kind_tests=$(git grep -n -E '(\.|->)(remote|archive)\b|\bis_local\(\)' -- src ':!src/remote' ':!src/archive' \
    ':!src/pane/local_folder.cpp' | grep -vE '^[^:]*:[0-9]+:\s*//')
if [ "$(printf '%s' "$kind_tests" | grep -c .)" -gt "$max_kind_tests" ]; then
    printf '%s\n' "$kind_tests" \
        | report "More than $max_kind_tests lines ask a tab its kind (ask its location, pane/tab_location.h):"
fi

# 9. A value cast away with (void) says beside the cast (same line or the comment line just
#    above) why dropping it is safe; a bare (void)name only marks a variable as used.
git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
    | xargs awk '
        FNR == 1 { above = "" }
        /(^|[[:space:]{;])\(void\)!?[[:space:]]*[A-Za-z_:*]/ \
            && !/\(void\)[[:space:]]*[A-Za-z_][A-Za-z_0-9]*[[:space:]]*[;,]/ \
            && !/\/\// && above !~ /^[[:space:]]*\/\// { print FILENAME ":" FNR ":" $0 }
        { above = $0 }' \
    | report "A value cast away with (void) without a word on why that is safe:"

# 10. A result cannot be dropped unread: Result is nodiscard itself (util/error.h, and the build
#     turns an ignored one into an error); a function returning std::expected with an error
#     type of its own says so with [[nodiscard]].
git grep -n -E '^\s*((static|inline|constexpr|virtual)\s+)*std::expected<.*>\s+[A-Za-z_:]+\(' -- src \
    | grep -v '^src/util/error\.h:' \
    | report "A function returns std::expected without [[nodiscard]] (or return a Result):"

# 11. Every job the program offers runs: no placeholder that starts nothing and says the
#     work is not there yet.
git grep -n -I -i -E 'not available yet|pas encore disponible|unavailable_job' -- src \
    | report "A placeholder for work that is not there (build it or leave the command out):"

# 13. The window files of the subsystems draw with the widget kit: what they share with the
#     main window's views and shell lives in src/ui.
git grep -n -E '^\s*#\s*include\s+"(views|shell)/' -- src | grep -E "^$models" | grep -E "^[^:]*$windows" \
    | report "A subsystem's window file includes src/views or src/shell (move what they share into src/ui):"

# 14. The disk is reached through the platform layer: std::filesystem outside src/platform
#     does path arithmetic only.
fs_disk_calls='exists|status|symlink_status|canonical|weakly_canonical|absolute|relative|proximate|create_director(y|ies)|create_(hard_|directory_)?(sym)?link|remove(_all)?|rename|(recursive_)?directory_iterator|directory_entry|file_size|hard_link_count|last_write_time|temp_directory_path|current_path|copy(_file|_symlink)?|space|permissions|read_symlink|resize_file|equivalent|is_(block_file|character_file|directory|empty|fifo|other|regular_file|socket|symlink)'
git grep -n -E "(std::filesystem|\bfs)::($fs_disk_calls)\b" -- src ':!src/platform' \
    | grep -vE '^[^:]*:[0-9]+:\s*//' \
    | report "std::filesystem reaches the disk outside src/platform (call the platform layer):"

# 15. Threads wait for each other on a condition variable (util/latch.h's Latch, a channel,
#     or one of their own), never with std::latch, std::barrier, the semaphores or
#     std::atomic's wait: MinGW-w64's libstdc++ loses their wake-ups now and then, and the
#     waiter sleeps for ever (util/latch.h says how).
git grep -n -E '^\s*#\s*include\s+<(latch|barrier|semaphore)>|std::(latch|barrier|counting_semaphore|binary_semaphore|atomic_wait|atomic_flag_wait)\b|\.wait\((true|false)\b' \
    -- src tests bench | grep -vE '^[^:]*:[0-9]+:\s*//' \
    | report "A wait through std::latch, std::barrier, a semaphore or std::atomic's wait (use util/latch.h or a condition variable):"

[ -s "$found" ] && exit 1
exit 0
