// Loads each library named on the command line, as the dynamic loader loads the libraries
// a program is linked with (lazy binding, global symbols), prints how many objects are then
// mapped (the probe itself and the system's loader included) and exits: its run time is the
// loading of that list (bench/startup_libraries_bench.cpp). Exit 1 when one cannot be loaded.
#include <dlfcn.h>
#include <link.h>

#include <cstdio>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!dlopen(argv[i], RTLD_LAZY | RTLD_GLOBAL)) {
            std::fprintf(stderr, "%s\n", dlerror());
            return 1;
        }
    }
    int mapped = 0;
    dl_iterate_phdr([](dl_phdr_info*, size_t, void* n) { return ++*static_cast<int*>(n), 0; }, &mapped);
    std::printf("%d\n", mapped);
    return 0;
}
