# make run    build the program and grow the tree for the bundled example; prints TreeResult.pas
# make test   install what is missing, build, run every test through ctest
# make gui    open the window on the bundled example
# make screenshots  render the window's pages, the tree page for a larger tree and the front page, into docs/
# make bench  load and build benchmarks on generated 1,000,000- and 100,000-row tables,
#             builds with the split-result cache, regression fits per second, and the
#             build side by side with scikit-learn's DecisionTreeClassifier grown to the
#             same number of leaves (single columns on two tables, pairs, Deep 4 against
#             Deep 2, memory), the peak memory of the build mode against -autostart, the
#             previous commit's build bench against this one (same trees, times side by
#             side), the growth of the build from 1 to 10 million rows (with a plot) and
#             predict's rows per second for a tree of about 1,000 splits
# make bench-cost  cost and accuracy of our trees against tuned rpart and scikit-learn
#             trees on 12 public tables (24 cases): every tree measured on the test rows
#             (protocol A), and one tree per budget chosen from the training rows alone
#             (protocol B); installs R, its data packages, rpart and scikit-learn when missing
# make bench-holdout  the same on 12 further public tables held aside, which choose nothing
# make package       build a Debian package (.deb) of the program in the build folder
# make format        rewrite every tracked source under src, tests and bench with clang-format
# make format-check  list the sources clang-format would change; fails if there are any

BUILD ?= build
JOBS ?= $(shell nproc)
EXAMPLE ?= examples/iris.csv

.PHONY: all deps build run gui screenshots test bench bench-cost bench-holdout package format format-check clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVAN_WERROR=ON

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j$(JOBS)

run: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j$(JOBS) --target ZelvanTreeBuild
	$(BUILD)/ZelvanTreeBuild -autostart $(EXAMPLE)

gui: deps $(BUILD)/build.ninja
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  echo "make gui: no display (DISPLAY and WAYLAND_DISPLAY are unset); try make run or make screenshots"; \
	  exit 1; fi
	cmake --build $(BUILD) -j$(JOBS) --target ZelvanTreeBuild
	$(BUILD)/ZelvanTreeBuild $(EXAMPLE)

screenshots: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j$(JOBS) --target zelvan_window_screenshots
	$(BUILD)/tests/zelvan_window_screenshots $(EXAMPLE) docs

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

bench: build
	bench/run-load $(BUILD)
	bench/run-build $(BUILD)
	bench/run-cache $(BUILD)
	bench/run-sklearn $(BUILD)
	bench/run-scaling $(BUILD)
	bench/run-fit $(BUILD)
	bench/run-modes $(BUILD)
	bench/run-predict $(BUILD)
	bench/run-compare $(BUILD)
	bench/run-growth $(BUILD)

bench-cost: build
	bench/run-cost $(BUILD)

bench-holdout: build
	bench/run-cost $(BUILD) --tables holdout

package: build
	cd $(BUILD) && cpack

format:
	scripts/clang-format-sources -i

format-check:
	scripts/clang-format-sources --dry-run --Werror

clean:
	rm -rf $(BUILD)
