# make demo: install what is missing, build, extract the bundled sample.
# make test: install what is missing, build, run every test.
PYTHON ?= python3
JOBS ?= $(shell nproc)
CMAKE ?= $(PYTHON) -m cmake
BUILD_TYPE ?= Release

.PHONY: all deps build unit asan pytest test demo bench clean

all: build

deps:
	@scripts/install-deps

# The wheel (one abi3 extension) installed into the current Python.
build: deps
	$(PYTHON) -m pip install -q --no-build-isolation .

# Engine unit tests, plain and under AddressSanitizer + UndefinedBehaviorSanitizer.
unit: deps
	cmake -S . -B build/unit -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DMURVO_TESTS=ON >/dev/null
	cmake --build build/unit -j $(JOBS)
	cd build/unit && ctest -j $(JOBS) --output-on-failure

asan: deps
	cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURVO_SANITIZE=ON -DMURVO_TESTS=ON >/dev/null
	cmake --build build/asan -j $(JOBS)
	cd build/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest -j $(JOBS) --output-on-failure

pytest: build
	cd tests/py && $(PYTHON) -m pytest -q -x .

test: build unit asan pytest

demo: build
	$(PYTHON) scripts/demo.py examples/sample.pdf

clean:
	rm -rf build
