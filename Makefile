# Wisp: `make run` builds and starts the program, `make test` builds and runs every test.
# Both install missing Debian packages first (scripts/install_deps.sh).

BUILD      ?= build
ASAN_BUILD ?= build-asan
WIN_BUILD  ?= build-win
TSAN_BUILD ?= build-tsan
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

export ASAN_OPTIONS  ?= detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS ?= print_stacktrace=1:halt_on_error=1

.PHONY: all deps check-dependencies configure build test test-normal test-asan test-tsan test-ui windows-check test-wine bench run preview format clean

all: build

deps:
	@scripts/install_deps.sh

# Most of a compile is the same heavy headers (the standard library, JSON, fmt, GoogleTest)
# parsed again for each small file: unity builds compile each target's files in batches, which
# more than halves a cold build on two cores. Files that include Xlib stay out of the batches.
UNITY := -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=$(UNITY_BATCH)
UNITY_BATCH ?= 16

# The normal build carries no debug information; the sanitizer builds keep line tables (-g1)
# so that their reports name file and line. The ASan + UBSan build is not optimised: with
# UBSan's checks, -O1 more than doubles its compile time, and its tests wait rather than compute.
$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) $(UNITY) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -g0 -DNDEBUG"

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) $(UNITY) -DCMAKE_BUILD_TYPE=Debug -DWISP_SANITIZE=address \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1"

$(TSAN_BUILD)/build.ninja:
	cmake -S . -B $(TSAN_BUILD) $(CMAKE_GEN) $(UNITY) -DCMAKE_BUILD_TYPE=Debug -DWISP_SANITIZE=thread \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1"

$(WIN_BUILD)/build.ninja:
	cmake -S . -B $(WIN_BUILD) $(CMAKE_GEN) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake

# Each folder of src/ includes only the folders its CMakeLists.txt declares, with no cycle.
check-dependencies:
	@scripts/check_dependencies.sh

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: check-dependencies deps test-ui test-normal test-asan test-tsan test-wine
	@echo "all tests passed"

# The desktop program's tests drive its pages with Playwright from node_modules.
test-normal: $(BUILD)/build.ninja node_modules/.package-lock.json
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# ThreadSanitizer covers the test programs whose code runs threads of its own: the pooled
# HTTP client and the service calls over it, provisioning, concurrent settings and history
# saves, the piece workers, the controller and the take finisher, the whole take, the
# microphone watcher and the warm capture stream on the scripted device set, the clipboard
# owner of a paste, the X11 keyboard listener, the pooled X connections, and the program's
# start-up and commands. (The
# key store, PulseAudio and command-line tests are left out: GLib and libpulse are not
# instrumented, so TSan reports their internals.)
TSAN_TESTS := http transcribe offline settings pipeline warm dictation take audio insert hotkey_x11 app desktop
TSAN_REGEX := ^($(shell echo $(TSAN_TESTS) | tr ' ' '|'))$$
test-tsan: $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(addsuffix _tests,$(TSAN_TESTS))
	cd $(TSAN_BUILD) && ctest --output-on-failure -j $(JOBS) -R '$(TSAN_REGEX)'

# The page (ui/): lint held to Chromium 102, the desktop shell's engine, then the browser tests
# in Debian's Chromium (screenshots in build/ui-screenshots/). Needs no C++ build.
node_modules/.package-lock.json: package.json package-lock.json
	npm ci --no-audit --no-fund

test-ui: deps node_modules/.package-lock.json
	npx eslint ui tests/ui tests/shell bench eslint.config.js
	node --test tests/ui/page.test.js

# The page in any browser: serves ui/ on the loopback interface and prints the address.
preview:
	node tests/ui/static_server.js

windows-check: $(WIN_BUILD)/build.ninja
	cmake --build $(WIN_BUILD) -j $(JOBS)

# The Win32 backends' test programs (built by windows-check) under Wine, in a fresh private
# prefix on a private X server; the capture tests use the Linux build's microphone feeder.
test-wine: windows-check $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target wisp_mic_feeder
	WISP_MIC_FEEDER=$(BUILD)/tests/audio/wisp_mic_feeder scripts/run_wine_tests.sh $(WIN_BUILD)

bench: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target wisp_bench wisp_insert_bench
	$(BUILD)/bench/wisp_bench
	bench/insert_x11.sh $(BUILD)
	bench/transcribe_wall_time.sh $(BUILD)
	bench/idle_cpu.sh $(BUILD)
	bench/capture_release.sh $(BUILD)
	bench/desktop.sh $(BUILD)
	bench/desktop_take.sh $(BUILD)

# Builds and starts the desktop program on the current display.
run: deps $(BUILD)/build.ninja
	@if [ -z "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then \
	  echo "make run: no display (DISPLAY is not set); start Wisp from an X11 desktop session" >&2; exit 1; fi
	cmake --build $(BUILD) -j $(JOBS) --target wisp
	$(BUILD)/src/shell/wisp

format:
	find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(WIN_BUILD)
