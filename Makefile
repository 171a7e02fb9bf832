# Thin wrapper around CMake, so that a newcomer needs only `make demo` and `make test`.
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60

# The two programs, the sample generator and the compressed documents: all that the demo and an
# install need.
PROGRAMS = bramble setdir make_examples docs
CONFIGURE = cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

.PHONY: all build programs configure demo test sanitize bench fuzz install package clean

all: build

# A new build directory starts without the tests, so that the programs need only the build
# packages; `make build` and `make test` turn the tests on in it.
programs:
	@bash tools/need-packages build
	@$(MAKE) --no-print-directory configure TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)

# Everything, tests included.
build:
	@bash tools/need-packages build test
	@$(MAKE) --no-print-directory configure TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)

# Configures $(BUILD) when it has no build yet, or lacks the tests that TESTS=ON asks for, and
# again whenever CMAKE_FLAGS are given, so that they reach a build directory that exists.
TESTS ?= OFF
configure:
	@if [ ! -f $(BUILD)/build.ninja ] || { [ "$(TESTS)" = ON ] && ! grep -qs '^BRAMBLE_TESTS:BOOL=ON' $(BUILD)/CMakeCache.txt; }; then \
	  $(CONFIGURE) -DBRAMBLE_TESTS=$(TESTS); \
	elif [ -n "$(strip $(CMAKE_FLAGS))" ]; then \
	  $(CONFIGURE); \
	fi

# Build the programs, write the sample data afresh and list its data files; the last line is
# the one that puts the programs on PATH for the examples of README.md.
demo: programs
	rm -rf examples/data
	$(BUILD)/make_examples examples/data
	$(BUILD)/bramble STATUS examples/data
	@echo
	@echo 'The examples of README.md run in the sample directory, with the programs on PATH:'
	@echo '  cd examples/data && export PATH="$(abspath $(BUILD)):$$PATH"'

# Build and run every test.
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	$(MAKE) test BUILD=build-sanitize CMAKE_FLAGS="-DBRAMBLE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)"

# Benchmarks against the standard tools, on generated data (figures, not assertions).
bench: programs
	cmake --build $(BUILD) -j $(JOBS) --target make_bench_data reformat_bench
	bash bench/run $(BUILD)

# Builds the fuzz targets with clang and runs each for FUZZ_SECONDS.
fuzz:
	@bash tools/need-packages build fuzz
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRAMBLE_FUZZ=ON -DBRAMBLE_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)
	bash fuzz/run build-fuzz $(FUZZ_SECONDS)

# The programs, their manual pages, the shell function and the bash completion under
# $(DESTDIR)$(PREFIX).
install: programs
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# A Debian package that installs the same under /usr.
package: programs
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz examples/data
