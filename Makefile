# Thin wrapper around CMake: make run, make test, make install.
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
WAD ?= /usr/share/games/doom/freedoom2.wad

.PHONY: all build run test install clean bank bench bench-lsp

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/scorix

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Performance against cat and abc2midi (needs hyperfine, abcmidi, libbenchmark-dev); not part of test.
bench: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target scorix-build scorix_bench write_floor
	python3 bench/run_bench.py --build $(BUILD)

# The language server's latency on songmax (bench/README.md).
bench-lsp: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target scorix-lsp
	python3 bench/lsp_bench.py --build $(BUILD)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# Remake data/standard.bnk from Freedoom's instruments (Debian package freedoom).
bank:
	python3 tools/genmidi2bnk.py --wad $(WAD) data/standard.bnk

clean:
	rm -rf $(BUILD)
