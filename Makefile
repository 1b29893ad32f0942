# Two entry points: `make run` builds and starts the program, `make test` builds
# and runs every test. Both install what the machine lacks first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: setup configure build run test bench clean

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
	$(MAKE) clap-asan

clean:
	rm -rf $(BUILD_DIR)

bench: build
	$(BUILD_DIR)/benchmarks/QuillvaneBenchmarks

# The CLAP test host again, under AddressSanitizer, with a sanitizer build of
# the plug-in (only the targets the host needs).
ASAN_BUILD_DIR ?= build-asan
.PHONY: clap-asan

clap-asan: setup
	cmake -S . -B $(ASAN_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DQUILLVANE_SANITIZERS=address
	cmake --build $(ASAN_BUILD_DIR) -j $(JOBS) --target ClapHostTests
	cd $(ASAN_BUILD_DIR) && ctest --output-on-failure -R '^ClapHost'
