# Velmora画布 — `make run` and `make test` do all set-up on a fresh Debian 12 machine (as root).
SHELL := /bin/bash
BUILD ?= build
JOBS ?= $(shell nproc)
# The nested makes of the CMake build would print two directory lines each.
MAKEFLAGS += --no-print-directory

.PHONY: setup page host app build run test test-cpp test-types test-unit test-e2e release bench clean

setup:
	@scripts/setup

# The page is built again only when what goes into it changed.
PAGE_STAMP := dist/.page-built
PAGE_INPUTS := $(shell find ui config -type f -not -name '*.test.ts' -not -name '*.test.tsx' -not -path 'ui/test-setup/*' 2>/dev/null) \
  package.json package-lock.json vite.config.ts tailwind.config.js tailwind.studios.js postcss.config.js tsconfig.json scripts/antd-styles.tsx \
  scripts/prerender-sign-in.tsx $(wildcard scripts/lib/*)

page: $(PAGE_STAMP)

$(PAGE_STAMP): $(PAGE_INPUTS) | setup
	@echo "==> Building the page (dist/)"
	@# A test runner's NODE_ENV would otherwise give the libraries' development builds.
	@NODE_ENV=production npx vite build --logLevel warn
	@touch $@

# Configured once; CMake configures itself again when its own files change.
$(BUILD)/CMakeCache.txt: | setup
	@echo "==> Configuring the build ($(BUILD)/)"
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_TEST_HOOKS=ON >/dev/null

# Everything, the test programs included.
host: page $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS)

# The app alone: what `make run` needs, built again only when its sources or the page changed.
HOST_INPUTS := $(shell find src config -type f -not -name '*_test.cpp' 2>/dev/null) CMakeLists.txt scripts/gen-assets.mjs

app: $(BUILD)/velmora-canvas

$(BUILD)/velmora-canvas: $(HOST_INPUTS) $(PAGE_STAMP) $(BUILD)/CMakeCache.txt
	@echo "==> Building the app ($(BUILD)/velmora-canvas)"
	@cmake --build $(BUILD) -j$(JOBS) --target velmora-canvas
	@touch $@

build: host

run: app
	@scripts/run-app

test: build
	scripts/run-tests

test-cpp: build
	scripts/run-tests cpp

test-types: setup
	scripts/run-tests types

test-unit: setup
	scripts/run-tests unit

test-e2e: build
	scripts/run-tests e2e

# The release flavour: no test switches, no unit tests.
release: page
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DVELMORA_TEST_HOOKS=OFF -DVELMORA_BUILD_TESTS=OFF >/dev/null
	cmake --build build-release -j$(JOBS)

# Benchmarks print figures and assert nothing; BENCHES picks which (e.g. make bench BENCHES=editors).
BENCHES ?= startup http canvas archives editors storage studios director library plugins webdav
bench: build
	@for b in $(BENCHES); do scripts/bench-$$b || exit 1; done

clean:
	rm -rf $(BUILD) build-release dist
