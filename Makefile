# The project's commands; `make` alone (or `make help`) prints this list. Each target installs
# what is missing and builds what it needs.
#
# Every day
#   make test          builds everything and runs every test (native, under Wine, and the shipped
#                      i686 DLL under emulation), its independent parts side by side, and ends with
#                      a table of where its time went
#   make demo          the reference host on the bundled sample playlist; outputs land in out/
#   make dll           only the shipped DLL; prints its path last
#   make dist          packs the DLL, LICENSE, the sample style sheet, the overlay and the user
#                      guide (CRLF line ends) into dist/
#   make clean         removes build/, out/ and dist/
#
# One part (docs/Developing.md, "Working on a test")
#   make native        builds the portable code and its tests in build/native
#   make test-native   only the portable tests, natively under the sanitizers
#   make twin-dll      only the x86_64 twin of the DLL, in build/win64-dll
#   make wine-build    the DLL, its twin, the x86_64 reference host and Win32 tests (build/win64)
#   make test-wine     only the Win32 and consumer tests against the x86_64 twin under Wine
#   make i686-rig      the 32-bit Wine and qemu-i386 in build/i686-rig (downloads its packages)
#   make i686-build    the i686 reference host and Win32 tests, loading the shipped DLL (build/i686)
#   make test-i686     only the Win32 tests against the shipped i686 DLL, under emulation
#   make soak          the now-playing soak at full length (2,000 track changes, three readers)
#
# Tools
#   make bench         the XML kit against pugixml, libxml2 and a raw write, and both exports of
#                      1,000,000 entries through the shipped i686 DLL
#   make fuzz          fuzzes the XML kit for FUZZ_SECONDS (300) s; crash inputs land in
#                      build/fuzz/artifacts
#   make pictures      remakes the README's pictures in docs/ from the real DLL and Chromium
#   make format        formats the C++ sources with clang-format (.clang-format)
#   make format-check  fails, naming the files, where a C++ source is not formatted so
#   make help          this list
#
# JOBS (the machine's cores unless set) is how many compilers or test cases run at once; PARTS (3)
# how many parts of `make test` run side by side.
SHELL := /bin/bash
.SHELLFLAGS := -eo pipefail -c
JOBS ?= $(shell nproc)
# How many parts of `make test` run at once (each builds or tests with JOBS).
PARTS ?= 3

NATIVE_DIR := build/native
DLL_DIR := build/win32
# The x86_64 twin of the shipped DLL, from the same sources and the same thread model, which the
# Win32 tests load under Wine.
TWIN_DIR := build/win64-dll
WINE_DIR := build/win64
PREFIX_DIR := $(WINE_DIR)/wineprefix
# The i686 programs run under qemu-i386 carrying Wine's 32-bit loader from a sysroot in RIG_DIR.
RIG_DIR := build/i686-rig
I686_DIR := build/i686
SHIPPED_DLL := $(CURDIR)/$(DLL_DIR)/bin/BrenvoExport.dll
TWIN_DLL := $(CURDIR)/$(TWIN_DIR)/bin/BrenvoExport.dll
VERSION := $(shell grep -m1 -o 'BrenvoExport VERSION [0-9.]*' CMakeLists.txt | cut -d' ' -f3)
# Each part of a build or test run notes its time here (tools/timed.sh); `make test` starts it
# afresh and prints it as a table at its end.
TIME_LOG ?= $(CURDIR)/build/time.log
export TIME_LOG
TIMED := tools/timed.sh
# Configures a build folder of this tree; a folder configured before takes the toolchain file
# again without a warning that it is not used.
CONFIGURE := cmake --no-warn-unused-cli -S .

.PHONY: help deps native dll twin-dll wine-configure wine-build i686-rig i686-build test \
        test-parts test-native test-wine test-i686 test-fuzz soak demo dist pictures clean fuzz \
        fuzz-build bench format format-check

# The first target, so that a bare `make` prints the list instead of starting the whole suite.
help:
	@sed -n '/^[^#]/q; s/^# \{0,1\}//p' $(firstword $(MAKEFILE_LIST))

deps:
	@$(TIMED) installs tools/install-deps.sh

native: deps
	$(CONFIGURE) -B $(NATIVE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
	$(TIMED) "native build" cmake --build $(NATIVE_DIR) -j$(JOBS) -- --no-print-directory

# A DLL build folder configured before the DLL took the win32 thread model keeps its old compiler.
DROP_POSIX_DLL_DIR = if grep -qs -- '-posix"' $(1)/CMakeFiles/*/CMakeCXXCompiler.cmake; then \
    rm -rf $(1); fi

# Quiet when there is nothing to build: only the path is printed.
dll: deps
	@$(call DROP_POSIX_DLL_DIR,$(DLL_DIR))
	@$(CONFIGURE) -B $(DLL_DIR) -DCMAKE_BUILD_TYPE=Release -DBRENVO_TESTS=OFF \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686-dll.cmake > /dev/null
	@$(TIMED) "dll build" cmake --build $(DLL_DIR) --target BrenvoExport -j$(JOBS) -- \
	    --no-print-directory
	@echo $(SHIPPED_DLL)

twin-dll: deps
	$(CONFIGURE) -B $(TWIN_DIR) -DCMAKE_BUILD_TYPE=Release -DBRENVO_TESTS=OFF \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64-dll.cmake > /dev/null
	$(TIMED) "twin dll build" cmake --build $(TWIN_DIR) --target BrenvoExport -j$(JOBS) -- \
	    --no-print-directory

# The x86_64 reference host and tests, loading the twin; the shipped DLL is checked as a file.
wine-configure: twin-dll
	$(CONFIGURE) -B $(WINE_DIR) -DCMAKE_BUILD_TYPE=Release -DBRENVO_SHIPPED_DLL=$(SHIPPED_DLL) \
	    -DBRENVO_TWIN_DLL=$(TWIN_DLL) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake > /dev/null

wine-build: dll wine-configure
	$(TIMED) "x86_64 build" cmake --build $(WINE_DIR) -j$(JOBS) -- --no-print-directory

i686-rig: deps
	$(TIMED) "i686 rig" tools/i686-rig.sh $(RIG_DIR)

# The reference host and the Win32 tests built for i686, loading the shipped DLL itself.
i686-build: dll
	$(CONFIGURE) -B $(I686_DIR) -DCMAKE_BUILD_TYPE=Release -DBRENVO_SHIPPED_DLL=$(SHIPPED_DLL) \
	    -DBRENVO_RUN_SHIPPED_DLL=ON -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
	    -DCMAKE_CROSSCOMPILING_EMULATOR=$(CURDIR)/$(RIG_DIR)/bin/wine > /dev/null
	$(TIMED) "i686 build" cmake --build $(I686_DIR) -j$(JOBS) -- --no-print-directory

# No case is ever run twice: a case that fails once fails the run.
test-native: native
	$(TIMED) "native tests" ctest --test-dir $(NATIVE_DIR) --output-on-failure -j$(JOBS) \
	    --output-junit junit.xml

test-wine: wine-build
	$(TIMED) "x86_64 tests" tools/wine-session.sh $(PREFIX_DIR) ctest --test-dir $(WINE_DIR) \
	    --output-on-failure -j$(JOBS) --output-junit junit.xml

# The portable programs run in an emulated Wine session of their own, before the Win32 cases:
# beside those, one now and then died at its end under qemu after it had passed.
test-i686: i686-rig i686-build
	@status=0; \
	$(TIMED) "i686 portable tests" tools/i686-session.sh $(RIG_DIR) ctest --test-dir $(I686_DIR) \
	    -R '^portable\.' --output-on-failure -j$(JOBS) --output-junit junit-portable.xml || \
	    status=1; \
	$(TIMED) "i686 tests" tools/i686-session.sh $(RIG_DIR) ctest --test-dir $(I686_DIR) \
	    -E '^portable\.' --output-on-failure -j$(JOBS) --output-junit junit.xml || status=1; \
	exit $$status

test-fuzz: fuzz-build
	$(TIMED) "fuzz run" $(call FUZZ_RUN,45)

# The parts that do not need each other run side by side: the rig's downloads beside the builds,
# each test group and the fuzzing beside the builds they do not wait for. The longest part, the
# i686 tests under emulation, is started first.
test-parts: test-i686 test-wine test-native test-fuzz

test:
	@mkdir -p build && rm -f $(TIME_LOG)
	@status=0; PART_LOGS=$(CURDIR)/build/logs $(MAKE) --no-print-directory -j$(PARTS) test-parts || \
	    status=$$?; \
	tools/time-table.py $(TIME_LOG) $(NATIVE_DIR)/junit.xml $(WINE_DIR)/junit.xml \
	    $(I686_DIR)/junit-portable.xml $(I686_DIR)/junit.xml; \
	exit $$status

# The now-playing soak at full length: 2,000 track changes under three polling readers, through the
# x86_64 twin; it prints the readers' and writes' counts.
soak: wine-build
	tools/wine-session.sh $(PREFIX_DIR) env BRENVO_SOAK_CHANGES=2000 ctest --test-dir $(WINE_DIR) \
	    -R 'NowPlayingSoak' --output-on-failure -V --timeout 1800

# Builds only what the demo runs: the reference host and the x86_64 twin of the DLL.
demo: wine-configure
	cmake --build $(WINE_DIR) --target refhost_demo -j$(JOBS) -- --no-print-directory
	mkdir -p out
	tools/wine-session.sh $(PREFIX_DIR) /usr/lib/wine/wine64 $(WINE_DIR)/bin/refhost.exe \
	    --playlist examples/sample-playlist.txt --out out

# What a user downloads: the DLL, LICENSE, the sample style sheet, the now-playing overlay and the
# user guide, in one zip whose bytes depend only on the commit (tools/dist.sh).
dist: dll
	@tools/dist.sh $(VERSION) $(SHIPPED_DLL) dist

# The README's pictures, from the real DLL: the page and the overlay as the consumer tests take them
# in Chromium, and the configuration dialog.
pictures: wine-configure
	cmake --build $(WINE_DIR) --target refhost_demo cued_player config_dialog_picture -j$(JOBS) -- \
	    --no-print-directory
	tools/pictures.sh $(WINE_DIR) build/pictures/wineprefix docs

# Fuzzes the XML kit for FUZZ_SECONDS with clang's libFuzzer, in a build of its own.
FUZZ_SECONDS ?= 300
FUZZ_RUN = fuzz/run.sh build/fuzz/fuzz/xml_kit_fuzz $(1) build/fuzz
fuzz-build: deps
	$(CONFIGURE) -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	    -DBRENVO_FUZZ=ON > /dev/null
	$(TIMED) "fuzz build" cmake --build build/fuzz --target xml_kit_fuzz -j$(JOBS) -- \
	    --no-print-directory

fuzz: fuzz-build
	$(TIMED) "fuzz run" $(call FUZZ_RUN,$(FUZZ_SECONDS))

# Benchmarks the XML kit against pugixml, libxml2 and a raw write in a Release build without the
# sanitizers, and prints the results table (also left in build/bench/results.md).
bench:
	@tools/install-deps.sh libpugixml-dev libxml2-dev libbenchmark-dev valgrind
	$(CONFIGURE) -B build/bench -DCMAKE_BUILD_TYPE=Release -DBRENVO_SANITIZE=OFF \
	    -DBRENVO_BENCH=ON > /dev/null
	cmake --build build/bench --target xml_kit_bench -j$(JOBS) -- --no-print-directory
	bench/run.sh build/bench
	# Both exports of 1,000,000 entries through the shipped i686 DLL under emulation, beside the
	# reference host's own copy of the playlist: the plug-in's peak heap, the files byte for byte.
	$(MAKE) --no-print-directory i686-rig i686-build
	tools/i686-session.sh $(RIG_DIR) $(RIG_DIR)/bin/wine $(I686_DIR)/bin/export_heap_bench.exe \
	    1000000 | tee build/bench/export-heap-i686.txt

# The C++ sources that git tracks, formatted by the root .clang-format; the file list goes
# through xargs, so that the long command line is not echoed.
format:
	@clang-format --version
	@git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i

format-check:
	@clang-format --version
	@git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
	@echo "format-check: every C++ source is formatted"

clean:
	rm -rf build out dist
