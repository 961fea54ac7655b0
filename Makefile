# Thin front end over CMake: `make run` and `make test` do all the set-up, the Debian
# packages they need included (tools/install-packages.sh).
CMAKE      ?= cmake
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
RELEASE    := build/release
SANITIZED  := build/test
PACKAGE    := build/package
PACKAGES   := tools/install-packages.sh

# New build folders get ninja, which the package step at the head of every target brings;
# a folder that exists keeps the generator it was made with.
export CMAKE_GENERATOR ?= Ninja

.PHONY: all run test tsan release install uninstall package bench fuzz windows windows-test \
        windows-package cell-table clean

# The time stamp of every file in the packages, and of the Debian changelog: the last
# commit's time unless set by hand, so two builds of one commit give the same bytes.
# Outside a git checkout it stays unset (make package says so) and the time of the
# build is used.
ifeq ($(origin SOURCE_DATE_EPOCH),undefined)
  SOURCE_DATE_EPOCH := $(shell git log -1 --format=%ct 2>/dev/null)
endif
ifneq ($(SOURCE_DATE_EPOCH),)
  export SOURCE_DATE_EPOCH
else
  unexport SOURCE_DATE_EPOCH # set empty, the tools would take it for a broken value
endif

all: release

release:
	$(PACKAGES) build
	$(CMAKE) -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DTALLY_TESTS=OFF
	$(CMAKE) --build $(RELEASE) -j $(JOBS)

run: release
	./$(RELEASE)/bin/tally

test:
	$(PACKAGES) test
	$(CMAKE) -S . -B $(SANITIZED) -DCMAKE_BUILD_TYPE=Debug -DTALLY_SANITIZE=ON -DTALLY_WERROR=ON
	$(CMAKE) --build $(SANITIZED) -j $(JOBS)
	cd $(SANITIZED) && ctest --output-on-failure -j $(JOBS)

# The suites with threads (label threads: batch mode's read-ahead, the runs of the program
# over several files, the tests with a thread of their own) under ThreadSanitizer, in a
# build of their own: its first report ends the run that made it, which then fails.
TSAN         := build/tsan
TSAN_OPTIONS ?= halt_on_error=1 second_deadlock_stack=1
tsan:
	$(PACKAGES) test
	$(CMAKE) -S . -B $(TSAN) -DCMAKE_BUILD_TYPE=Debug -DTALLY_TSAN=ON -DTALLY_WERROR=ON
	$(CMAKE) --build $(TSAN) -j $(JOBS) --target threaded_tests
	cd $(TSAN) && TSAN_OPTIONS="$(TSAN_OPTIONS)" ctest --output-on-failure -L threads -j $(JOBS)

# PREFIX/bin/tally (stripped, as in the package), the manual page, the bash completion and
# share/doc/tally; DESTDIR stages them elsewhere. uninstall (with the same DESTDIR) removes
# what the last install put there (build/release/install_manifest.txt) and the folders the
# installations made, when empty.
install: release
	DESTDIR="$(DESTDIR)" $(CMAKE) --install $(RELEASE) --prefix "$(PREFIX)" --strip

uninstall:
	DESTDIR="$(DESTDIR)" $(CMAKE) -DBUILD=$(RELEASE) -P cmake/uninstall.cmake

# The Debian package, from a build of its own: optimised, no tests, the shared C++
# runtime (the one that gets the security updates), and the flags Debian builds its
# packages with (dpkg-buildflags; every hardening feature: checked C library functions,
# the stack protector, relocations read-only and bound at the start). The manual page
# and the texts that name the version are checked first, the package by lintian after
# (an error fails). cpack runs under umask 022: the .deb's members take the modes it
# writes them with. PACKAGE_CONTACT='Name <address>' is the package's maintainer and
# upstream contact; without it the placeholder (CONTRIBUTING.md).
deb_flags = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
package:
	$(PACKAGES) package
	@warnings=$$(groff -man -ww -z doc/tally.1 2>&1); \
	  if [ -n "$$warnings" ]; then echo "$$warnings"; exit 1; fi
	@$(CMAKE) -P tests/packaging/version_check.cmake
	@[ -n "$(SOURCE_DATE_EPOCH)" ] || \
	  echo "SOURCE_DATE_EPOCH unset (no git, or set empty): the package carries the time of this build"
	$(CMAKE) -S . -B $(PACKAGE) -DCMAKE_BUILD_TYPE=Release -DTALLY_TESTS=OFF -DTALLY_STATIC_RUNTIME=OFF \
	  $(if $(PACKAGE_CONTACT),-DTALLY_PACKAGE_CONTACT="$(PACKAGE_CONTACT)",-UTALLY_PACKAGE_CONTACT) \
	  -DCMAKE_CXX_FLAGS="$$($(deb_flags) CPPFLAGS) $$($(deb_flags) CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(deb_flags) LDFLAGS)"
	$(CMAKE) --build $(PACKAGE) -j $(JOBS)
	rm -f $(PACKAGE)/tally_*.deb
	cd $(PACKAGE) && umask 022 && cpack -G DEB
	lintian --fail-on error $(PACKAGE)/tally_*.deb
	@ls $(PACKAGE)/tally_*.deb

bench:
	$(PACKAGES) bench
	$(CMAKE) -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DTALLY_TESTS=OFF -DTALLY_BENCH=ON
	$(CMAKE) --build build/bench -j $(JOBS)

# Coverage-guided fuzzing with clang's libFuzzer, in a build of its own (TALLY_FUZZ).
FUZZ_SECONDS ?= 60
fuzz:
	$(PACKAGES) fuzz
	$(CMAKE) -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTALLY_FUZZ=ON -DTALLY_WERROR=ON
	$(CMAKE) --build build/fuzz -j $(JOBS)
	tests/fuzz/run_fuzzers.sh build/fuzz $(FUZZ_SECONDS)

# Cross-build for Windows with mingw-w64: build/windows/bin/tally.exe, statically linked,
# optimised and stripped (WINDOWS_BUILD_TYPE=Debug for a debug build), and the suites
# that run on Windows. windows-test runs them under wine: the unit suites (ctest), stream
# mode against the Linux program (LINUX_TALLY, else the release build) and wine's console
# in tmux. A unit test or a stream run that fails is run once more: under load wine now
# and then ends a program before it starts (no output, 0.01 s), and a real failure fails
# again.
# wine-session.sh keeps one wineserver and wine's services up for the ctest run (started
# by the first test they would hold ctest's pipe) and ends them after; the two scripts do
# the same for themselves.
WINDOWS            := build/windows
WINDOWS_BUILD_TYPE ?= Release
LINUX_TALLY        ?=
linux_tally         = $(or $(LINUX_TALLY),$(RELEASE)/bin/tally)
windows:
	$(PACKAGES) windows
	$(CMAKE) -S . -B $(WINDOWS) -DCMAKE_BUILD_TYPE=$(WINDOWS_BUILD_TYPE) -DTALLY_WERROR=ON \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake
	$(CMAKE) --build $(WINDOWS) -j $(JOBS)
	@dlls=$$(x86_64-w64-mingw32-objdump -p $(WINDOWS)/bin/tally.exe | sed -n 's/^[[:space:]]*DLL Name: //p'); \
	  echo "tally.exe imports:" $$dlls; \
	  for d in $$dlls; do case $$d in KERNEL32.dll|msvcrt.dll|ucrtbase.dll|api-ms-win-crt-*) ;; \
	    *) echo "tally.exe needs $$d: it is not linked statically"; exit 1 ;; esac; done

windows-test: windows $(if $(LINUX_TALLY),,release)
	cmake/wine-session.sh start $(WINDOWS)/wineprefix
	@status=0; \
	  (cd $(WINDOWS) && ctest --output-on-failure --repeat until-pass:2 -j $(JOBS)) || status=1; \
	  cmake/wine-session.sh stop $(WINDOWS)/wineprefix; \
	  tests/windows/stream_golden.py $(linux_tally) $(WINDOWS)/bin/tally.exe $(WINDOWS)/wineprefix || status=1; \
	  tests/windows/console_checks.py $(linux_tally) $(WINDOWS)/bin $(WINDOWS)/wineprefix || status=1; \
	  exit $$status

# The zip for Windows, build/windows/tally-VERSION-win64.zip (CPack): tally.exe,
# README.txt and LICENSE.txt. Then the zip is checked: unpacked into a folder of its
# own, its tally.exe runs stream mode's comparison with the Linux program under wine.
windows-package: windows $(if $(LINUX_TALLY),,release)
	rm -f $(WINDOWS)/tally-*-win64.zip
	cd $(WINDOWS) && cpack -G ZIP
	tests/packaging/windows_zip_check.py $(WINDOWS) $(linux_tally)

# The committed table of one-cell characters, written again from the Unicode data files
# (after a new Unicode version; CI checks that it matches the installed data).
UNICODE_DATA ?= /usr/share/unicode
CELL_TABLE   := console/src/cell_table.h
cell-table:
	$(PACKAGES) cell-table
	python3 console/tools/make_cell_table.py $(UNICODE_DATA) $(CELL_TABLE)

clean:
	rm -rf build
