# make run  : install what is needed, build, and start Kelvadra
# make test : install what is needed, build, and run every test
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build run test bench clean

deps:
	./scripts/install-deps.sh

# Configured once: from then on Ninja runs CMake again itself when a CMake file changes.
build: deps
	[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/kelvadra

test: build
	cd $(BUILD) && ctest --output-on-failure -j 4

bench: build
	./bench/run-all.sh $(BUILD)

clean:
	rm -rf $(BUILD)
