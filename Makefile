# K7 Link: `make run` builds and starts the program, `make test` builds and runs the suite.
BUILD    ?= build
JOBS     ?= $(shell nproc)
PACKAGES := $(shell grep -v '^\#' debian-packages.txt)

.PHONY: all deps build run test fuzz bench format format-check clean

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then SUDO=""; \
	  elif command -v sudo >/dev/null 2>&1; then SUDO="sudo"; \
	  else echo "Missing packages. Run as root:"; echo "  apt-get install -y$$missing"; exit 1; fi; \
	  echo "Installing:$$missing"; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq --no-install-recommends$$missing; \
	fi

$(BUILD)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/k7link

test: build
	QT_QPA_PLATFORM=offscreen LC_ALL=C ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 300

fuzz: deps
	cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DK7_BUILD_FUZZ=ON -DK7_BUILD_TESTS=OFF
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	@for f in $(BUILD)-fuzz/fuzz/fuzz_*; do \
	  [ -f "$$f" ] && [ -x "$$f" ] || continue; n=$$(basename "$$f"); echo "== $$f"; \
	  mkdir -p $(BUILD)-fuzz/corpus/$$n; dict=""; [ -f fuzz/$$n.dict ] && dict="-dict=fuzz/$$n.dict"; \
	  "$$f" $$dict -max_total_time=$${FUZZ_SECONDS:-60} -rss_limit_mb=2048 \
	    $(BUILD)-fuzz/corpus/$$n $$( [ -d fuzz/corpus/$$n ] && echo fuzz/corpus/$$n ) || exit 1; \
	done

format: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# Fails when a tracked source file strays from .clang-format.
format-check: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

bench: build
	$(BUILD)/bin/k7bench

clean:
	rm -rf $(BUILD) $(BUILD)-fuzz
