# Thin wrapper around CMake. `make play` and `make test` are the two entry points.
JOBS ?= $(shell nproc)
ARGS ?=
CMAKE ?= cmake

.PHONY: check-sanitized check-libcxx check-release check-fuzz check-replay check-kill \
	check-install check-package check-window check-web
.PHONY: setup build play play-online test test-sanitized test-libcxx test-release test-replay bench \
	test-fuzz fuzz fuzz-build kill-test test-kill \
	bench-window bench-memory server \
	bench-server web web-checked play-web test-web test-web-node test-web-browser bench-web \
	install package test-install test-package test-window clean format

setup:
	@bash tools/setup.sh

# The optimised game. Warnings stay warnings here unless `make test` has turned them into
# errors in this build (the cached setting is kept, so play and test share one build).
PROGRAMS := blockpuzzle blockpuzzle-headless frame_bench
build: setup
	@$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
	@$(CMAKE) --build build -j $(JOBS) --target $(PROGRAMS)

play: build
	./build/blockpuzzle $(ARGS)

# The project's own checks treat warnings as errors.
WERROR := -DBP_WERROR=ON

# The optimised build is the one `make play` starts: it must build too (the optimiser finds
# warnings the debug build does not).
# `make test` runs its parts one after another (check-PART: the part alone, its builds already
# made by the parts before it) and prints each one's time and the whole's. `make test-PART`
# runs one part with what it needs.
TEST_PARTS := sanitized libcxx release fuzz replay kill install package window web
test: setup
	@all=$$(date +%s); for part in $(TEST_PARTS); do start=$$(date +%s); \
		$(MAKE) --no-print-directory check-$$part || exit 1; \
		echo "time: $$part $$(($$(date +%s) - start)) s"; \
	done; echo "time: make test $$(($$(date +%s) - all)) s"

test-release: setup check-release
check-release:
	@$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=Release $(WERROR) >/dev/null
	@$(CMAKE) --build build -j $(JOBS) --target $(PROGRAMS)
	@./build/blockpuzzle-headless --headless --autoplay --frames 600 --data-dir build/release-check >/dev/null 2>&1
	@echo "optimised build: ok"

test-sanitized: setup check-sanitized
check-sanitized:
	@$(CMAKE) -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DBP_SANITIZE=ON $(WERROR) >/dev/null
	@$(CMAKE) --build build/test -j $(JOBS)
	@cd build/test && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy \
		sh -c 'ctest --output-on-failure -j $(JOBS) -LE network && \
			ctest --output-on-failure -j $(JOBS) -L network'

# The browser toolchain is clang with libc++: keep the game code building there.
test-libcxx: setup check-libcxx
check-libcxx:
	@CXX=clang++-14 $(CMAKE) -S . -B build/libcxx -DCMAKE_BUILD_TYPE=Debug -DBP_LIBCXX=ON $(WERROR) >/dev/null
	@$(CMAKE) --build build/libcxx -j $(JOBS)
	@./build/libcxx/blockpuzzle-headless --headless --frames 120 --data-dir build/libcxx/data >/dev/null
	@echo "libc++ build: ok"

# One seed, one game on either standard library and at any optimisation: the libc++ debug
# build (the browser's library) and the optimised libstdc++ build write the same log.
REPLAY := --headless --autoplay --seed 11 --frames 3000
test-replay: test-libcxx test-release
	@$(MAKE) --no-print-directory check-replay
check-replay:
	@rm -rf build/replay && mkdir -p build/replay
	@./build/blockpuzzle-headless $(REPLAY) --data-dir build/replay/data-release --log build/replay/release.log >/dev/null 2>&1
	@./build/libcxx/blockpuzzle-headless $(REPLAY) --data-dir build/replay/data-libcxx --log build/replay/libcxx.log >/dev/null 2>&1
	@cmp build/replay/release.log build/replay/libcxx.log
	@echo "replay on both standard libraries: ok"

# Fuzz targets for every parser of outside data (fuzz/), clang 14's libFuzzer with ASan and
# UBSan. `make fuzz` runs each for FUZZ_SECONDS (60 by default) from the committed seeds and
# fails on any crash; `make test` builds them and runs each for a few seconds. New inputs go
# to build/fuzz/work, crashes to build/fuzz/artifacts.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := prefs board_text score leaderboard analytics command_line window_place record \
	typed_text board_answer server_request server_config rendered_clip server_round
fuzz-build: setup
	@CXX=clang++-14 $(CMAKE) -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBP_FUZZ=ON $(WERROR) >/dev/null
	@$(CMAKE) --build build/fuzz -j $(JOBS)

fuzz: fuzz-build
	@for t in $(FUZZ_TARGETS); do \
		mkdir -p build/fuzz/work/$$t build/fuzz/artifacts; \
		if ! ./build/fuzz/fuzz/$${t}_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 \
			-artifact_prefix=build/fuzz/artifacts/$$t- build/fuzz/work/$$t fuzz/corpus/$$t \
			> build/fuzz/$$t.log 2>&1; then \
			tail -40 build/fuzz/$$t.log; echo "fuzz: $$t failed (build/fuzz/$$t.log)"; exit 1; \
		fi; \
		echo "fuzz: $$t ok, $$(grep -o 'stat::number_of_executed_units: *[0-9]*' build/fuzz/$$t.log | grep -o '[0-9]*$$') runs"; \
	done

test-fuzz check-fuzz:
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=3

# The optimised game, headless and paced to the wall clock, killed with SIGKILL at random
# moments KILLS times on one data directory (build/kill-test): after each kill every stored
# file parses, the score decrypts, the board text is whole, and the next start restores it.
# `make test` runs a short one.
KILLS ?= 300
kill-test: setup
	@$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
	@$(CMAKE) --build build -j $(JOBS) --target blockpuzzle kill_test
	@ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy ./build/tests/kill_test --game build/blockpuzzle \
		--work build/kill-test --kills $(KILLS)

test-kill check-kill:
	@$(MAKE) --no-print-directory kill-test KILLS=15

# Frame times of the real scene and the start-up, each beside its floor, on an optimised build
# with debug symbols (for profilers) of its own; not part of `make test`. ARGS: the frames.
bench:
	@bash tools/setup.sh bench
	@$(CMAKE) -S . -B build/bench -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR) >/dev/null
	@$(CMAKE) --build build/bench -j $(JOBS) --target frame_bench blockpuzzle-headless verify_bench \
		scroll_bench
	@bash bench/bench.sh build/bench $(ARGS)

# Peak memory of the optimised headless game over a long autoplay run (FRAMES, 3,000,000 by
# default, some minutes), beside the same program's over a run a hundred times shorter.
FRAMES ?= 3000000
bench-memory: build
	@bash tools/setup.sh bench
	@bash bench/memory.sh build $(FRAMES)

# The window's figures under Xvfb (CPU, frame rate, first frame, memory), each beside the
# floor programs in bench/ measured in the same run.
bench-window:
	@bash tools/setup.sh bench
	@$(CMAKE) -S . -B build/bench -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR) >/dev/null
	@$(CMAKE) --build build/bench -j $(JOBS) --target blockpuzzle floor_window
	@bash bench/window.sh build/bench

# `make install`: the game and the leaderboard server under PREFIX (/usr/local by default),
# staged under DESTDIR when it is set: the programs, the menu entry, icons, AppStream metainfo,
# man pages, the server's systemd unit and settings. `make package`: their two Debian packages,
# in build/packages/ (installed under /usr; the game in /usr/games, as Debian keeps games).
PREFIX ?= /usr/local
SHIPPED := blockpuzzle blockpuzzle-leaderboard desktop_files leaderboard_files
install: setup
	@$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@$(CMAKE) --build build -j $(JOBS) --target $(SHIPPED)
	@DESTDIR="$(DESTDIR)" $(CMAKE) --install build

package: setup
	@$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
	@$(CMAKE) --build build -j $(JOBS) --target $(SHIPPED)
	@rm -f build/packages/*.deb
	@cd build && cpack -G DEB >packages.log 2>&1 || { cat packages.log; exit 1; }
	@ls build/packages/*.deb

# What `make install` and `make package` give, looked at as their users would (tests/install/):
# the installed files under a DESTDIR; the packages installed with apt-get into a throw-away
# Debian root (made once, kept in build/package-root), played, served and removed. And the
# window on a laptop's and a 4K virtual screen under a window manager (tests/window/).
SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)
test-install: test-release check-install
check-install:
	@rm -rf build/install-test
	@$(MAKE) --no-print-directory install DESTDIR=$(CURDIR)/build/install-test PREFIX=/usr/local \
		>/dev/null
	@bash tests/install/install_test.sh build/install-test /usr/local build
	@echo "install: ok"

test-package: test-release check-package
check-package:
	@$(MAKE) --no-print-directory package >/dev/null
	@$(SUDO) bash tests/install/package_test.sh build/packages build/package-root
	@echo "package: ok"

test-window: test-release check-window
check-window:
	@bash tests/window/placement.sh build/blockpuzzle
	@echo "window placement: ok"

# The leaderboard server alone (it shares nothing with the game's build).
server: setup
	@$(CMAKE) -S leaderboard -B build/server -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLEADERBOARD_TESTS=OFF >/dev/null
	@$(CMAKE) --build build/server -j $(JOBS) --target blockpuzzle-leaderboard leaderboard_load \
		leaderboard_rounds
	@echo "server: build/server/blockpuzzle-leaderboard"

# The game against a leaderboard server of its own on 127.0.0.1 (SQLite under build/), stopped
# when the game ends.
ONLINE_PORT ?= 8080
play-online: build server
	@mkdir -p build/online
	@build/server/blockpuzzle-leaderboard --listen 127.0.0.1:$(ONLINE_PORT) \
		--store sqlite:build/online/leaderboard.db > build/online/server.log 2>&1 & \
	server=$$!; trap 'kill $$server 2>/dev/null; wait $$server 2>/dev/null' EXIT; \
	for i in $$(seq 50); do grep -q listening build/online/server.log && break; sleep 0.1; done; \
	grep -q listening build/online/server.log || { cat build/online/server.log; exit 1; }; \
	./build/blockpuzzle --leaderboard http://127.0.0.1:$(ONLINE_PORT) $(ARGS)

# Throughput, latency and memory of the server on SQLite and Redis, beside redis-benchmark, and
# the cost of verified rounds beside the rules alone and plain score reports.
# SECONDS_PER_RUN, SOAK_SECONDS, CONNECTIONS and PLAYERS change the sizes.
bench-server: server
	@bash leaderboard/bench/run.sh build/server

# The browser build: build/web/ (the page, its script and wasm, font, icons, service worker).
# Emscripten's optimiser needs Debian's JavaScript modules; the icons are painted natively.
# Optimised for size (a phone downloads it; the per-pixel painting keeps -O2 of its own).
WEB_ENV = NODE_PATH=/usr/share/nodejs
# Warnings stay warnings unless WEB_FLAGS turns them into errors (as `make test` does).
WEB_FLAGS ?=
web: setup
	@$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
	@$(CMAKE) --build build -j $(JOBS) --target paint_web_icons
	@mkdir -p build/web-icons && ./build/paint_web_icons build/web-icons
	@$(WEB_ENV) emcmake $(CMAKE) -S . -B build/web-obj -DCMAKE_BUILD_TYPE=MinSizeRel $(WEB_FLAGS) \
		-DBP_WEB_DIR=$(CURDIR)/build/web -DBP_WEB_ICONS=$(CURDIR)/build/web-icons >/dev/null
	@$(WEB_ENV) $(CMAKE) --build build/web-obj -j $(JOBS) --target page
	@echo "web: build/web/"

# Serves build/web/ on 127.0.0.1 and prints the address (PORT=N to choose the port).
play-web: web
	@node tools/serve_web.mjs build/web

# The game-logic tests under Node, from the same compiled objects as the page; then the page
# in Chromium.
test-web: test-web-node test-web-browser
check-web: test-web

web-checked:
	@$(MAKE) --no-print-directory web WEB_FLAGS=$(WERROR)

test-web-node: web-checked
	@$(WEB_ENV) $(CMAKE) --build build/web-obj -j $(JOBS) --target web_tests
	@node build/web-obj/web_tests.js --gtest_brief=1

test-web-browser: web-checked server
	@node --test tests/web/

# Page size, time to the first frame and frame times in headless Chromium, beside the
# desktop build's frame times.
bench-web: web build
	@node bench/web_bench.mjs

format:
	@find src tests tools leaderboard fuzz bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
