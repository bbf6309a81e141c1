# Thin wrapper over the CMake presets. `make run` and `make test` install what is
# missing, build, and then run the demo or the test suite.
PRESET ?= release
BUILD_DIR := build/$(PRESET)
# Warnings are errors in CI.
WERROR := $(if $(CI),ON,OFF)
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test bench clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset $(PRESET) -DQV_WERROR=$(WERROR) > /dev/null

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	@scripts/run-demo $(BUILD_DIR)/bin

test: build
	@ctest --preset $(PRESET) -j $(JOBS)

bench: build
	@scripts/run-bench $(BUILD_DIR)/bin

clean:
	rm -rf build
