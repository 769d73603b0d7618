# make run   - installs what is missing, builds everything, starts the application
# make test  - installs what is missing, builds everything, runs every test
# make build - builds without starting: build/vantorelle, build/tools/vantorelle-invoke, web/out/
# make fuzz  - builds the fuzz targets (clang, libFuzzer, ASan, UBSan) in build-fuzz/ and runs each
#              for FUZZ_TIME seconds (default 600), all in parallel; make test runs a short smoke of each

BUILD ?= build
JOBS ?= $(shell nproc)
WEB_PRESENT := $(wildcard web/package.json)
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 600
FUZZ_TARGETS := $(shell sed -n 's/^set(VT_FUZZ_TARGETS \(.*\))$$/\1/p' fuzz/targets.cmake)

.PHONY: all deps web-deps web native build run test bench clean fuzz-build fuzz

all: build

deps:
	@bash tools/install-deps.sh

web/node_modules/.package-lock.json: web/package-lock.json | deps
	cd web && NEXT_TELEMETRY_DISABLED=1 npm ci --no-audit --no-fund

ifneq ($(WEB_PRESENT),)
web-deps: web/node_modules/.package-lock.json
web: web-deps
	cd web && NEXT_TELEMETRY_DISABLED=1 npm run build
else
web-deps:
web:
endif

native: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_FUZZ_BUILD=$(abspath $(FUZZ_BUILD))
	cmake --build $(BUILD) -j $(JOBS)

build: deps web
	$(MAKE) native

run: build
	./$(BUILD)/vantorelle

fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DVT_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) --target fuzz-all -j $(JOBS)

fuzz: fuzz-build
	bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_TIME) $(FUZZ_BUILD)/run $(FUZZ_TARGETS)

test: build fuzz-build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

bench: build
	bash bench/run-all.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) web/out web/.next
