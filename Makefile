# Thin wrapper around CMake, so that a newcomer needs only `make demo` and `make test`.
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build demo test sanitize bench fuzz clean
FUZZ_SECONDS ?= 60

all: build

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Build, make the sample data and list its data files.
demo: build
	$(BUILD)/make_examples examples/data
	$(BUILD)/bramble STATUS examples/data

# Build and run every test.
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	$(MAKE) test BUILD=build-sanitize CMAKE_FLAGS="-DBRAMBLE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)"

# Benchmarks against the standard tools, on generated data (figures, not assertions).
bench: build
	bash bench/run $(BUILD)

# Builds the fuzz targets with clang and runs each for FUZZ_SECONDS.
fuzz:
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRAMBLE_FUZZ=ON -DBRAMBLE_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)
	bash fuzz/run build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz examples/data
