# Thin front end over CMake: `make run` and `make test` do all the set-up.
CMAKE      ?= cmake
JOBS       ?= $(shell nproc)
GENERATOR  := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
RELEASE    := build/release
SANITIZED  := build/test

.PHONY: all run test release bench fuzz clean

all: release

release:
	$(CMAKE) -S . -B $(RELEASE) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DTALLY_TESTS=OFF
	$(CMAKE) --build $(RELEASE) -j $(JOBS)

run: release
	./$(RELEASE)/bin/tally

test:
	$(CMAKE) -S . -B $(SANITIZED) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DTALLY_SANITIZE=ON
	$(CMAKE) --build $(SANITIZED) -j $(JOBS)
	cd $(SANITIZED) && ctest --output-on-failure -j $(JOBS)

bench:
	$(CMAKE) -S . -B build/bench $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DTALLY_TESTS=OFF -DTALLY_BENCH=ON
	$(CMAKE) --build build/bench -j $(JOBS)

# Coverage-guided fuzzing with clang's libFuzzer, in a build of its own.
FUZZ_SECONDS ?= 60
fuzz:
	$(CMAKE) -S tests/fuzz -B build/fuzz $(GENERATOR) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
	$(CMAKE) --build build/fuzz -j $(JOBS)
	tests/fuzz/run_fuzzers.sh build/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
