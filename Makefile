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

clean:
	rm -rf $(BUILD_DIR)

bench: build
	$(BUILD_DIR)/benchmarks/QuillvaneBenchmarks
