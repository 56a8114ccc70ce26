# The project's entry points. `make demo` runs the simulator's demo, `make test`
# builds and runs every test (plain and under the sanitizers).
JOBS ?= $(shell nproc)
BUILD ?= build
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60
# Each stage of `make test` adds a line here; the summary at its end reads them.
SUMMARY = $(BUILD)/test-summary

.PHONY: all deps plain asan test test-plain test-asan demo bench fuzz fuzz-smoke clean

all: deps plain

deps:
	@scripts/install-deps

$(BUILD)/plain/build.ninja:
	cmake -S . -B $(BUILD)/plain -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

$(BUILD)/asan/build.ninja:
	cmake -S . -B $(BUILD)/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTVOUT_SANITIZE=ON $(CMAKE_FLAGS)

plain: $(BUILD)/plain/build.ninja
	cmake --build $(BUILD)/plain -j $(JOBS)

asan: $(BUILD)/asan/build.ninja
	cmake --build $(BUILD)/asan -j $(JOBS)

test-plain: plain
	cd $(BUILD)/plain && $(CURDIR)/scripts/test-stage $(abspath $(SUMMARY)) plain \
	ctest -j $(JOBS) --output-on-failure --no-tests=error

test-asan: asan
	cd $(BUILD)/asan && \
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	$(CURDIR)/scripts/test-stage $(abspath $(SUMMARY)) sanitizers \
	ctest -j $(JOBS) --output-on-failure --no-tests=error

# Every stage, then one line on each and the total; a failed stage stops the
# ones after it, and the summary says which did not run.
test: deps
	@rm -f $(SUMMARY)
	@$(MAKE) --no-print-directory test-plain test-asan test-consumers fuzz-smoke test-armhf \
	    test-arm64; status=$$?; \
	scripts/test-summary $(SUMMARY) plain sanitizers consumers fuzz armhf arm64 && exit $$status

# The handset's processors: cross builds (plain, no sanitizers) whose every test
# runs under user-mode emulation.
TOOLCHAIN_armhf := arm-linux-gnueabihf
TOOLCHAIN_arm64 := aarch64-linux-gnu

.PHONY: test-arm test-armhf test-arm64
test-arm: test-armhf test-arm64

$(BUILD)/armhf/build.ninja $(BUILD)/arm64/build.ninja: $(BUILD)/%/build.ninja:
	cmake -S . -B $(BUILD)/$* -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/$(TOOLCHAIN_$*).cmake $(CMAKE_FLAGS)

test-armhf test-arm64: test-%: $(BUILD)/%/build.ninja
	cmake --build $(BUILD)/$* -j $(JOBS)
	cd $(BUILD)/$* && $(CURDIR)/scripts/test-stage $(abspath $(SUMMARY)) $* \
	ctest -j $(JOBS) --output-on-failure --no-tests=error

# find_package, pkg-config and add_subdirectory, each from a project outside the tree.
.PHONY: test-consumers
test-consumers: plain
	scripts/test-stage $(SUMMARY) consumers \
	env JOBS=$(JOBS) tests/consumer/check-consumers $(BUILD)/plain $(BUILD)/consumers

# Only the simulator is built: the demo runs nothing else.
demo: deps $(BUILD)/plain/build.ninja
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

fuzz-smoke: $(BUILD)/fuzz/build.ninja
	cmake --build $(BUILD)/fuzz -j $(JOBS)
	scripts/test-stage $(SUMMARY) fuzz scripts/run-fuzzers $(BUILD)/fuzz 10

clean:
	rm -rf $(BUILD) out
