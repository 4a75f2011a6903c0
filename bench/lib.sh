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
bench_build() {
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAL_BUILD_BENCH=ON \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g -DNDEBUG -Wno-maybe-uninitialized -Wno-restrict" \
        -DKAL_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build_dir" -j "${KAL_JOBS:-$(nproc)}" --target "$@" >/dev/null
}

# bench_work_dir [PREFIX]: makes the scratch folder $work_dir.
bench_work_dir() {
    work_dir="$(mktemp -d "${TMPDIR:-/tmp}/${1:-kal-bench}.XXXXXX")"
    trap 'rm -rf "$work_dir"' EXIT
}
