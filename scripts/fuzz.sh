#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer) in
# build/fuzz, replays every saved crash input of each target, then fuzzes each target for a while.
#
#   scripts/fuzz.sh [-t seconds-per-target] [Name...]
#
# Names are the <Name> of tests/fuzz/<area>/<Name>Fuzz.cpp (default: every target). The time per
# target is FUZZ_SECONDS (default 20) unless -t gives it. ORV_THIRD_PARTY_DIR, when set, names the
# fetched sources (default: third_party/). A target's libFuzzer dictionary and extra flags (one
# line) may sit beside it as <Name>.dict and <Name>.options. ORV_FUZZ_BUILD names the build folder
# (default build/fuzz; scripts/test.sh passes its sanitizer build, which is configured for fuzzing
# already). Targets run side by side, one per processor. The growing corpus stays in
# <build>/corpus/<Name>/; an input that crashes or hangs is written to
# build/fuzz/artifacts/<Name>/: copy it into tests/fuzz/<area>/crashes/<Name>/ (an ordinary test
# then replays it) and fix the fault. Each saved input replays in a process of its own limited to
# twice the target's -timeout in seconds of processor time (default 10; one run and the leak
# check's second run). The last line counts the
# targets: "fuzz: N passed, N failed".
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/build-setup.sh

seconds=${FUZZ_SECONDS:-20}
if [[ "${1:-}" == "-t" ]]; then
  seconds=$2
  shift 2
fi
jobs=$(nproc)
# Absolute paths: targets may change their current directory.
build=$(realpath -m "${ORV_FUZZ_BUILD:-build/fuzz}")

if ! grep -q '^ORV_FUZZ:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_DEBUG_LINES=ON -DORV_FUZZ=ON -DORV_BUILD_TESTS=OFF
              -DORV_BUILD_BENCH=OFF -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14)
  if [[ -n "${ORV_THIRD_PARTY_DIR:-}" ]]; then
    cmake_args+=(-DORV_THIRD_PARTY_DIR="$ORV_THIRD_PARTY_DIR")
  fi
  orv_configure "$build" "${cmake_args[@]}" >/dev/null
fi

# Targets: tests/fuzz/<area>/<Name>Fuzz.cpp
declare -A area_of
while IFS= read -r src; do
  name=$(basename "$src" Fuzz.cpp)
  area_of[$name]=$PWD/$(dirname "$src")
done < <(find tests/fuzz -name '*Fuzz.cpp' | sort)

names=("$@")
if [[ ${#names[@]} -eq 0 ]]; then
  mapfile -t names < <(printf '%s\n' "${!area_of[@]}" | sort)
fi
targets=()
for name in "${names[@]}"; do
  [[ -n "${area_of[$name]:-}" ]] || { echo "fuzz.sh: no target $name" >&2; exit 2; }
  targets+=("fuzz_$name")
done
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Outcomes in status_dir; each target runs with a temporary folder (TMPDIR) and a home (HOME) of its
# own below scratch, which must be empty when the target has ended.
scratch=$(mktemp -d)
# Each target runs as a job of its own process group (job control), so that a run ended early (a
# time limit's SIGTERM, an interrupt) ends every target and its replays before the scratch folder
# goes; the targets' own scratch folders go with their processes (tests/fuzz/FuzzSupport.h).
set -m
end_targets() {
  local pid
  for pid in $(jobs -p); do
    kill -TERM -- "-$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap end_targets EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
status_dir=$scratch/status
mkdir "$status_dir"

# One target: replay its saved crash inputs, then fuzz it; the outcome goes to status_dir/<Name>.
run_target() {
  local name=$1 area=${area_of[$1]}
  local binary=$build/fuzz/fuzz_$name corpus=$build/corpus/$name artifacts=$build/artifacts/$name
  mkdir -p "$corpus" "$artifacts"
  local options=(-timeout=10 -rss_limit_mb=2560 -max_len=65536 -close_fd_mask=1
                 -artifact_prefix="$artifacts/")
  [[ -f "$area/$name.dict" ]] && options+=(-dict="$area/$name.dict")
  if [[ -f "$area/$name.options" ]]; then
    # extra libFuzzer flags of the target, later ones win (e.g. a shorter -timeout)
    local extra
    read -r -a extra < "$area/$name.options"
    options+=("${extra[@]}")
  fi
  export TMPDIR=$scratch/tmp-$name HOME=$scratch/home-$name
  mkdir "$TMPDIR" "$HOME"
  # Saved inputs replay one per process under a limit of processor time, twice the target's
  # -timeout (default 10 s) since libFuzzer runs an input a second time when it looks for leaks:
  # a slow input fails on a busy machine as on an idle one. The clock's limit is ten times the
  # -timeout, so that an input that hangs without computing fails too.
  local crashes input cpu=10 opt
  for opt in "${options[@]}"; do
    [[ $opt == -timeout=* ]] && cpu=${opt#-timeout=}
  done
  mapfile -t crashes < <(find "$area/crashes/$name" -type f 2>/dev/null | sort)
  : >"$build/$name.replay.log"
  for input in "${crashes[@]}"; do
    if ! (ulimit -t $((2 * cpu)); exec "$binary" "${options[@]}" -timeout=$((10 * cpu)) "$input") \
           >>"$build/$name.replay.log" 2>&1; then
      { echo "== $name: the saved input $input fails (limit $((2 * cpu)) s of processor time for two runs)"
        tail -40 "$build/$name.replay.log"; } > "$status_dir/$name"
      return
    fi
  done
  local seeds=()
  [[ -d "$area/seeds/$name" ]] && seeds=("$area/seeds/$name")
  if ! "$binary" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 \
       "$corpus" "${seeds[@]}" >"$build/$name.log" 2>&1; then
    { echo "== $name: new input in $artifacts"; tail -40 "$build/$name.log"; } > "$status_dir/$name"
    return
  fi
  local left
  left=$(cd "$scratch" && find "tmp-$name" "home-$name" -mindepth 1 -maxdepth 2 | sort)
  if [[ -n "$left" ]]; then
    echo "== $name: left in its temporary folder or home: $(tr '\n' ' ' <<<"$left")" > "$status_dir/$name"
    return
  fi
  echo "== $name: ${#crashes[@]} crash inputs replayed, fuzzed ${seconds}s:" \
       $(grep -aE '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build/$name.log" | tr '\n' ' ')
}

running=0
for name in "${names[@]}"; do
  run_target "$name" &
  running=$((running + 1))
  if [[ $running -ge $jobs ]]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

failed=("$status_dir"/*)
if [[ -e "${failed[0]}" ]]; then
  cat "${failed[@]}" >&2
  printf 'fuzz.sh: failed: %s\n' "$(basename -a "${failed[@]}" | tr '\n' ' ')" >&2
  echo "fuzz: $((${#names[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
  exit 1
fi
echo "fuzz: ${#names[@]} passed, 0 failed"
