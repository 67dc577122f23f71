#!/usr/bin/env bash
# Line coverage of the build pipeline reached by corpora: fuzz/coverage.sh DIR... (default fuzz/corpus).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath -m "${FUZZ_COVERAGE_BUILD:-build-fuzz-coverage}")

cmake -S . -B "$build" -G Ninja -DSCORIX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" >/dev/null
cmake --build "$build" --target scorix_fuzz -j "${JOBS:-2}"

dirs=()
for d in "${@:-fuzz/corpus}"; do dirs+=("$(realpath "$d")"); done
rm -f "$build"/fuzz-*.profraw
# -runs=0 runs every input of the corpora once and stops.
LLVM_PROFILE_FILE="$build/fuzz-%p.profraw" "$build/fuzz/scorix_fuzz" -runs=0 "${dirs[@]}" >/dev/null 2>&1
llvm-profdata merge -sparse "$build"/fuzz-*.profraw -o "$build/fuzz.profdata"
llvm-cov report "$build/fuzz/scorix_fuzz" -instr-profile="$build/fuzz.profdata" \
  "$root/src/pipeline" "$root/src/notation" "$root/src/rol" "$root/src/host/files.cpp" "$root/src/host/memory.cpp"
