#!/usr/bin/env bash
# Builds the full library, the AMI-only variant and a sanitizer build, and runs every test (the
# AMI-only build runs the tests of its own differences); a ThreadSanitizer build of the library
# runs the threads and export tests; then runs each fuzz target briefly with every saved crash
# input (scripts/fuzz.sh).
# Tests labelled "plain" (the real ngspice program loading the library, an unsanitized .so) run in
# build/full; all others run under AddressSanitizer and UndefinedBehaviorSanitizer in build/sanitize.
# The sanitizer build is clang's fuzz build: the same objects serve the tests and the fuzz targets.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
jobs=$(nproc)

cmake -S . -B build/full -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/full -j"$jobs"

# The AMI-only build with its own tests (tests/variants/: its differences from the full build).
cmake -S . -B build/ami-only -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_AMI_ONLY=ON \
      -DORV_BUILD_BENCH=OFF
cmake --build build/ami-only -j"$jobs"

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_FUZZ=ON -DORV_BUILD_BENCH=OFF \
      -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
cmake --build build/sanitize -j"$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/full -L plain --output-on-failure -j"$jobs"
ctest --test-dir build/ami-only --output-on-failure -j"$jobs"
# The AMI-only library under the same threads of a host (the full build's test loading it).
ORV_AMI_TEST_LIBRARY="$PWD/build/ami-only/OrvaneAMI.so" build/full/tests/ami/threads/ami_threads_test
ORV_AMI_TEST_LIBRARY="$PWD/build/ami-only/OrvaneAMI.so" \
  build/full/tests/ami/threads/ami_cold_threads_test
ctest --test-dir build/sanitize -LE plain --output-on-failure -j"$jobs"

# ThreadSanitizer: the library with the threads tests (a host's threads through the library) and
# the export tests, each test of the programs built here; any report fails the test (but those of
# scripts/tsan.supp). The cold threads test meets the library's first use in several threads.
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_TSAN=ON -DORV_BUILD_BENCH=OFF \
      -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
cmake --build build/tsan -j"$jobs" --target OrvaneAMI fake_user_ami ami_threads_test \
      ami_cold_threads_test ami_spice_threads_test ami_exports_tests ami_library_tests \
      ami_exports_longrun_test
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions='$PWD/scripts/tsan.supp'" \
  ctest --test-dir build/tsan -E '_NOT_BUILT$' --output-on-failure -j"$jobs"

ORV_FUZZ_BUILD=build/sanitize FUZZ_SECONDS=${FUZZ_SECONDS:-20} bash scripts/fuzz.sh
