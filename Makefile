# Two entry points: `make run` builds and starts the program, `make test` builds
# and runs every test. Both install what the machine lacks first.
BUILD_DIR ?= build
SANITIZE_BUILD_DIR ?= build-sanitize
JOBS ?= $(shell nproc)

.PHONY: setup configure build run test test-sanitize test-thread-sanitize fuzz bench clean

setup:
	bash scripts/setup.sh

configure: setup
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/deliverables/Quillvane_artefacts/Release/Standalone/Quillvane

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) test-sanitize
	$(MAKE) test-thread-sanitize TSAN_TESTS='$(TSAN_STRESS_TESTS)'
	$(MAKE) fuzz

# Sanitizer builds compile at -O1 with line tables only: the reports keep their
# file and line, and the builds take about half the time of -O2 with full debug
# information, which keeps a clean `make test` within half an hour on two cores.
SANITIZER_BUILD_FLAGS = -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DCMAKE_C_FLAGS_RELWITHDEBINFO='-O1 -g1 -DNDEBUG' -DCMAKE_CXX_FLAGS_RELWITHDEBINFO='-O1 -g1 -DNDEBUG'

# The unit tests, the CLAP test host and its plug-in again under AddressSanitizer
# and UndefinedBehaviorSanitizer (the program tests stay in `test`).
test-sanitize: setup
	cmake -S . -B $(SANITIZE_BUILD_DIR) $(SANITIZER_BUILD_FLAGS) -DQUILLVANE_SANITIZERS=address,undefined
	cmake --build $(SANITIZE_BUILD_DIR) --target QuillvaneTests -j $(JOBS)
	cd $(SANITIZE_BUILD_DIR) && ctest --output-on-failure -j $(JOBS) -E '^Standalone'

# The state, preset and audio file readers under libFuzzer with ASan and UBSan, each for a
# bounded time; fails on any crash, leak or sanitizer report.
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz: setup
	cmake -S fuzz -B $(FUZZ_BUILD_DIR) $(SANITIZER_BUILD_FLAGS) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS)
	bash fuzz/run.sh $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

# ThreadSanitizer over the unit tests, or over the tests whose names match
# TSAN_TESTS (a ctest regular expression). `test` runs the suites that exercise
# the audio thread against the message thread, selected by suite name so that
# new tests in them join; a pattern that matches nothing fails.
TSAN_TESTS ?=
TSAN_STRESS_TESTS = (ConcurrencyStress|EngineLock)\.
test-thread-sanitize: setup
	cmake -S . -B build-tsan $(SANITIZER_BUILD_FLAGS) -DQUILLVANE_SANITIZERS=thread
	cmake --build build-tsan --target QuillvaneTests -j $(JOBS)
	cd build-tsan && ctest --output-on-failure --no-tests=error -j $(JOBS) -E '^Standalone' \
		$(if $(TSAN_TESTS),-R '$(TSAN_TESTS)')

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_BUILD_DIR) build-tsan $(FUZZ_BUILD_DIR)

bench: build
	$(BUILD_DIR)/benchmarks/QuillvaneBenchmarks
