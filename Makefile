# Thin entry points over scripts/setup.sh and CMake.
BUILD ?= build
# The Windows build (cross-compiled; its test programs run under wine), made beside the
# Linux one (scripts/setup.sh installs the cross compiler and wine).
WIN_BUILD ?= build-win64
JOBS ?= $(shell nproc)
# Both builds compile through the machine's compiler cache (scripts/compiler-cache.sh).
LAUNCHER := -DCMAKE_CXX_COMPILER_LAUNCHER=$(abspath scripts/compiler-cache.sh) \
  -DCMAKE_C_COMPILER_LAUNCHER=$(abspath scripts/compiler-cache.sh)

.PHONY: setup configure build build-linux build-win64 windows run test test-win64 bench fuzz clean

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

# A Windows test run that reaches its time limit is started once more; a run that fails is
# a failure. wine-run.sh shows the stacks of a Windows test program's threads a minute
# before that limit. Runs of the SFTP cases and of the ffmpeg window's case stalled now
# and then in clean-clone runs: at least some of them met a crash of Wine's wineserver,
# after which every program of the prefix waits for ever; the runner now stops and starts
# again a run that meets one, and says so.
test-win64:
	ctest --test-dir $(WIN_BUILD) --output-on-failure -j $(JOBS) --repeat after-timeout:2

bench: build-linux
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
	rm -rf $(BUILD) $(WIN_BUILD) $(FUZZ_BUILD)
