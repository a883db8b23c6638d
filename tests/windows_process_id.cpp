// Linked into every Windows test program: as it starts, the program writes its process id
// (decimal, one line) to the file TF_WINE_PID_FILE names, when it names one. The runner
// under Wine (scripts/wine-run.sh) attaches the debugger to that process for the stacks of
// its threads when a run outlasts its limit.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

const bool kProcessIdWritten = [] {
    const char* file = std::getenv("TF_WINE_PID_FILE");
    if (file == nullptr || *file == '\0') return false;
    std::FILE* f = std::fopen(file, "w");
    if (f == nullptr) return false;
    std::fprintf(f, "%lu\n", static_cast<unsigned long>(::GetCurrentProcessId()));
    return std::fclose(f) == 0;
}();

}  // namespace
