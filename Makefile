# The project's commands. Each target installs what is missing and builds what it needs:
#   make test   builds everything and runs every test (native and under Wine)
#   make demo   runs the reference host on the bundled sample playlist; outputs land in out/
#   make dll    builds only the shipped DLL and prints its path last
SHELL := /bin/bash
.SHELLFLAGS := -eo pipefail -c
JOBS ?= 2

NATIVE_DIR := build/native
DLL_DIR := build/win32
WINE_DIR := build/win64
PREFIX_DIR := $(WINE_DIR)/wineprefix
SHIPPED_DLL := $(CURDIR)/$(DLL_DIR)/bin/BrenvoExport.dll

.PHONY: all deps native dll wine-build test demo clean

all: test

deps:
	@tools/install-deps.sh

native: deps
	cmake -S . -B $(NATIVE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
	cmake --build $(NATIVE_DIR) -j$(JOBS)

dll: deps
	cmake -S . -B $(DLL_DIR) -DCMAKE_BUILD_TYPE=Release -DBRENVO_TESTS=OFF \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake > /dev/null
	cmake --build $(DLL_DIR) --target BrenvoExport -j$(JOBS)
	@echo $(SHIPPED_DLL)

wine-build: dll
	cmake -S . -B $(WINE_DIR) -DCMAKE_BUILD_TYPE=Release -DBRENVO_SHIPPED_DLL=$(SHIPPED_DLL) \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake > /dev/null
	cmake --build $(WINE_DIR) -j$(JOBS)

test: native wine-build
	ctest --test-dir $(NATIVE_DIR) --output-on-failure -j$(JOBS)
	tools/wine-session.sh $(PREFIX_DIR) ctest --test-dir $(WINE_DIR) --output-on-failure -j$(JOBS)

demo: wine-build
	mkdir -p out
	tools/wine-session.sh $(PREFIX_DIR) /usr/lib/wine/wine64 $(WINE_DIR)/bin/refhost.exe \
	    --playlist examples/sample-playlist.txt --out out

clean:
	rm -rf build out
