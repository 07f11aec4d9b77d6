# The two commands: `make run` and `make test`. See README.md.
BUILD    ?= build
JOBS     ?= $(shell nproc)
RUNDIR   ?= $(BUILD)/run
PREFIX   ?= /usr/local
DESTDIR  ?=
CMAKE_FLAGS ?=
# A test that hangs (a window that never maps, a child that never ends) fails
# after this many seconds instead of holding up the run.
TEST_TIMEOUT ?= 600
CTEST := ctest --output-on-failure --timeout $(TEST_TIMEOUT)
# Known leaks of system libraries under X, left out of the sanitizer's report.
ASAN_ENV := LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp

# Fuzzing: each target runs FUZZ_SECONDS, FUZZ_JOBS at a time (see README).
FUZZ_SECONDS ?= 60
FUZZ_JOBS    ?= $(JOBS)
# `make fuzz-long`: the same targets for longer (default 300 s each).
FUZZ_LONG_SECONDS ?= 300

# The core the comparison table's benchmarks are pinned to (scripts/bench-ratios):
# core 3, or the last core this make may use when it runs on fewer
# (`taskset -c 0,1 make bench` runs on core 1).
BENCH_CPU ?= $(shell python3 -c 'import os; c = os.sched_getaffinity(0); print(3 if 3 in c else max(c))')

.PHONY: all deps configure build run example test bench bench-instructions asan-test fuzz fuzz-long install uninstall clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

configure: $(BUILD)/build.ninja

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

# Plays the intro from the folder the build filled with the production's data
# (dunor3.tdf and dunor3.it, made from data/ by the tools). Builds only what the
# run needs: the program, the setup library and the data (no tests). Without a
# display it runs headless and ends by itself after a while
# (TAVOLEN_QUIT_AFTER_MS, see README). The log goes to the terminal only with
# TAVOLEN_DEBUG=1, to log.txt with ARGS=-logs.
RUN_TARGETS := intro tavolen production_data run_settings
run: deps configure
	@echo "Building intro, the setup library and the production's data (a few minutes the first time)"
	@cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS) > $(BUILD)/run-build.log 2>&1 || \
	  { tail -n 30 $(BUILD)/run-build.log; echo "make run: the build failed; the whole output is in $(BUILD)/run-build.log"; exit 1; }
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ] && [ -z "$$TAVOLEN_QUIT_AFTER_MS" ]; then \
	  echo "No display: running headless for 15 s"; export TAVOLEN_QUIT_AFTER_MS=15000; fi; \
	  cd $(RUNDIR) && $(CURDIR)/$(BUILD)/bin/intro $(ARGS)

# The example production (examples/, README "Making a production"): intro and
# Amber's archive, tune and settings in $(BUILD)/example/run.
example: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target intro example

# Unit and headless tests first, then the tests that need a display under Xvfb.
test: build
	cd $(BUILD) && $(CTEST) -j $(JOBS) -LE gui
	cd $(BUILD) && xvfb-run -a -s "-screen 0 1280x1024x24" $(CTEST) -L gui

# Every benchmark program, then the comparison table: each row's two sides
# back to back (A B B A) in every repetition (scripts/bench-ratios). All of it
# runs pinned to BENCH_CPU, with a temporary folder of its own that is removed
# at the end (also when a program fails), so nothing is left in the system's.
# Programs named bench_*_threads compare one thread with every core and run unpinned.
BENCH_TMP = $(CURDIR)/$(BUILD)-bench/tmp
bench: deps
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVOLEN_BENCH=ON
	cmake --build $(BUILD)-bench -j $(JOBS)
	@rm -rf "$(BENCH_TMP)" && mkdir -p "$(BENCH_TMP)"; status=0; start=$$(date +%s); \
	  echo "make bench: every program pinned to core $(BENCH_CPU), load average $$(cut -d' ' -f1-3 /proc/loadavg)"; \
	  for b in $(BUILD)-bench/bin/bench_*; do \
	    pin="taskset -c $(BENCH_CPU)"; case "$$b" in *_threads) pin="";; esac; \
	    [ -x "$$b" ] && { TMPDIR="$(BENCH_TMP)" $$pin "$$b" || status=1; }; done; \
	  TMPDIR="$(BENCH_TMP)" scripts/bench-ratios --bin $(BUILD)-bench/bin --cpu $(BENCH_CPU) || status=1; \
	  rm -rf "$(BENCH_TMP)"; \
	  echo "make bench: $$(( $$(date +%s) - start )) s of measuring, load average $$(cut -d' ' -f1-3 /proc/loadavg)"; \
	  exit $$status

# The comparison table in instructions: both sides of each row under callgrind.
bench-instructions: deps
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVOLEN_BENCH=ON
	cmake --build $(BUILD)-bench -j $(JOBS)
	scripts/instruction-ratios --bin $(BUILD)-bench/bin

asan-test: deps
	cmake -S . -B $(BUILD)-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVOLEN_SANITIZE=ON
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && $(ASAN_ENV) $(CTEST) -j $(JOBS) -LE gui
	cd $(BUILD)-asan && $(ASAN_ENV) xvfb-run -a -s "-screen 0 1280x1024x24" $(CTEST) -L gui

# libFuzzer targets built with Debian's clang, AddressSanitizer and
# UndefinedBehaviorSanitizer; the seed corpus is made at build time.
fuzz: deps
	cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTAVOLEN_FUZZ=ON
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzzers
	$(ASAN_ENV) scripts/run-fuzzers $(BUILD)-fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)

# Every target for FUZZ_LONG_SECONDS (300 unless given), FUZZ_JOBS at a time:
# what finds the faults CI's short runs cannot reach.
fuzz-long:
	$(MAKE) fuzz FUZZ_SECONDS=$(FUZZ_LONG_SECONDS)

# Installs intro, libtavolen.so, the tools, the production's data, the launcher
# dunor3, its desktop entry and icon under $(PREFIX) (staged under $(DESTDIR)).
# The files installed are listed in $(PREFIX)/share/dunor3/install_manifest.txt.
install: build
	DESTDIR="$(DESTDIR)" scripts/install-prefix $(BUILD) "$(PREFIX)"

# Removes exactly what `make install` put under $(PREFIX) (give the same
# PREFIX and DESTDIR as then), whichever prefix was installed last.
uninstall:
	@DESTDIR="$(DESTDIR)" scripts/uninstall "$(DESTDIR)$(PREFIX)/share/dunor3/install_manifest.txt"

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-bench $(BUILD)-fuzz
