# Thin wrapper around CMake: make run, make test, make install.
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
WAD ?= /usr/share/games/doom/freedoom2.wad
# Installs the Debian packages that are missing before anything is built (SETUP_DEPS=: skips it).
SETUP_DEPS ?= tools/setup-deps
# The folder make run starts Scorix in: its tonix.cfg stays there, out of git's sight.
RUN_DIR ?= run

# One check for everything the goals on the command line need, so apt-get runs at most once.
DEPS_SETS := run $(if $(filter test,$(MAKECMDGOALS)),test) $(if $(filter bench bench-play,$(MAKECMDGOALS)),bench) $(if $(filter scores,$(MAKECMDGOALS)),scores)

.PHONY: all deps build run test install uninstall clean bank bench bench-play bench-lsp scores

all: build

deps:
	@$(SETUP_DEPS) $(DEPS_SETS)

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	mkdir -p $(RUN_DIR)
	cd $(RUN_DIR) && $(abspath $(BUILD))/scorix

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Performance against cat and abc2midi (needs hyperfine, abcmidi, libbenchmark-dev); not part of test.
bench: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target scorix-build scorix-rol2mid scorix_bench write_floor
	python3 bench/run_bench.py --build $(BUILD)

# The player and the watch loop: WAV speed, first sound, save-to-report latency (needs hyperfine).
bench-play: build
	python3 bench/play_bench.py --build $(BUILD)

# The language server's latency on songmax (bench/README.md).
bench-lsp: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target scorix-lsp
	python3 bench/lsp_bench.py --build $(BUILD)

# The examples as sheet music, docs/scores/NAME.png, through MuseScore 3 (Debian musescore3); not part
# of test: MuseScore is large.
scores: build
	python3 tools/make_scores.py --build $(BUILD) --out docs/scores

# DESTDIR, when given, stands in front of PREFIX (a staging folder, as packages use).
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# Removes exactly the files make install puts in place (give the same DESTDIR and PREFIX).
uninstall: $(BUILD)/CMakeCache.txt
	DESTDIR=$(DESTDIR) cmake -DSCORIX_BUILD=$(BUILD) -DSCORIX_PREFIX=$(PREFIX) -P cmake/uninstall.cmake

# Remake data/standard.bnk from Freedoom's instruments (Debian package freedoom).
bank:
	python3 tools/genmidi2bnk.py --wad $(WAD) data/standard.bnk

clean:
	rm -rf $(BUILD)
