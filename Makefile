# VeskViewer: `make run` builds and opens the demo document; `make test` builds and runs the tests.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps configure build test test-asan run bench clean

all: build

deps:
	@bash .ci/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The tests again in a build of their own with address and undefined-behaviour sanitizers.
ASAN_BUILD ?= build-asan
test-asan: deps
	[ -f $(ASAN_BUILD)/build.ninja ] || cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# Without a display (no DISPLAY, no WAYLAND_DISPLAY) the demo's batch job runs
# on the offscreen platform: the transfer group "Итоги" fills the virtual
# database and the result is saved as demo-batch.vesk beside the demo; the
# run prints its log lines.
DEMO_DIR = $(abspath $(BUILD))/examples
run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display: running the demo's batch job offscreen"; \
	  QT_QPA_PLATFORM=offscreen "$(BUILD)/app/veskviewer" "$(DEMO_DIR)/demo.vesk" \
	    /loaddata Итоги /saveas "$(DEMO_DIR)/demo-batch.vesk" /autoexit \
	  && echo "Saved $(DEMO_DIR)/demo-batch.vesk"; \
	else \
	  "$(BUILD)/app/veskviewer" "$(DEMO_DIR)/demo.vesk"; \
	fi

bench: build
	cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	@for b in $(BUILD)/bench_*; do if [ -f "$$b" ] && [ -x "$$b" ]; then "$$b" || exit 1; fi; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
