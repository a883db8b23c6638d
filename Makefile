# Thin entry points over scripts/setup.sh and CMake.
BUILD ?= build
# The Windows build (cross-compiled; its test programs run under wine), made beside the
# Linux one (scripts/setup.sh installs the cross compiler and wine).
WIN_BUILD ?= build-win64
JOBS ?= $(shell nproc)
# Both builds compile through the machine's compiler cache (scripts/compiler-cache.sh).
LAUNCHER := -DCMAKE_CXX_COMPILER_LAUNCHER=$(abspath scripts/compiler-cache.sh) \
  -DCMAKE_C_COMPILER_LAUNCHER=$(abspath scripts/compiler-cache.sh)

.PHONY: setup configure build build-linux build-win64 windows run test test-win64 test-sanitize test-asan test-tsan bench fuzz clean

setup:
	@bash scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja $(LAUNCHER) >/dev/null

build: build-linux
	@$(MAKE) --no-print-directory build-win64

build-linux: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The libraries come from scripts/windows-deps.sh's cache (built on first use), and so do
# the ffmpeg and ffprobe that the test programs run (its second folder, `tools`); on a
# fresh machine the two are built side by side.
build-win64: setup
	@tools_out=$$(mktemp) && { bash scripts/windows-deps.sh tools >"$$tools_out" & tools_pid=$$!; } && \
	  prefix=$$(bash scripts/windows-deps.sh) && wait $$tools_pid && tools=$$(tail -n 1 "$$tools_out") && \
	  rm -f "$$tools_out" && \
	  cmake -S . -B $(WIN_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
	    -DTF_WIN64_PREFIX="$$prefix" -DTF_WIN64_TOOLS="$$tools" -DTF_LINUX_BUILD="$(abspath $(BUILD))" \
	    $(LAUNCHER) >/dev/null
	@cmake --build $(WIN_BUILD) -j $(JOBS)

# The Windows program as it is copied onto a Windows machine: $(DIST) holds tarnwickfiler.exe,
# its PDF module and the DLLs it opens when first used (the install component "program"),
# nothing else; the program and the module without their line tables.
DIST ?= dist/win64
windows: build-win64
	@rm -rf "$(DIST)"
	@cmake --install $(WIN_BUILD) --component program --strip --prefix "$(abspath $(DIST))" >/dev/null
	@echo "$(DIST): $$(ls "$(DIST)" | tr '\n' ' ')"

run: build-linux
	./$(BUILD)/tarnwickfiler

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-win64

# A Windows test run that reaches its time limit fails, as one that fails otherwise does;
# wine-run.sh shows the stacks of a Windows test program's threads a minute before that
# limit. A run that meets a crash of Wine's wineserver (after which every program of the
# prefix waits for ever) is stopped and started once more by the runner, which says so and
# keeps the server's core file (scripts/wine-run.sh).
# wine-run.sh writes each run and each start again to TF_WINE_RUN_LOG; the count of the runs
# each layer started again, and why, is printed at the end.
test-win64:
	@log=$$(mktemp) && rc=0 && \
	  TF_WINE_RUN_LOG="$$log" ctest --test-dir $(WIN_BUILD) --output-on-failure -j $(JOBS) || rc=$$?; \
	  bash scripts/wine-run.sh --summary "$$log"; rm -f "$$log"; exit $$rc

# The sanitizer builds, outside `make test` (they cost several times a normal build): the
# whole Linux suite with AddressSanitizer and UndefinedBehaviorSanitizer in $(ASAN_BUILD),
# and the test programs of the job engine, channels, listing and remote workers with
# ThreadSanitizer in $(TSAN_BUILD). Any report fails the test that met it: undefined
# behaviour stops the program, a leak or a race makes it exit non-zero. The child programs
# the tests start inherit the options. The suppressions (scripts/sanitizers/) hold faults
# inside system libraries only, each with its reason.
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
# Undefined behaviour is built recoverable and stopped at run time (halt_on_error), so that
# its suppression file can take the one report inside a library's own sources.
ASAN_FLAGS := -fsanitize=address,undefined -fno-omit-frame-pointer
TSAN_FLAGS := -fsanitize=thread -fno-omit-frame-pointer
TSAN_TESTS := tests_zembops tests_util tests_pane tests_remote
SANITIZERS_DIR := $(abspath scripts/sanitizers)
# -O1 and line tables only: the reports keep file and line, and the build takes far less
# compiler time than -O2 -g.
SANITIZE_OPT := -O1 -g1 -DNDEBUG
sanitize_flags = "-DCMAKE_C_FLAGS=$(1)" "-DCMAKE_CXX_FLAGS=$(1)" "-DCMAKE_EXE_LINKER_FLAGS=$(1)" \
  "-DCMAKE_SHARED_LINKER_FLAGS=$(1)" "-DCMAKE_MODULE_LINKER_FLAGS=$(1)" \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$(SANITIZE_OPT)" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$(SANITIZE_OPT)"

test-sanitize: test-asan test-tsan

# The whole stack of each allocation (fast_unwind_on_malloc=0): the system libraries have no
# frame pointers, and a leak suppression matches on the frames the stack holds. That unwinder
# deadlocks in a process whose GL driver compiles code at run time (llvmpipe registers its
# unwind tables with libgcc, whose lock is held when an allocation asks for a stack), so the
# GL of these runs is Mesa's softpipe, which compiles nothing (DRAW_USE_LLVM=0 for its
# vertex stage). The program draws several times slower than a normal build, so the tests'
# waits for its frames are stretched (TF_TEST_WAIT_SCALE, tests/support/program_probe.h).
test-asan: setup
	@cmake -S . -B $(ASAN_BUILD) -G Ninja $(LAUNCHER) $(call sanitize_flags,$(ASAN_FLAGS)) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	GALLIUM_DRIVER=softpipe DRAW_USE_LLVM=0 TF_TEST_WAIT_SCALE=3 \
	  ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:fast_unwind_on_malloc=0 \
	  LSAN_OPTIONS=suppressions=$(SANITIZERS_DIR)/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$(SANITIZERS_DIR)/ubsan.supp \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The four programs' cases, picked by their suite names (CTest names a case Suite.Case).
test-tsan: setup
	@cmake -S . -B $(TSAN_BUILD) -G Ninja $(LAUNCHER) $(call sanitize_flags,$(TSAN_FLAGS)) >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TESTS)
	@for t in $(TSAN_TESTS); do $(TSAN_BUILD)/tests/$$t --gtest_list_tests >$(TSAN_BUILD)/$$t.cases || exit 1; done
	@suites=$$(cd $(TSAN_BUILD) && awk '/^[^ ]/ { sub(/\..*/, "", $$1); print $$1 }' $(TSAN_TESTS:=.cases) | \
	  sort -u | paste -sd '|') && \
	  TSAN_OPTIONS=suppressions=$(SANITIZERS_DIR)/tsan.supp:second_deadlock_stack=1 \
	  ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) -R "^($$suites)\."

# The benchmarks are outside the default build (`make build` and `make test` do not build them).
bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target tf_bench
	./$(BUILD)/bench/tf_bench

# The fuzz targets (fuzz/): clang 16's libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build of their own; each runs FUZZ_SECONDS on its corpus
# (fuzz/corpus/<target>/, read only: what a run finds new goes to $(FUZZ_BUILD)/found/).
# An allocation past 2 GiB is refused (returns null), as a system short of memory refuses
# it: libarchive 3.6 asks for 8 GiB on a 45-byte 7z header, and must fail that archive.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= $(patsubst fuzz/%_fuzz.cpp,%,$(wildcard fuzz/*_fuzz.cpp))
fuzz: setup
	@cmake -S fuzz -B $(FUZZ_BUILD) -G Ninja -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/found/$$t $(FUZZ_BUILD)/crashes/$$t && echo "fuzz_$$t: $(FUZZ_SECONDS) s" && \
	  (cd $(FUZZ_BUILD)/crashes/$$t && ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=2048 \
	    $(abspath $(FUZZ_BUILD))/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=4096 -malloc_limit_mb=4096 \
	    -timeout=20 -print_final_stats=1 $(abspath $(FUZZ_BUILD))/found/$$t $(abspath fuzz/corpus/$$t) \
	    2>$(abspath $(FUZZ_BUILD))/fuzz_$$t.log) || { echo "fuzz_$$t found a fault: $(FUZZ_BUILD)/fuzz_$$t.log"; exit 1; }; \
	done

clean:
	rm -rf $(BUILD) $(WIN_BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
