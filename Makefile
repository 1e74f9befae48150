# Convenience front end over CMake. `make run` and `make test` install what they need first.
BUILD ?= build
JOBS ?= 2
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test test-sanitize bench format clean

all: build

deps:
	./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -x $(BUILD)/bin/zavrin ]; then $(BUILD)/bin/zavrin; else $(BUILD)/bin/zavrin-cli --help; fi

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DZAVRIN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DZAVRIN_BENCH=OFF"

bench: build
	./bench/run-all.sh $(BUILD)

format:
	find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) build-asan
