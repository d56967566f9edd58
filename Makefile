# Velmora画布 — `make run` and `make test` do all set-up on a fresh Debian 12 machine (as root).
SHELL := /bin/bash
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: setup page host build run test test-cpp test-unit test-e2e release bench clean

setup:
	@scripts/setup

page: setup
	npx vite build --logLevel warn

host: page
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_TEST_HOOKS=ON >/dev/null
	cmake --build $(BUILD) -j$(JOBS)

build: host

run: build
	scripts/run-app

test: build
	scripts/run-tests

test-cpp: build
	scripts/run-tests cpp

test-unit: setup
	scripts/run-tests unit

test-e2e: build
	scripts/run-tests e2e

# The release flavour: no test switches, no unit tests.
release: page
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DVELMORA_TEST_HOOKS=OFF -DVELMORA_BUILD_TESTS=OFF >/dev/null
	cmake --build build-release -j$(JOBS)

clean:
	rm -rf $(BUILD) build-release dist
