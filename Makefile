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

.PHONY: all deps check-dependencies configure build test test-normal test-asan test-tsan test-ui windows-check bench run preview format clean

all: build

deps:
	@scripts/install_deps.sh

# Line tables only (-g1): stack traces keep file and line, and the build stays quick on two cores.
$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DWISP_SANITIZE=address \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1"

$(TSAN_BUILD)/build.ninja:
	cmake -S . -B $(TSAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DWISP_SANITIZE=thread \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1"

$(WIN_BUILD)/build.ninja:
	cmake -S . -B $(WIN_BUILD) $(CMAKE_GEN) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake

# Each folder of src/ includes only the folders its CMakeLists.txt declares, with no cycle.
check-dependencies:
	@scripts/check_dependencies.sh

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: check-dependencies deps test-ui test-normal test-asan test-tsan windows-check
	@echo "all tests passed"

test-normal: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# ThreadSanitizer covers the test programs whose code runs threads of its own: the pooled
# HTTP client and the service calls over it, provisioning, concurrent settings and history
# saves, the piece workers, the controller and the take finisher, the whole take, the
# microphone watcher and the warm capture stream on the scripted device set, the clipboard
# owner of a paste and the X11 keyboard listener. (The key store, PulseAudio and command-line
# tests are left out: GLib and libpulse are not instrumented, so TSan reports their internals.)
TSAN_TESTS := http transcribe offline settings pipeline warm dictation take audio insert hotkey_x11
TSAN_REGEX := ^($(shell echo $(TSAN_TESTS) | tr ' ' '|'))$$
test-tsan: $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(addsuffix _tests,$(TSAN_TESTS))
	cd $(TSAN_BUILD) && ctest --output-on-failure -j $(JOBS) -R '$(TSAN_REGEX)'

# The page (ui/): lint held to Chromium 102, the desktop shell's engine, then the browser tests
# in Debian's Chromium (screenshots in build/ui-screenshots/). Needs no C++ build.
node_modules/.package-lock.json: package.json package-lock.json
	npm ci --no-audit --no-fund

test-ui: deps node_modules/.package-lock.json
	npx eslint ui tests/ui eslint.config.js
	node --test tests/ui/page.test.js

# The page in any browser: serves ui/ on the loopback interface and prints the address.
preview:
	node tests/ui/static_server.js

windows-check: $(WIN_BUILD)/build.ninja
	cmake --build $(WIN_BUILD) -j $(JOBS)

bench: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target wisp_bench wisp_insert_bench
	$(BUILD)/bench/wisp_bench
	bench/insert_x11.sh $(BUILD)
	bench/transcribe_wall_time.sh $(BUILD)
	bench/idle_cpu.sh $(BUILD)

# The desktop program arrives later; until then this runs the headless companion.
run: build
	$(BUILD)/src/cli/wisp-cli --help

format:
	find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(WIN_BUILD)
