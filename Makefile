# make demo: install what is missing, build, extract the bundled sample.
# make test: install what is missing, build, run every test.
# make fuzz: every fuzz target for FUZZ_SECONDS each (clang, libFuzzer).
# make test-asan: the Python tests against an extension built with
#   AddressSanitizer + UndefinedBehaviorSanitizer.
# make tsan: the threaded engine tests under ThreadSanitizer.
# make soak: the whole corpus extracted over and over on every core for
#   SOAK_SECONDS (not part of make test; see scripts/soak).
PYTHON ?= python3
JOBS ?= $(shell nproc)
CMAKE ?= $(PYTHON) -m cmake
BUILD_TYPE ?= Release

FUZZ_SECONDS ?= 600
FUZZ_PARALLEL ?= 2
FUZZ_TIMEOUT ?= 10
FUZZ_TARGETS ?=
SOAK_SECONDS ?= 1200

.PHONY: all deps build unit asan pytest test demo bench clean fuzz fuzz-build test-asan tsan soak

all: build

deps:
	@scripts/install-deps

# The wheel (one abi3 extension) installed into the current Python.
build: deps
	PIP_ROOT_USER_ACTION=ignore $(PYTHON) -m pip install -q --no-build-isolation .

# Engine unit tests, plain and under AddressSanitizer + UndefinedBehaviorSanitizer.
unit: deps
	cmake -S . -B build/unit -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DMURVO_TESTS=ON >/dev/null
	cmake --build build/unit -j $(JOBS)
	cd build/unit && ctest -j $(JOBS) --output-on-failure

# Optimised a little and with line tables only: the sanitizers see the same
# code paths, and the build takes far less time than at -O2 -g.
ASAN_FLAGS ?= -O1 -g1 -DNDEBUG
asan: deps
	cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(ASAN_FLAGS)" -DMURVO_SANITIZE=ON -DMURVO_TESTS=ON >/dev/null
	cmake --build build/asan -j $(JOBS)
	cd build/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest -j $(JOBS) --output-on-failure

pytest: build
	cd tests/py && $(PYTHON) -m pytest -q -x .

test: build unit asan pytest

# libFuzzer programs build/fuzz/fuzz/fuzz_<target>, run by fuzz/run (see there
# for seeds, corpus, crash files and the summary it prints).
fuzz-build:
	@FUZZ=1 scripts/install-deps
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DMURVO_FUZZ=ON -DMURVO_SANITIZE=ON -DMURVO_TESTS=OFF >/dev/null
	cmake --build build/fuzz -j $(JOBS)

fuzz: fuzz-build
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_PARALLEL=$(FUZZ_PARALLEL) FUZZ_TIMEOUT=$(FUZZ_TIMEOUT) fuzz/run build/fuzz $(FUZZ_TARGETS)

# The extension built with ASan + UBSan outside pip (build/pyasan/pkg holds
# the package), loaded into the ordinary interpreter with the ASan runtime
# preloaded. Leak checking is off (the interpreter never frees everything at
# exit) and so is the quarantine of freed memory, since some tests measure
# resident memory; `make asan` runs the engine tests with both on. The one
# test that starts a browser is left out: the browser cannot run with the
# sanitizer runtime preloaded (the HTML it shows is the sanitized
# extension's, and other tests check it).
ASAN_RUNTIME = $(shell gcc -print-file-name=libasan.so)
UBSAN_RUNTIME = $(shell gcc -print-file-name=libubsan.so)
test-asan: deps
	cmake -S . -B build/pyasan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURVO_SANITIZE=ON \
	  -DMURVO_PYTHON=ON -DMURVO_TESTS=OFF >/dev/null
	cmake --build build/pyasan -j $(JOBS) --target murvo_ext
	rm -rf build/pyasan/pkg && mkdir -p build/pyasan/pkg/murvo
	cp py/lib/murvo/*.py* py/lib/murvo/py.typed build/pyasan/pkg/murvo/
	cp build/pyasan/py/lib/__init__*.so build/pyasan/pkg/murvo/
	cd tests/py && PYTHONPATH=$(CURDIR)/build/pyasan/pkg MURVO_SANITIZED=1 \
	  LD_PRELOAD="$(ASAN_RUNTIME) $(UBSAN_RUNTIME)" \
	  ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:quarantine_size_mb=0:thread_local_quarantine_size_kb=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(PYTHON) -m pytest -q -x -p no:cacheprovider -k "not test_html_in_browser and not test_grouped_numbers_read_as_written_in_browser" .

# Engine tests that run threads (and the glyph-name table they share), built
# with ThreadSanitizer.
tsan: deps
	cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURVO_TSAN=ON \
	  -DMURVO_TESTS=ON >/dev/null
	cmake --build build/tsan -j $(JOBS) --target test_robustness test_font
	TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/test_robustness --gtest_filter='Threads.GlyphName*'
	TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/test_robustness --gtest_filter='Threads*'
	TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/test_font

# One long-lived process with the threads option and the command line run
# once per file, side by side: every output must equal the first run's and
# the long-lived process's resident memory must stay flat.
soak: build
	SOAK_SECONDS=$(SOAK_SECONDS) $(PYTHON) scripts/soak

demo: build
	@echo "== murvo --pages examples/sample.pdf   (number, verdict, confidence, reasons)"
	@murvo --pages examples/sample.pdf
	@echo "== murvo examples/sample.pdf   (the text)"
	@murvo examples/sample.pdf

clean:
	rm -rf build
