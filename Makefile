# Thin wrapper around CMake: `make demo`, `make test`, `make crash`, `make fuzz`, `make bench`,
# `make install`, `make package`, `make format`, `make format-check`.
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
RELEASE_DIR := build
SANITIZE_DIR := build/sanitize
FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 60

.PHONY: all deps release sanitize demo test crash bench fuzz install package source-map format \
  format-check clean

all: release

deps:
	bash scripts/install-deps

release: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target tarnwick-storage man_page package_changelog

sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_SANITIZE=ON
	cmake --build $(SANITIZE_DIR) -j $(JOBS)

demo: release
	bash scripts/demo $(RELEASE_DIR)/tarnwick-storage

# The package test checks the Release build's package, so the package is built first.
test: sanitize package
	cd $(SANITIZE_DIR) && ctest --output-on-failure -j $(JOBS)

# The kill -9 harness with many more kill points than `make test` tries (CRASH_SEED replays).
crash: sanitize
	cd $(SANITIZE_DIR) && CRASH_LINE_POINTS=$${CRASH_LINE_POINTS:-60} \
	  CRASH_DELAY_POINTS=$${CRASH_DELAY_POINTS:-150} ./crash_tests

bench: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	@if [ -x $(RELEASE_DIR)/benchmarks ]; then $(RELEASE_DIR)/benchmarks; fi
	bash bench/list_bench.sh $(RELEASE_DIR)/tarnwick-storage
	bash bench/sizes_bench.sh $(RELEASE_DIR)/tarnwick-storage
	bash bench/migrate_bench.sh $(RELEASE_DIR)/tarnwick-storage
	bash bench/remove_bench.sh $(RELEASE_DIR)/tarnwick-storage
	bash bench/vdf_bench.sh $(RELEASE_DIR)/vdf_roundtrip

# Each parser's fuzz target for FUZZ_SECONDS over a scratch copy of its seed corpus.
fuzz: deps
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE= \
	  -DTARNWICK_TESTS=OFF -DTARNWICK_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_targets
	bash tests/fuzz/run-fuzz $(FUZZ_DIR) $(FUZZ_SECONDS)

install: release
	DESTDIR=$(DESTDIR) cmake --install $(RELEASE_DIR) --prefix $(PREFIX)

# build/tarnwick-storage_<version>_<arch>.deb
package: release
	cd $(RELEASE_DIR) && cpack -G DEB

# docs/source-map.md from the purpose comments of the headers; the source_map test holds them equal.
source-map:
	scripts/source-map > docs/source-map.md.new && mv docs/source-map.md.new docs/source-map.md

# Every C++ and C file of the repository, in the style of .clang-format.
CLANG_FORMAT := clang-format-14
FORMATTED = $(shell git ls-files '*.cpp' '*.h' '*.c')
format: deps
	$(CLANG_FORMAT) -i $(FORMATTED)

format-check: deps
	@$(CLANG_FORMAT) --dry-run --Werror $(FORMATTED) && echo "format: clean"

clean:
	rm -rf build
