#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer) in
# build/fuzz, replays every saved crash input of each target, then fuzzes each target for a while.
#
#   scripts/fuzz.sh [-t seconds-per-target] [Name...]
#
# Names are the <Name> of tests/fuzz/<area>/<Name>Fuzz.cpp (default: every target). The time per
# target is FUZZ_SECONDS (default 20) unless -t gives it. ORV_THIRD_PARTY_DIR, when set, names the
# fetched sources (default: third_party/). A target's libFuzzer dictionary and extra flags (one
# line) may sit beside it as <Name>.dict and <Name>.options. The growing corpus stays in
# build/fuzz/corpus/<Name>/; an input that crashes or hangs is written to
# build/fuzz/artifacts/<Name>/: copy it into tests/fuzz/<area>/crashes/<Name>/ (an ordinary test
# then replays it) and fix the fault.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

seconds=${FUZZ_SECONDS:-20}
if [[ "${1:-}" == "-t" ]]; then
  seconds=$2
  shift 2
fi
jobs=$(nproc)
# Absolute paths: targets may change their current directory.
build=$PWD/build/fuzz

cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_FUZZ=ON -DORV_BUILD_TESTS=OFF -DORV_BUILD_BENCH=OFF
            -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14)
if [[ -n "${ORV_THIRD_PARTY_DIR:-}" ]]; then
  cmake_args+=(-DORV_THIRD_PARTY_DIR="$ORV_THIRD_PARTY_DIR")
fi
cmake -S . -B "$build" "${cmake_args[@]}" >/dev/null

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
failed=()
for name in "${names[@]}"; do
  area=${area_of[$name]}
  binary=$build/fuzz/fuzz_$name
  corpus=$build/corpus/$name
  artifacts=$build/artifacts/$name
  mkdir -p "$corpus" "$artifacts"
  options=(-timeout=10 -rss_limit_mb=2560 -max_len=65536 -close_fd_mask=1
           -artifact_prefix="$artifacts/")
  if [[ -f "$area/$name.dict" ]]; then
    options+=(-dict="$area/$name.dict")
  fi
  if [[ -f "$area/$name.options" ]]; then
    # extra libFuzzer flags of the target, later ones win (e.g. a shorter -timeout)
    read -r -a extra < "$area/$name.options"
    options+=("${extra[@]}")
  fi

  mapfile -t crashes < <(find "$area/crashes/$name" -type f 2>/dev/null | sort)
  if [[ ${#crashes[@]} -gt 0 ]]; then
    echo "== $name: replaying ${#crashes[@]} saved crash inputs"
    if ! "$binary" "${options[@]}" "${crashes[@]}" >"$build/$name.replay.log" 2>&1; then
      tail -40 "$build/$name.replay.log"
      failed+=("$name (saved crash input)")
      continue
    fi
  fi

  echo "== $name: fuzzing for ${seconds}s"
  seeds=()
  [[ -d "$area/seeds/$name" ]] && seeds=("$area/seeds/$name")
  if ! "$binary" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 \
       "$corpus" "${seeds[@]}" >"$build/$name.log" 2>&1; then
    tail -40 "$build/$name.log"
    failed+=("$name (new input in $artifacts)")
    continue
  fi
  grep -aE '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build/$name.log" | tr '\n' ' '
  echo
done

if [[ ${#failed[@]} -gt 0 ]]; then
  printf 'fuzz.sh: failed: %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "fuzz.sh: ${#names[@]} targets ran without a finding"
