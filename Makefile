# Thin wrapper over the CMake presets. `make run` and `make test` install what is
# missing, build, and then run the demo or the test suite.
PRESET ?= release
BUILD_DIR := build/$(PRESET)
# Warnings are errors in CI.
WERROR := $(if $(CI),ON,OFF)
JOBS ?= $(shell nproc)

FUZZ_SECONDS ?= 60
# Processes per fuzz target (libFuzzer's fork mode above 1); FUZZ_ONLY picks targets.
FUZZ_WORKERS ?= 1
FUZZ_ONLY ?=
FUZZ_TARGETS := fuzz_clip_decoding fuzz_clip_header fuzz_decoder fuzz_description_file fuzz_ini_file \
	fuzz_input_probe fuzz_master_file fuzz_report_import

.PHONY: all deps configure build run test test-core test-asan test-baseline bench fuzz fuzz-build \
	package install clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset $(PRESET) -DQV_WERROR=$(WERROR) > /dev/null

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	@scripts/run-demo $(BUILD_DIR)/bin

# The whole suite: the release build's tests, the core's tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, the codec's tests on a build
# without its wide path, and every fuzz target briefly.
test: build
	@ctest --preset $(PRESET) -j $(JOBS)
	@$(MAKE) --no-print-directory test-asan
	@$(MAKE) --no-print-directory test-baseline
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=20

test-asan: deps
	@cmake --preset asan -DQV_WERROR=$(WERROR) > /dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan -j $(JOBS)

# The codec as it builds where there is no wide path (any processor but
# x86-64): its tests, and the command-line tool with no 256-bit instruction in it.
test-baseline: deps
	@cmake --preset baseline -DQV_WERROR=$(WERROR) > /dev/null
	@cmake --build --preset baseline -j $(JOBS)
	@build/baseline/bin/qv_codec_tests --gtest_brief=1
	@scripts/check-no-wide-code build/baseline/bin/qv

fuzz-build: deps
	@cmake --preset fuzz -DQV_WERROR=$(WERROR) > /dev/null
	@cmake --build --preset fuzz -j $(JOBS) --target $(FUZZ_TARGETS)

# Every fuzz target (or FUZZ_ONLY's) for FUZZ_SECONDS each under ASan and UBSan.
fuzz: build fuzz-build
	@scripts/run-fuzz build/fuzz/bin $(BUILD_DIR)/bin $(FUZZ_SECONDS) $(FUZZ_WORKERS) $(FUZZ_ONLY)

# The Debian package, build/$(PRESET)/quorvane-encoder_VERSION_ARCH.deb, made
# from the built tree; install it with apt-get install ./FILE.deb.
package: build
	@cmake --build --preset $(PRESET) --target package

# Installs into PREFIX (default /usr/local); DESTDIR works as usual.
PREFIX ?= /usr/local
install: build
	@cmake --install $(BUILD_DIR) --prefix $(PREFIX)

bench: build
	@scripts/run-bench $(BUILD_DIR)/bin

clean:
	rm -rf build
