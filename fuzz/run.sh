#!/usr/bin/env bash
# Builds the fuzz target with clang and fuzzes the build: fuzz/run.sh [SECONDS] (default 300).
# Fails on any crash, sanitizer report, leak, unsound .ROL, or input that runs longer than a second.
# Inputs that failed are left in $FUZZ_ARTIFACTS (default build-fuzz/artifacts): add them to
# fuzz/corpus as regression cases once mended. $FUZZ_CORPUS keeps the grown corpus (for coverage.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${1:-300}
build=$(realpath -m "${FUZZ_BUILD:-build-fuzz}")
artifacts=$(realpath -m "${FUZZ_ARTIFACTS:-$build/artifacts}")

cmake -S . -B "$build" -G Ninja -DSCORIX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --target scorix_fuzz -j "${JOBS:-2}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
corpus=$(realpath -m "${FUZZ_CORPUS:-$work/corpus}")
mkdir -p "$corpus" "$artifacts"
# The target works in a directory of its own: every path it is given is absolute.
seeds=("$root/fuzz/corpus")
[ -d examples ] && seeds+=("$root/examples")

# New inputs go to the first directory, so the seed directories stay as they are in git.
set +e
"$build/fuzz/scorix_fuzz" "$corpus" "${seeds[@]}" \
  -dict="$root/fuzz/notation.dict" -max_len=8192 -timeout=1 -rss_limit_mb=2048 -detect_leaks=1 \
  -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/" 2>&1 |
  tee "$work/log" | grep --line-buffered -E '^#[0-9]+.*(INITED|DONE|pulse)|ERROR|fault|SUMMARY|written'
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then
  tail -n 60 "$work/log"
  echo "fuzz: failed (status $status); inputs in $artifacts" >&2
  exit 1
fi
grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$work/log" || true
echo "fuzz: clean after ${seconds}s"
