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
	$(MAKE) clap-sanitize

clean:
	rm -rf $(BUILD_DIR)

bench: build
	$(BUILD_DIR)/benchmarks/QuillvaneBenchmarks

# The CLAP test host again, under the sanitizers, with a sanitizer build of the
# plug-in. It shares its build folder and settings with the sanitizer run of the
# unit tests, so where both run the second finds everything built.
SANITIZE_BUILD_DIR ?= build-sanitize
.PHONY: clap-sanitize

clap-sanitize: setup
	cmake -S . -B $(SANITIZE_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLVANE_SANITIZERS=address,undefined
	cmake --build $(SANITIZE_BUILD_DIR) --target ClapHostTests ClapShellTests -j $(JOBS)
	cd $(SANITIZE_BUILD_DIR) && ctest --output-on-failure -R '^Clap(Host|Shell)'
