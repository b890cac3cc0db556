#!/usr/bin/env bash
# Prints the deb-src entries (deb822 stanzas) that fetch the source packages of a Debian release
# from the machine's own configured sources: one for every URI and suite of that release (the
# suite, its -updates and -security) that a deb or deb-src entry names, with its Signed-By, for
# the components main and non-free. Reads the files given, else apt's configured source list and
# the .list and .sources files of its parts folder; one-line and deb822 forms both.
#   debian-sources.sh CODENAME [FILE...]
# Prints nothing when no entry of the release is configured.
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: debian-sources.sh CODENAME [FILE...]" >&2; exit 2; }
codename=$1
shift
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  list=/etc/apt/sources.list parts=/etc/apt/sources.list.d/
  eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d 2>/dev/null)"
  [ -f "$list" ] && files+=("$list")
  for f in "$parts"*.list "$parts"*.sources; do
    [ -f "$f" ] && files+=("$f")
  done
fi
[ ${#files[@]} -gt 0 ] || exit 0

awk -v codename="$codename" '
function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
# One stanza per URI and suite of the release, each once.
function emit(uri, suite, signedBy,   base) {
  base = suite
  sub(/(-updates|-security|\/updates)$/, "", base)
  if (base != codename || uri ~ /^cdrom:/)
    return
  if ((uri "|" suite) in seen)
    return
  seen[uri "|" suite] = 1
  printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main non-free\n", uri, suite
  # An inline key starts on the line after the field name.
  if (signedBy != "")
    printf "Signed-By:%s%s\n", (substr(signedBy, 1, 1) == "\n" ? "" : " "), signedBy
  printf "\n"
}
function oneLine(line,   n, t, i, opts, k, o, signedBy) {
  sub(/#.*/, "", line)
  n = split(line, t, /[ \t]+/)
  i = 1
  if (t[i] == "")
    i++
  if (t[i] != "deb" && t[i] != "deb-src")
    return
  i++
  signedBy = ""
  if (substr(t[i], 1, 1) == "[") {
    opts = ""
    for (; i <= n; i++) {
      opts = opts " " t[i]
      if (t[i] ~ /\]$/)
        break
    }
    i++
    gsub(/[][]/, " ", opts)
    k = split(opts, o, /[ \t]+/)
    for (; k > 0; k--)
      if (tolower(o[k]) ~ /^signed-by=/)
        signedBy = substr(o[k], 11)
  }
  if (i + 1 <= n)
    emit(t[i], t[i + 1], signedBy)
}
function endStanza(   nu, ns, u, s, a, b) {
  if (inStanza && tolower(field["enabled"]) != "no" && (" " field["types"] " ") ~ /[ \t]deb(-src)?[ \t]/) {
    nu = split(field["uris"], u, /[ \t\n]+/)
    ns = split(field["suites"], s, /[ \t\n]+/)
    for (a = 1; a <= nu; a++)
      for (b = 1; b <= ns; b++)
        if (u[a] != "" && s[b] != "")
          emit(u[a], s[b], field["signed-by"])
  }
  split("", field)
  inStanza = 0
  key = ""
}
FNR == 1 {
  endStanza()
  deb822 = FILENAME ~ /\.sources$/
}
!deb822 { oneLine($0); next }
/^[ \t]*$/ { endStanza(); next }
/^#/ { next }
/^[ \t]/ {
  # A continuation line (an inline key of Signed-By among them), kept as written.
  if (key != "")
    field[key] = field[key] "\n" $0
  next
}
{
  c = index($0, ":")
  if (c == 0)
    next
  key = tolower(trim(substr($0, 1, c - 1)))
  field[key] = trim(substr($0, c + 1))
  inStanza = 1
}
END { endStanza() }
' "${files[@]}"
