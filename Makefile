# make run     - installs what is missing, builds everything, starts the application
# make test    - installs what is missing, builds everything, runs every test
# make check   - the fast loop: builds the C++ without the fuzz targets and without exporting the front end
#                again, runs the tests labelled unit and the C++ format check, then the front end's unit
#                tests (vitest), ESLint and Prettier
# make lint    - checks the C++ formatting (clang-format) and runs the front end's lint
# make format  - formats the C++ in place (clang-format) and the front end (prettier --write)
# make build   - builds without starting: build/vantorelle, build/tools/vantorelle-invoke, web/out/
# make dev-run - builds and starts the application against loopback stand-ins of every service,
#                with settings and caches of its own in build/dev-home/
# make install - installs the application, stripped (PREFIX, default /usr/local; DESTDIR honoured)
# make package - builds a Debian package in build/
# make fuzz    - builds the fuzz targets (clang 19, libFuzzer, ASan, UBSan) in build-fuzz/ and runs each
#                for FUZZ_TIME seconds (default 600), all in parallel; make test runs a short smoke of each

BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
WEB_PRESENT := $(wildcard web/package.json)
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 600
FUZZ_TARGETS := $(shell sed -n 's/^set(VT_FUZZ_TARGETS \(.*\))$$/\1/p' fuzz/targets.cmake)

.PHONY: all deps web-deps web native build run dev-run check test lint format bench install uninstall package clean
.PHONY: fuzz-build fuzz

all: build

deps:
	@bash tools/install-deps.sh

web/node_modules/.package-lock.json: web/package-lock.json | deps
	cd web && NEXT_TELEMETRY_DISABLED=1 npm ci --no-audit --no-fund

ifneq ($(WEB_PRESENT),)
# The export is rebuilt only when something under web/ (or the installed packages) is newer
# than the last export, or when the export is missing (tools/web-export-stale.sh).
WEB_EXPORT := $(BUILD)/web-export.stamp
web-deps: web/node_modules/.package-lock.json
web: web-deps
	@if bash tools/web-export-stale.sh web $(WEB_EXPORT); then \
	  echo "cd web && npm run build"; \
	  (cd web && NEXT_TELEMETRY_DISABLED=1 npm run build) && mkdir -p $(BUILD) && touch $(WEB_EXPORT); \
	else \
	  echo "web/out is up to date"; \
	fi
else
web-deps:
web:
endif

# Configured once; the build itself re-runs CMake when a CMake file changed.
$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
	  -DVT_FUZZ_BUILD=$(abspath $(FUZZ_BUILD))

native: $(BUILD)/build.ninja | deps
	@if [ "$$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' $(BUILD)/CMakeCache.txt)" != "$(PREFIX)" ]; then \
	  cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX); fi
	cmake --build $(BUILD) -j $(JOBS)

build: deps web
	$(MAKE) native

run: build
	./$(BUILD)/vantorelle

DEV_HOME = $(abspath $(BUILD))/dev-home
dev-run: build
	cmake --build $(BUILD) --target vantorelle-dev -j $(JOBS)
	mkdir -p $(DEV_HOME)/config $(DEV_HOME)/data $(DEV_HOME)/cache $(DEV_HOME)/state
	XDG_CONFIG_HOME=$(DEV_HOME)/config XDG_DATA_HOME=$(DEV_HOME)/data XDG_CACHE_HOME=$(DEV_HOME)/cache \
	  XDG_STATE_HOME=$(DEV_HOME)/state ./$(BUILD)/tools/vantorelle-dev

# clang 19: libstdc++'s <expected> needs its concepts level (__cpp_concepts 202002; clang 14 and 16 have 201907).
FUZZ_CC ?= clang-19
FUZZ_CXX ?= clang++-19

$(FUZZ_BUILD)/build.ninja: | deps
	CC=$(FUZZ_CC) CXX=$(FUZZ_CXX) cmake -S . -B $(FUZZ_BUILD) -G Ninja -DVT_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo

# A fuzz build configured with another compiler is configured afresh (its run/ corpus stays).
fuzz-build: $(FUZZ_BUILD)/build.ninja | deps
	@if [ "$$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' $(FUZZ_BUILD)/CMakeCache.txt)" != "$$(command -v $(FUZZ_CXX))" ]; then \
	  rm -rf $(FUZZ_BUILD)/CMakeCache.txt $(FUZZ_BUILD)/CMakeFiles && \
	  CC=$(FUZZ_CC) CXX=$(FUZZ_CXX) cmake -S . -B $(FUZZ_BUILD) -G Ninja -DVT_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo; fi
	cmake --build $(FUZZ_BUILD) --target fuzz-all -j $(JOBS)

fuzz: fuzz-build
	bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_TIME) $(FUZZ_BUILD)/run $(FUZZ_TARGETS)

test: build fuzz-build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

# Labels: unit (no display), display, web, fuzz (needs fuzz-build), build.
# The C++ build embeds the export make build last wrote (web/out) and does not write it again.
check: deps web-deps
	@if [ -n "$(WEB_PRESENT)" ] && [ ! -d web/out ]; then \
	  echo "make check: web/out, the front end's export, is missing; make build writes it" >&2; exit 2; fi
	$(MAKE) native
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600 -L '^unit$$'
	bash tools/lint.sh cpp
ifneq ($(WEB_PRESENT),)
	cd web && sh ../tests/support/private-xdg.sh npm run test:unit
	bash tools/lint.sh web
endif

# tools/lint.sh: clang-format over the tracked C++ of src/, tests/, bench/, fuzz/, tools/, then
# npm run lint in web/ when web/package.json defines it. make test runs both (build.format,
# build.web_lint).
lint: deps web-deps
	bash tools/lint.sh

format: deps web-deps
	bash tools/lint.sh fix
ifneq ($(WEB_PRESENT),)
	cd web && npm run format
endif

bench: build
	bash bench/run-all.sh $(BUILD)

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --strip

uninstall:
	DESTDIR="$(DESTDIR)" cmake --build $(BUILD) --target uninstall

package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) web/out web/.next

