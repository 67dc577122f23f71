#!/usr/bin/env bash
# Builds the fuzz targets with clang and fuzzes them: fuzz/run.sh [SECONDS] (default 300), four fifths
# of the time for the whole build, one fifth for the ROL reader and the MIDI writer behind it.
# Fails on any crash, sanitizer report, leak, unsound .ROL or MIDI file, or input that runs longer than
# a second. Inputs that failed are left in $FUZZ_ARTIFACTS (default build-fuzz/artifacts): add them to
# fuzz/corpus (or fuzz/rol_corpus) as regression cases once mended. $FUZZ_CORPUS keeps the grown
# corpus of the build (for coverage.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${1:-300}
build=$(realpath -m "${FUZZ_BUILD:-build-fuzz}")
artifacts=$(realpath -m "${FUZZ_ARTIFACTS:-$build/artifacts}")

cmake -S . -B "$build" -G Ninja -DSCORIX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --target scorix_fuzz scorix_rol_fuzz -j "${JOBS:-2}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
corpus=$(realpath -m "${FUZZ_CORPUS:-$work/corpus}")
mkdir -p "$corpus" "$work/rol_corpus" "$artifacts"
rol_seconds=$((seconds / 5))
build_seconds=$((seconds - rol_seconds))

# fuzz TARGET SECONDS CORPUS SEED_DIR... [-- OPTION...]: one target; new inputs go to CORPUS, so the
# seed directories stay as they are in git.
fuzz() {
  local target=$1 time=$2 grown=$3
  shift 3
  local dirs=() options=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do dirs+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  options=("$@")
  set +e
  "$build/fuzz/$target" "$grown" "${dirs[@]}" "${options[@]}" -timeout=1 -rss_limit_mb=2048 \
    -detect_leaks=1 -max_total_time="$time" -print_final_stats=1 -artifact_prefix="$artifacts/" 2>&1 |
    tee "$work/log" | grep --line-buffered -E '^#[0-9]+.*(INITED|DONE|pulse)|ERROR|fault|SUMMARY|written'
  local status=${PIPESTATUS[0]}
  set -e
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$work/log"
    echo "fuzz: $target failed (status $status); inputs in $artifacts" >&2
    exit 1
  fi
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$work/log" || true
}

# The build target works in a directory of its own: every path it is given is absolute.
seeds=("$root/fuzz/corpus")
[ -d examples ] && seeds+=("$root/examples")
fuzz scorix_fuzz "$build_seconds" "$corpus" "${seeds[@]}" -- \
  -dict="$root/fuzz/notation.dict" -max_len=8192
fuzz scorix_rol_fuzz "$rol_seconds" "$work/rol_corpus" "$root/fuzz/rol_corpus" -- -max_len=16384
echo "fuzz: clean after ${seconds}s"
