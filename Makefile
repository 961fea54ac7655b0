# Thin front end over CMake: `make run` and `make test` do all the set-up.
CMAKE      ?= cmake
JOBS       ?= $(shell nproc)
GENERATOR  := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
RELEASE    := build/release
SANITIZED  := build/test

.PHONY: all run test release bench fuzz windows windows-test clean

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

# Cross-build for Windows with mingw-w64 (the .exe files land in build/windows/bin) and the
# portable suites under wine. wine-session.sh keeps one wineserver and wine's services up for
# the ctest run (started by the first test they would hold ctest's pipe) and ends them after.
WINDOWS    := build/windows
windows:
	$(CMAKE) -S . -B $(WINDOWS) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake
	$(CMAKE) --build $(WINDOWS) -j $(JOBS)

windows-test: windows
	cmake/wine-session.sh start $(WINDOWS)/wineprefix
	cd $(WINDOWS) && ctest --output-on-failure -j $(JOBS); status=$$?; \
	  cd $(CURDIR) && cmake/wine-session.sh stop $(WINDOWS)/wineprefix; exit $$status

clean:
	rm -rf build
