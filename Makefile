# Thin wrapper around CMake: `make demo`, `make test`, `make bench`, `make fuzz`, `make install`.
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
RELEASE_DIR := build
SANITIZE_DIR := build/sanitize
FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 60

.PHONY: all deps release sanitize demo test bench fuzz install clean

all: release

deps:
	bash scripts/install-deps

release: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target tarnwick-storage

sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_SANITIZE=ON
	cmake --build $(SANITIZE_DIR) -j $(JOBS)

demo: release
	bash scripts/demo $(RELEASE_DIR)/tarnwick-storage

test: sanitize
	cd $(SANITIZE_DIR) && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	@if [ -x $(RELEASE_DIR)/benchmarks ]; then $(RELEASE_DIR)/benchmarks; fi
	bash bench/list_bench.sh $(RELEASE_DIR)/tarnwick-storage
	bash bench/sizes_bench.sh $(RELEASE_DIR)/tarnwick-storage
	bash bench/migrate_bench.sh $(RELEASE_DIR)/tarnwick-storage
	bash bench/vdf_bench.sh $(RELEASE_DIR)/vdf_roundtrip

# Each parser's fuzz target for FUZZ_SECONDS over a scratch copy of its seed corpus.
fuzz: deps
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE= \
	  -DTARNWICK_TESTS=OFF -DTARNWICK_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_targets
	bash tests/fuzz/run-fuzz $(FUZZ_DIR) $(FUZZ_SECONDS)

install: release
	install -D -m 0755 $(RELEASE_DIR)/tarnwick-storage $(DESTDIR)$(PREFIX)/bin/tarnwick-storage

clean:
	rm -rf build
