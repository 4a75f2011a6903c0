# Shared by the benchmark scripts, sourced from the repository root: one
# optimised build in build/bench (BUILD_DIR overrides it), so that the scripts
# never rebuild each other's configuration, and a scratch folder that is
# removed when the script ends.

build_dir="${BUILD_DIR:-build/bench}"
# The project's register schemas and register samples (SCHEMAS_DIR and
# SAMPLES_DIR override them).
schemas_dir="${SCHEMAS_DIR:-data/schemas}"
samples_dir="${SAMPLES_DIR:-tests/data/samples}"

# bench_build TARGET...: configures the optimised build and builds the targets.
# The build's own output is shown only when it fails.
bench_build() {
    local log
    log="$(mktemp "${TMPDIR:-/tmp}/kal-bench-build.XXXXXX")"
    if ! cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAL_BUILD_BENCH=ON \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g -DNDEBUG -Wno-maybe-uninitialized -Wno-restrict" \
        -DKAL_BUILD_TESTS=OFF >"$log" 2>&1 ||
        ! cmake --build "$build_dir" -j "${KAL_JOBS:-$(nproc)}" --target "$@" >"$log" 2>&1; then
        cat "$log" >&2
        rm -f "$log"
        echo "bench: the optimised build failed" >&2
        return 1
    fi
    rm -f "$log"
}

# bench_work_dir [PREFIX]: makes the scratch folder $work_dir.
bench_work_dir() {
    work_dir="$(mktemp -d "${TMPDIR:-/tmp}/${1:-kal-bench}.XXXXXX")"
    trap 'rm -rf "$work_dir"' EXIT
}
