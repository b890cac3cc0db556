# Sourced by the scripts that build (test.sh, run-example.sh, fuzz.sh), from the clone's top folder.
#
# orv_configure DIR CMAKE-ARGS...: configures the build folder DIR. A new folder gets Ninja when it
# is installed (a folder configured before keeps its generator and launcher) and scripts/compile.sh
# as the compilers' launcher, which runs the compiler cache when ccache is installed, unless the
# environment names a launcher (CMAKE_CXX_COMPILER_LAUNCHER) of its own. The cache lives in
# build/ccache in the clone, so that a second run of the scripts compiles only what changed, unless
# the environment names a cache (CCACHE_DIR); CCACHE_DISABLE=1 turns it off for a run (a cold
# build).

if [[ -z "${CCACHE_DIR:-}" && -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]]; then
  export CCACHE_DIR=$PWD/build/ccache
fi
# Paths below the clone hash relative to the build folder, and the build folder itself does not
# count: builds in sibling folders (the full and the AMI-only build, whose commands differ only for
# the sources that include variants/OlderBuild.h) and clones elsewhere share their entries.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=1
# Depend mode: a source's headers come from the compiler's own dependency output (every build
# writes it, -MD), so a source the cache does not hold compiles once, without a run of the
# preprocessor before it (about half a second of processor time a source, on a cold cache).
if [[ -z "${CCACHE_DEPEND:-}${CCACHE_NODEPEND:-}" ]]; then
  export CCACHE_DEPEND=1
fi
# The test programs' precompiled header is cached only when the cache may ignore its time stamps.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}

orv_configure() {
  local dir=$1
  shift
  local args=()
  if [[ ! -f "$dir/CMakeCache.txt" ]]; then
    command -v ninja >/dev/null && args+=(-G Ninja)
    if [[ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]]; then
      args+=(-DCMAKE_C_COMPILER_LAUNCHER="$PWD/scripts/compile.sh"
             -DCMAKE_CXX_COMPILER_LAUNCHER="$PWD/scripts/compile.sh")
    fi
  fi
  cmake -S . -B "$dir" "${args[@]}" "$@"
}
