# Convenience front end over CMake. `make run` and `make test` install what they need first.
BUILD ?= build
JOBS ?= 2
CMAKE_FLAGS ?=

PREFIX ?= /usr/local

.PHONY: all deps configure build run install package test test-slow test-sanitize test-tsan build-nogui check-format ci fuzz bench format clean

all: build

deps:
	./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only what it starts: the program and the command-line tool, not the tests and benchmarks.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target zavrin zavrin-cli
	$(BUILD)/bin/zavrin

install: configure
	cmake --build $(BUILD) -j $(JOBS) --target zavrin zavrin-cli zavrin_docs
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package (build-package/zavrin_VERSION_ARCH.deb) of an optimised build without tests,
# checked by lintian.
package:
	./scripts/install-deps.sh package
	cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DZAVRIN_TESTS=OFF -DZAVRIN_BENCH=OFF \
	    -DZAVRIN_STATIC_CLI=OFF
	cmake --build build-package -j $(JOBS)
	cd build-package && cpack
	lintian --fail-on error build-package/zavrin_*.deb

# Everyday tests: everything but the long randomised runs (`make test-slow`).
CTEST_ARGS ?=
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE slow $(CTEST_ARGS)

test-slow: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L slow

# The layout check at pixel ratio 2 is left out here: slowed down by the sanitizers on a busy
# machine, its dialog pages sometimes do not settle within the check's wait.
test-sanitize:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DZAVRIN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DZAVRIN_BENCH=OFF" \
	    CTEST_ARGS="-E test_dialog_layouts_dpr2"

# The core and the command-line tool without Qt (proof that the core needs none), under
# ThreadSanitizer, running the tests of the threaded parts: the scan, the search (on a thread of
# its own), the archive and the copy job.
test-tsan: deps
	cmake -S . -B build-tsan -G Ninja -DZAVRIN_TSAN=ON -DZAVRIN_GUI=OFF -DZAVRIN_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -L core -R '^(Scan|Scan_Media|Search|Search_Cli|Search_Text|Archive|Copy_Job|Copy_Iso|Cli_Update)[.]'

# The core and zavrin-cli alone, with the program switched off: proof that the core needs no Qt.
build-nogui: deps
	cmake -S . -B build-nogui -G Ninja -DZAVRIN_GUI=OFF -DZAVRIN_TESTS=OFF -DZAVRIN_BENCH=OFF
	cmake --build build-nogui -j $(JOBS)

check-format:
	find src tests bench -path bench/out -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run --Werror
	./scripts/check-layers.sh

# What CI runs after `make test`.
ci: check-format build-nogui test-tsan test-sanitize fuzz

bench: build
	./bench/run-all.sh $(BUILD)

# libFuzzer targets built with clang in build-fuzz/, each run FUZZ_SECONDS (a minute in all).
FUZZ_SECONDS ?= 15
fuzz:
	JOBS=$(JOBS) ./fuzz/run.sh $(FUZZ_SECONDS)

format:
	find src tests bench -path bench/out -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format -i

clean:
	rm -rf $(BUILD) build-asan build-tsan build-nogui build-package build-fuzz
