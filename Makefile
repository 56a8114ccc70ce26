# The project's entry points. `make demo` runs the simulator's demo, `make test`
# builds and runs every test (plain and under the sanitizers).
JOBS ?= $(shell nproc)
BUILD ?= build
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60
# Each stage of `make test` adds a line here; the summary at its end reads them.
SUMMARY = $(BUILD)/test-summary

.PHONY: all deps plain asan test test-plain test-asan test-tsan test-clang demo bench fuzz fuzz-smoke clean

all: deps plain

# Everything `make test` needs; `make demo` installs only what the simulator needs.
deps:
	@scripts/install-deps test

PLAIN_CONFIGURE = cmake -S . -B $(BUILD)/plain -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

$(BUILD)/asan/build.ninja:
	cmake -S . -B $(BUILD)/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTVOUT_SANITIZE=ON $(CMAKE_FLAGS)

# A tree the demo configured has no tests (nor GoogleTest to build them): they
# are switched on here.
plain:
	@grep -qs '^TVOUT_TESTS:[A-Z]*=ON$$' $(BUILD)/plain/CMakeCache.txt || \
	    $(PLAIN_CONFIGURE) -DTVOUT_TESTS=ON
	cmake --build $(BUILD)/plain -j $(JOBS)

asan: $(BUILD)/asan/build.ninja
	cmake --build $(BUILD)/asan -j $(JOBS)

# A stage of `make test`: builds what it tests and runs it, with all of its output
# in its log (scripts/test-stage).
STAGE = $(CURDIR)/scripts/test-stage $(abspath $(SUMMARY))
CTEST = ctest -j $(JOBS) --output-on-failure --no-tests=error
SUBMAKE = $(MAKE) --no-print-directory

test-plain:
	@$(STAGE) plain sh -c '$(SUBMAKE) plain && cd $(BUILD)/plain && $(CTEST)'

test-asan:
	@$(STAGE) sanitizers sh -c '$(SUBMAKE) asan && cd $(BUILD)/asan && \
	    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
	    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 $(CTEST)'

# Every test again under ThreadSanitizer: the platform is safe from any thread and
# several objects may run at once, and this keeps it so. The runtime maps its
# shadow at fixed places, which a randomised layout can take: the build (which
# lists each program's tests by running it) and the tests run without.
$(BUILD)/tsan/build.ninja:
	cmake -S . -B $(BUILD)/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVOUT_TESTS=ON \
	    -DTVOUT_SANITIZE_THREADS=ON $(CMAKE_FLAGS)

test-tsan:
	@$(STAGE) threads sh -c '$(SUBMAKE) $(BUILD)/tsan/build.ninja && \
	    setarch $$(uname -m) -R cmake --build $(BUILD)/tsan -j $(JOBS) && cd $(BUILD)/tsan && \
	    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 setarch $$(uname -m) -R $(CTEST)'

# The same tree and tests built by the other compiler a platform's toolchain may be,
# with its own warnings as errors.
$(BUILD)/clang/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)/clang -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DTVOUT_TESTS=ON $(CMAKE_FLAGS)

test-clang:
	@$(STAGE) clang sh -c '$(SUBMAKE) $(BUILD)/clang/build.ninja && \
	    cmake --build $(BUILD)/clang -j $(JOBS) && cd $(BUILD)/clang && $(CTEST)'

# Every stage, each a line as it ends with the log file that holds its output
# (failures are printed whole), then one line on each and the total wall time;
# a failed stage stops the ones after it, and the summary says which did not run.
test:
	@mkdir -p $(BUILD) && rm -f $(SUMMARY) && date +%s >$(SUMMARY).start
	@scripts/install-deps test
	@$(MAKE) --no-print-directory test-plain test-asan test-tsan test-clang test-consumers fuzz-smoke \
	    test-armhf test-arm64; status=$$?; \
	scripts/test-summary $(SUMMARY) plain sanitizers threads clang consumers fuzz armhf arm64 && \
	    exit $$status

# The handset's processors: cross builds (plain, no sanitizers) whose every test
# runs under user-mode emulation.
TOOLCHAIN_armhf := arm-linux-gnueabihf
TOOLCHAIN_arm64 := aarch64-linux-gnu

.PHONY: test-arm test-armhf test-arm64
test-arm: test-armhf test-arm64

$(BUILD)/armhf/build.ninja $(BUILD)/arm64/build.ninja: $(BUILD)/%/build.ninja:
	cmake -S . -B $(BUILD)/$* -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/$(TOOLCHAIN_$*).cmake $(CMAKE_FLAGS)

test-armhf test-arm64: test-%:
	@$(STAGE) $* sh -c '$(SUBMAKE) $(BUILD)/$*/build.ninja && \
	    cmake --build $(BUILD)/$* -j $(JOBS) && cd $(BUILD)/$* && $(CTEST)'

# find_package, pkg-config and add_subdirectory, each from a project outside the tree.
.PHONY: test-consumers
test-consumers:
	@$(STAGE) consumers sh -c '$(SUBMAKE) plain && \
	    JOBS=$(JOBS) tests/consumer/check-consumers $(BUILD)/plain $(BUILD)/consumers'

# Only the simulator is built, and only what it needs is installed: the demo runs
# nothing else. A fresh tree is configured without the tests (`make test` adds them).
demo:
	@scripts/install-deps demo
	@[ -f $(BUILD)/plain/build.ninja ] || $(PLAIN_CONFIGURE) -DTVOUT_TESTS=OFF
	cmake --build $(BUILD)/plain -j $(JOBS) --target tvout-sim
	$(BUILD)/plain/tools/tvout-sim --out out/demo --report report examples/demo.tvout
	@echo "make demo: the pictures are in $(CURDIR)/out/demo/;" \
	      "the report of the run is $(CURDIR)/out/demo/report/index.html"

bench: deps
	cmake -S . -B $(BUILD)/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTVOUT_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)/bench -j $(JOBS) --target tvout-bench
	$(BUILD)/bench/bench/tvout-bench
	@$(MAKE) --no-print-directory bench-memory

# Peak resident memory, the glyph cache's high mark and the time of long runs, each
# in a process of its own: the library driven directly, and tvout-sim on a script.
.PHONY: bench-memory
bench-memory: deps
	cmake -S . -B $(BUILD)/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTVOUT_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)/bench -j $(JOBS) --target tvout-bench-memory tvout-sim
	$(BUILD)/bench/bench/tvout-bench-memory $(BUILD)/bench/tools/tvout-sim

$(BUILD)/fuzz/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVOUT_FUZZ=ON $(CMAKE_FLAGS)

fuzz: deps $(BUILD)/fuzz/build.ninja
	cmake --build $(BUILD)/fuzz -j $(JOBS)
	scripts/run-fuzzers $(BUILD)/fuzz $(FUZZ_SECONDS)

fuzz-smoke:
	@$(STAGE) fuzz sh -c '$(SUBMAKE) $(BUILD)/fuzz/build.ninja && \
	    cmake --build $(BUILD)/fuzz -j $(JOBS) && scripts/run-fuzzers $(BUILD)/fuzz 10'

clean:
	rm -rf $(BUILD) out
