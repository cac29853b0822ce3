# QUIB 2 — one command to build and run, one to build and test.
#   make run    build everything, play the demo in a window on the project's own PC (quibpc --window)
#   make dosbox build everything, run the demo in Debian's DOSBox (tools/dosbox/)
#   make test   build everything, run every test
#   make web    the demo in a web page, in BUILD/web; make serve serves it on 127.0.0.1
#   make record a video of a whole run in the rig, BUILD/quib2.mp4 (tools/record/README.md)
#   make sanitize  everything again in BUILD/sanitize with the host code under AddressSanitizer
#               and UndefinedBehaviorSanitizer, then every test
# BUILD=dir puts every output under dir (default build/), so several checkouts' builds can
# live side by side.
# Both install what they need from Debian's packages first (tools/setup.sh).

BUILD     ?= build
HOST      := $(BUILD)/host
JOBS      ?= $(shell nproc)
MANIFEST  := container/container.manifest
# More CMake options for the host build (make sanitize sets the sanitizers' flags here).
HOST_CMAKE_FLAGS ?=

.PHONY: all setup host dos parts assets pack run dosbox test clean web serve record sanitize
all: pack

setup:
	@tools/setup.sh

# HOST_TARGETS: only these host targets (default: all of them).
HOST_TARGETS ?=
host: setup
	@cmake -S . -B $(HOST) -G "Unix Makefiles" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DQUIB_OUT_DIR=$(abspath $(BUILD)) $(HOST_CMAKE_FLAGS) >/dev/null
	@cmake --build $(HOST) -j $(JOBS) $(if $(HOST_TARGETS),--target $(HOST_TARGETS))

include dos.mk

dos: host $(DOS_OBJ)/shell.exe $(DOS_PART_EXES) $(DOS_TEST_EXES)

# The content generators are host tools; assets/CMakeLists.txt hangs them on `assets`,
# which the host build makes.
assets: host

pack: dos assets
	$(BUILD)/bin/quibpack $(MANIFEST) $(BUILD)/quib2.exe --root $(BUILD)

# RUN_FLAGS takes more quibpc options (--full-screen, --keys y4~~, --speed 386dx-33).
RUN_FLAGS ?=
run: pack
	$(BUILD)/bin/quibpc --window $(RUN_FLAGS) $(BUILD)/quib2.exe

dosbox: pack
	tools/dosbox/run.sh $(BUILD)

web: pack
	web/build.sh $(BUILD)

serve: web
	node web/serve.mjs $(BUILD)/web $(or $(PORT),8000)

# The dialog's answers (music, 20,000 Hz), and the key that ends the closing part some
# seconds after it began; RECORD_FLAGS takes more quibrec options (--key-at 30 '<esc>').
RECORD_KEYS        ?= y4~~
RECORD_CLOSE_AFTER ?= 10
RECORD_CLOSE_KEYS  ?= <space>
RECORD_FLAGS       ?=
record: pack
	$(BUILD)/bin/quibrec --keys '$(RECORD_KEYS)' --stage-key 'waving picture' $(RECORD_CLOSE_AFTER) '$(RECORD_CLOSE_KEYS)' \
		$(RECORD_FLAGS) -o $(BUILD)/quib2.mp4 $(BUILD)/quib2.exe

# The build's DOS half is many small compiles: they go side by side too.
# The real-time runs (the DOSBox runs and the browser test, CTest label `realtime`, about two
# minutes each) need only the packed demo and the DOS test programs. With 8 cores or more they
# start as soon as the demo is packed (each folder's CTest on its own, its report printed at the
# end), beside the rest of the build and then every other case, which run at a lower priority
# (the browser test times the point scenes in real time); on a smaller machine they would take
# the cores the build needs, so everything is built first and CTest runs every case.
PACK_HOST_TARGETS := quibpack mzwrite assets
REALTIME_DIRS     := tests/dosbox tests/web
test:
ifeq ($(shell [ $(JOBS) -ge 8 ] && echo early),early)
	@$(MAKE) --no-print-directory -j $(JOBS) HOST_TARGETS="$(PACK_HOST_TARGETS)" pack
	@cd $(HOST) && pids=""; for d in $(REALTIME_DIRS); do \
	   ctest --test-dir $$d --output-on-failure -j $(JOBS) >$$d/realtime.log 2>&1 & pids="$$pids $$!"; done; \
	   nice -n 10 sh -c "cmake --build . -j $(JOBS) && ctest --output-on-failure -j $(JOBS) -LE '^realtime$$'"; rest=$$?; \
	   late=0; for p in $$pids; do wait $$p || late=1; done; \
	   for d in $(REALTIME_DIRS); do echo "== $$d"; tail -n +1 $$d/realtime.log; done; \
	   test $$rest = 0 -a $$late = 0
else
	@$(MAKE) --no-print-directory -j $(JOBS) pack
	@cd $(HOST) && ctest --output-on-failure -j $(JOBS)
endif

# The sanitized build runs its generators and tests with libunicorn's own allocations kept
# out of the leak report (tests/support/lsan.supp); any other leak, memory error or undefined
# behaviour fails the build or the test. The SDL window's tests run without the leak check:
# SDL's video and audio drivers are loaded and unloaded at run time, and what they keep can no
# longer be told apart from ours once they are gone.
SANITIZE       := $(BUILD)/sanitize
SANITIZE_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1
SANITIZE_ENV   := LSAN_OPTIONS=suppressions=$(abspath tests/support/lsan.supp):print_suppressions=0 \
                  UBSAN_OPTIONS=print_stacktrace=1
sanitize:
	@$(SANITIZE_ENV) $(MAKE) --no-print-directory BUILD=$(SANITIZE) \
	   HOST_CMAKE_FLAGS="-DCMAKE_CXX_FLAGS='$(SANITIZE_FLAGS)' -DCMAKE_C_FLAGS='$(SANITIZE_FLAGS)'" pack
	@cd $(SANITIZE)/host && { $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS) -E '^window[.]'; all=$$?; \
	   $(SANITIZE_ENV) ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j $(JOBS) -R '^window[.]'; \
	   test $$all = 0 -a $$? = 0; }

clean:
	rm -rf $(BUILD)
