#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian machine (run as root; idempotent).
# Also fetches two Debian source packages (ngspice's code-model headers, Triangle) into
# third_party/ through a private apt configuration whose deb-src entries are derived from the
# machine's configured Debian sources (scripts/debian-sources.sh); those stay untouched.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dest="${ORV_THIRD_PARTY_DIR:-$here/third_party}"
export DEBIAN_FRONTEND=noninteractive

die() { echo "install-deps: $*" >&2; exit 1; }

pkgs=(build-essential cmake pkg-config dpkg-dev ca-certificates
      googletest libgtest-dev libgmock-dev libbenchmark-dev
      libboost-dev libboost-regex-dev libcrypto++-dev libgsl-dev
      liblapack-dev libblas-dev libopenblas-dev libopenblas-openmp-dev libngspice0-dev ngspice
      libfftw3-dev clang lld ninja-build ccache atlc
      python3 python3-scipy python3-scikit-rf)

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || die "package $p did not install"
done

# --- source packages, through a private apt configuration ---
mkdir -p "$dest"
need_ng=1; need_tri=1
[ -f "$dest/ngspice/src/include/ngspice/mifdefs.h" ] && need_ng=0
[ -f "$dest/triangle/triangle.c" ] && need_tri=0
if [ $need_ng = 1 ] || [ $need_tri = 1 ]; then
  apt_dir="$dest/.apt"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"
  suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  # The deb-src entries come from the machine's own sources (its mirror or proxy, its keys).
  : > "$apt_dir/sources.list"
  rm -f "$apt_dir/parts"/*
  bash "$here/scripts/debian-sources.sh" "$suite" > "$apt_dir/parts/debian-src.sources"
  [ -s "$apt_dir/parts/debian-src.sources" ] ||
    die "no apt source of Debian $suite is configured (apt's source list and parts folder, one-line or deb822 entries): the source packages cannot be fetched"
  aptopts=(-o Dir::Etc::SourceList="$apt_dir/sources.list"
           -o Dir::Etc::SourceParts="$apt_dir/parts"
           -o Dir::State::Lists="$apt_dir/lists"
           -o Dir::Cache="$apt_dir/cache"
           -o APT::Sandbox::User=root)
  echo "install-deps: fetching the Debian source packages of ngspice (code-model headers) and Triangle" \
       "into $dest (checked against their SHA-256 sums; apt's output in $apt_dir/fetch.log)"
  log="$apt_dir/fetch.log"
  : > "$log"
  quiet() { "$@" >>"$log" 2>&1 || { cat "$log" >&2; return 1; }; }
  quiet apt-get "${aptopts[@]}" update -q || die "apt-get update of the source lists failed"
  fetch() { # name, target dir name
    local name=$1 out=$2 work="$dest/.fetch-$1"
    rm -rf "$work"; mkdir -p "$work"
    (cd "$work" && quiet apt-get "${aptopts[@]}" source --download-only "$name") || die "apt-get source $name failed (the deb-src entries: $apt_dir/parts/debian-src.sources)"
    local dsc; dsc=$(ls "$work"/*.dsc 2>/dev/null | head -n1)
    [ -n "$dsc" ] || die "no .dsc for $name"
    # Verify every file the .dsc lists against its SHA-256 sum.
    local n=0
    while read -r sum size file; do
      [ -n "$file" ] || continue
      [ -f "$work/$file" ] || die "$name: $file missing"
      echo "$sum  $work/$file" | sha256sum -c --quiet - || die "$name: checksum mismatch for $file"
      n=$((n+1))
    done < <(awk '/^Checksums-Sha256:/{f=1;next} /^[^ ]/{f=0} f{print $1, $2, $3}' "$dsc")
    [ $n -gt 0 ] || die "$name: no checksums in $dsc"
    rm -rf "$dest/$out"
    (cd "$work" && dpkg-source --no-check -x "$(basename "$dsc")" "$dest/$out" >/dev/null) || die "unpacking $name failed"
    rm -rf "$work"
    rm -f "$dest"/*.tar.* "$dest"/*.dsc "$dest"/*.diff.gz
  }
  [ $need_ng = 1 ] && fetch ngspice ngspice
  [ $need_tri = 1 ] && fetch triangle triangle
fi
[ -f "$dest/ngspice/src/include/ngspice/mifdefs.h" ] || die "ngspice code-model headers missing in $dest/ngspice"
[ -f "$dest/triangle/triangle.c" ] || die "triangle.c missing in $dest/triangle"
echo "install-deps: done"
