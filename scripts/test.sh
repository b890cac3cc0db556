#!/usr/bin/env bash
# Builds the full library, the AMI-only variant and a sanitizer build, and runs every test (the
# AMI-only build runs the tests of its own differences); a ThreadSanitizer build of the library
# runs the threads and export tests; then runs each fuzz target for 10 s (FUZZ_SECONDS) after every
# saved crash input (scripts/fuzz.sh).
# Tests labelled "plain" run in build/full: those where the real ngspice program loads the library
# (an unsanitized .so) and the field solver's long accuracy solves, whose numerics run several
# times faster there; all others run under AddressSanitizer and UndefinedBehaviorSanitizer in
# build/sanitize.
# Each build builds the test programs it runs and nothing else (the benchmarks are not built). The
# sanitizer build is clang's fuzz build: the same objects serve the tests and the fuzz targets. The
# builds carry line tables as debug information, use lld when installed and the compiler cache of
# scripts/build-setup.sh. The test programs' own sources compile without optimisation (-O0, but
# those marked OPTIMIZED, cmake/OrvCommon.cmake), the libraries with -O2; the ThreadSanitizer build
# with -O1.
# Every stage runs even when an earlier one failed (a stage whose build failed is skipped); the
# output ends with one line per stage and the total "N passed, N failed" (tests, fuzz targets, and
# one failure per failed build or check), and the exit status is non-zero when anything failed.
# Each stage's output is kept in build/test-logs/<stage>.log.
# The tests run with a temporary folder (TMPDIR) and a home (HOME) of the run, which must be empty at
# the end.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/build-setup.sh
jobs=$(nproc)
logs=build/test-logs
mkdir -p "$logs"

# A lower-case folder of the run: its tmp/ is the tests' temporary folder (tests that hand paths to
# the simulator want one), its home/ their HOME (but ctest's, which give each program a home of its
# own in the build): nothing of the suite reaches the user's home; both must be empty at the end.
base=${TMPDIR:-/tmp}
for ((n = 0; ; n++)); do
  run_dir="$base/orv-suite-$$-$n"
  mkdir -m 700 "$run_dir" 2>/dev/null && break
  [[ $n -lt 100 ]] || { echo "test.sh: cannot make a temporary folder under $base" >&2; exit 2; }
done
mkdir "$run_dir/tmp" "$run_dir/home"
export TMPDIR=$run_dir/tmp
suite_home=$run_dir/home
copies=()
trap 'rm -rf "$run_dir" "${copies[@]}"' EXIT

summary=()
total_passed=0
total_failed=0
failed_builds=" "

# record NAME PASSED FAILED NOTE
record() {
  summary+=("$(printf '%-22s %s' "$1:" "$2 passed, $3 failed${4:+ ($4)}${stage_time:+, $stage_time}")")
  stage_time=
  total_passed=$((total_passed + $2))
  total_failed=$((total_failed + $3))
}

# run NAME COMMAND...: the command's output to the terminal and to the stage's log; its status.
run() {
  local name=$1 start=$SECONDS cpu status
  shift
  echo "== $name: $*"
  children_cpu
  cpu=$cpu_seconds
  "$@" 2>&1 | tee "$logs/$name.log"
  status=${PIPESTATUS[0]}
  children_cpu
  stage_time="$((SECONDS - start)) s, CPU $((cpu_seconds - cpu)) s"
  return "$status"
}

# children_cpu: sets cpu_seconds to the processor time (user and system) of the script's ended
# children, in whole seconds (in this shell: a subshell counts its own children only).
children_cpu() {
  local shell_line user system t
  times > "$run_dir/times"
  { read -r shell_line; read -r user system; } < "$run_dir/times"
  rm -f "$run_dir/times"
  cpu_seconds=0
  for t in "$user" "$system"; do
    local minutes=${t%%m*} rest=${t#*m}
    cpu_seconds=$((cpu_seconds + 10#$minutes * 60 + 10#${rest%%.*}))
  done
}
stage_time=

# build NAME COMMAND...: a configure-and-build stage; a failure counts once.
build() {
  local name=$1
  if run "$@"; then
    record "$name" 0 0 built
  else
    record "$name" 0 1 "build failed, see $logs/$name.log"
    failed_builds+="$name "
  fi
}

built() { [[ "$failed_builds" != *" $1 "* ]]; }

# sanitizer_path VAR PATH: sets VAR to PATH as the value of a sanitizer option (TSAN_OPTIONS and
# the like), whose parser ends an unquoted value at a blank, comma or colon and knows no escapes:
# quoted with the kind of quote it does not hold; a file whose path holds both is copied below /tmp
# first (removed at the end).
sanitizer_path() {
  local path=$2
  if [[ $path == *'"'* && $path == *"'"* ]]; then
    path=$(TMPDIR=/tmp mktemp) && cp "$2" "$path" || exit 2
    copies+=("$path")
  fi
  if [[ $path != *'"'* ]]; then
    printf -v "$1" '"%s"' "$path"
  else
    printf -v "$1" "'%s'" "$path"
  fi
}

# tests NAME "BUILDS" COMMAND...: a test stage counted from the closing lines of ctest,
# GoogleTest or scripts/fuzz.sh; not run when one of the builds failed.
tests() {
  local name=$1 needs=$2 b
  shift 2
  for b in $needs; do
    if ! built "$b"; then
      record "$name" 0 1 "not run: $b failed"
      return
    fi
  done
  local -x HOME=$suite_home
  run "$name" "$@"
  local status=$? log="$logs/$name.log" passed failed line
  if line=$(grep -aE '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1); then
    failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    passed=$(( $(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line") - failed ))
  elif line=$(grep -aE '^\[==========\] [0-9]+ tests? from .* ran' "$log" | tail -1); then
    local ran
    ran=$(sed -E 's/^\[==========\] ([0-9]+) .*/\1/' <<<"$line")
    failed=$(grep -aE '^\[  FAILED  \] [0-9]+ tests?, listed below' "$log" | tail -1 |
             sed -E 's/^\[  FAILED  \] ([0-9]+).*/\1/')
    failed=${failed:-0}
    passed=$((ran - failed))
  elif line=$(grep -aE '^fuzz: [0-9]+ passed, [0-9]+ failed' "$log" | tail -1); then
    passed=$(sed -E 's/^fuzz: ([0-9]+) passed.*/\1/' <<<"$line")
    failed=$(sed -E 's/.* ([0-9]+) failed.*/\1/' <<<"$line")
  else
    passed=0
    failed=0
  fi
  if [[ $status -ne 0 && $failed -eq 0 ]]; then
    failed=1  # ended with a failure status that no closing line counts (a crash, a build)
  fi
  record "$name" "$passed" "$failed" "$([[ $status -eq 0 ]] || echo "see $log")"
}

# stage_build DIR TARGET... -- CMAKE-ARGS...: configures DIR (scripts/build-setup.sh) and builds the
# targets in it, with line tables for debug information (RelWithDebInfo otherwise).
stage_build() {
  local dir=$1 targets=()
  shift
  while [[ $1 != -- ]]; do
    targets+=("$1")
    shift
  done
  shift
  orv_configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_DEBUG_LINES=ON "$@" &&
    cmake --build "$dir" -j"$jobs" --target "${targets[@]}"
}
clang=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14)

tests_O0=-DORV_TEST_OPTIMIZE=-O0

# The full build runs the tests labelled plain; the others run in the sanitizer build. The library
# and its tools build in full, the test programs of the plain tests and those the AMI-only
# library's threads run uses.
build build-full stage_build build/full OrvaneAMI orv_tools orv_tests_plain \
                             ami_threads_test ami_cold_threads_test -- "$tests_O0"

# The AMI-only build with its own tests (tests/variants/: its differences from the full build).
build build-ami-only stage_build build/ami-only all -- -DORV_AMI_ONLY=ON -DORV_BUILD_BENCH=OFF "$tests_O0"

# The sanitizer build is the fuzz build: its test programs (all but those of the plain tests) and the
# fuzz targets share the library's objects and each target's own.
build build-sanitize stage_build build/sanitize OrvaneAMI orv_tools orv_tests_other orv_fuzz_all -- \
                                 -DORV_FUZZ=ON -DORV_BUILD_BENCH=OFF "$tests_O0" "${clang[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
tests tests-plain build-full ctest --test-dir build/full -L plain --output-on-failure -j"$jobs"
tests tests-ami-only build-ami-only ctest --test-dir build/ami-only --output-on-failure -j"$jobs"
# threads_stage NAME LOG PROGRAM VAR=VALUE...: the full build's threads test PROGRAM with the
# libraries the variables name (ORV_AMI_TEST_LIBRARY, ORV_AMI_SECOND_LIBRARY); the models' log goes
# to LOG, its end to the output when the test fails.
threads_stage() {
  local name=$1 log=$2 program=$3
  shift 3
  tests "$name" "build-full build-ami-only" env "$@" bash -c '
    build/full/tests/ami/threads/$0 > "$1" 2>&1
    status=$?
    grep -aE "^\[(==========|  PASSED  |  FAILED  )\]" "$1"
    [[ $status -eq 0 ]] || tail -60 "$1"
    echo "(the whole output: $1)"
    exit $status' "$program" "$log"
}
# The AMI-only library under the same threads of a host (the full build's test loading it), also
# in two copies.
for program in ami_threads_test ami_cold_threads_test ami_copies_test; do
  threads_stage "${program%_test}-ami-only" "build/ami-only/$program.log" "$program" \
                ORV_AMI_TEST_LIBRARY="$PWD/build/ami-only/OrvaneAMI.so"
done
# Two copies of the two builds in one process (a Tx and an Rx model of other versions), each build
# loaded first once: the state they share is shared whichever comes first.
for first in full ami-only; do
  second=$([[ $first == full ]] && echo ami-only || echo full)
  threads_stage "ami_copies-$first-first" "build/full/ami_copies-$first-first.log" ami_copies_test \
                ORV_AMI_TEST_LIBRARY="$PWD/build/$first/OrvaneAMI.so" \
                ORV_AMI_SECOND_LIBRARY="$PWD/build/$second/OrvaneAMI.so"
done
tests tests-sanitize build-sanitize ctest --test-dir build/sanitize -LE plain -E '_NOT_BUILT$' \
                                   --output-on-failure -j"$jobs"

# ThreadSanitizer: the library with the threads tests (a host's threads through the library, also
# through two copies of it) and the export tests, each test of the programs built here; any report
# fails the test (but those of scripts/tsan.supp). The cold threads test meets the library's first
# use in several threads. Built with -O1, the level ThreadSanitizer is commonly used at: the library
# compiles in about three quarters of -O2's time.
build build-tsan stage_build build/tsan OrvaneAMI fake_user_ami ami_threads_test ami_cold_threads_test \
                             ami_spice_threads_test ami_copies_test ami_exports_tests ami_library_tests \
                             ami_exports_longrun_test -- \
                             -DORV_TSAN=ON -DORV_BUILD_BENCH=OFF "${clang[@]}" \
                             "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" \
                             "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG"
sanitizer_path suppressions "$PWD/scripts/tsan.supp"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$suppressions" \
  tests tests-tsan build-tsan ctest --test-dir build/tsan -E '_NOT_BUILT$' --output-on-failure -j"$jobs"

ORV_FUZZ_BUILD=build/sanitize FUZZ_SECONDS=${FUZZ_SECONDS:-10} tests fuzz build-sanitize bash scripts/fuzz.sh

# What the run left in its temporary folder and its home.
left=$(cd "$run_dir" && find tmp home -mindepth 1 -maxdepth 2 | sort)
if [[ -n "$left" ]]; then
  record leftovers 0 1 "left in $run_dir: $(tr '\n' ' ' <<<"$left")"
else
  record leftovers 1 0 "the run's temporary folder and home empty"
fi

echo
echo "== summary (logs in $logs/)"
printf '%s\n' "${summary[@]}"
echo "$total_passed passed, $total_failed failed"
[[ $total_failed -eq 0 ]]
