# Convenience front end over CMake. `make run` and `make test` install what they need first.
BUILD ?= build
JOBS ?= 2
CMAKE_FLAGS ?=

PREFIX ?= /usr/local

.PHONY: all deps configure build run install package test test-sanitize bench format clean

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
	cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DZAVRIN_TESTS=OFF -DZAVRIN_BENCH=OFF
	cmake --build build-package -j $(JOBS)
	cd build-package && cpack
	lintian --fail-on error build-package/zavrin_*.deb

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DZAVRIN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DZAVRIN_BENCH=OFF"

bench: build
	./bench/run-all.sh $(BUILD)

format:
	find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) build-asan build-package
