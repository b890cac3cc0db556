#!/usr/bin/env bash
# The compilers' launcher of the build folders scripts/build-setup.sh configures: runs the compile
# command, under ccache when it is installed, with every path below the build folder or the clone
# (as named and as resolved) made relative to the build folder, where the build runs it
# (definitions, -D, keep their values); then writes those left in its dependency file (-MF)
# relative too.
# The compiler writes the paths it is given into the dependency file, and ccache in its depend mode
# keeps that file with the object: with absolute paths, an object of a sibling build folder taken
# from the cache would depend on the other folder's generated headers and precompiled header. And
# Ninja's reader of that file ends a path at an apostrophe: a clone in a folder named o'brien would
# name files that do not exist, and every object would build again on every run. Clang writes the
# inputs of a precompiled header it uses with absolute paths of its own. The dependency file escapes
# a blank as '\ ', a '#' as '\#' and a '$' as '$$'.
# The launcher runs for every object: shell built-ins where they serve.
build=$PWD
script=${BASH_SOURCE[0]}
[[ $script == /* ]] || script=$build/$script
clone=${script%/*/*}
cd -P -- "$build" || exit 2
build_real=$PWD
cd -P -- "$clone" || exit 2
clone_real=$PWD
cd -- "$build" || exit 2
if [[ $build_real/ == "$clone_real"/* ]]; then
  rest=${build_real#"$clone_real"} up=
  while [[ -n $rest ]]; do
    rest=${rest%/*} up+=../
  done
else
  up=$(realpath --relative-to=. "$clone_real")/ || exit 2
fi
roots=("$build" "$build_real" "$clone" "$clone_real")
prefixes=("" "" "$up" "$up")

args=("$@")
depfile=
for r in "${!roots[@]}"; do
  root=${roots[r]} prefix=${prefixes[r]}
  dir=${prefix%/}
  for i in "${!args[@]}"; do
    arg=${args[i]}
    case $arg in
      "$root") arg=${dir:-.} ;;
      "$root"/*) arg=$prefix${arg#"$root"/} ;;
      -I"$root") arg=-I${dir:-.} ;;
      -I"$root"/*) arg=-I$prefix${arg#-I"$root"/} ;;
    esac
    args[i]=$arg
  done
done
for i in "${!args[@]}"; do
  [[ ${args[i]} == -MF ]] && depfile=${args[i + 1]:-}
done

if command -v ccache >/dev/null; then
  ccache "${args[@]}"
else
  "${args[@]}"
fi
status=$?

if [[ $status -eq 0 && -n $depfile && -f $depfile ]]; then
  text=$(<"$depfile")
  changed=
  for r in "${!roots[@]}"; do
    escaped=${roots[r]//'$'/'$$'}
    escaped=${escaped//'#'/'\#'}
    escaped=${escaped//' '/'\ '}
    [[ $text == *"$escaped/"* ]] || continue
    text=${text//"$escaped/"/"${prefixes[r]}"}
    changed=1
  done
  if [[ -n $changed ]]; then
    printf '%s\n' "$text" > "$depfile" || status=1
  fi
fi
exit "$status"
