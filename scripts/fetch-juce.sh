#!/usr/bin/env bash
# Fetches JUCE 8 as Debian's source package (suite trixie) through a private apt
# configuration, so the machine's own apt setup is left alone. The archive address
# is read from the machine's apt sources. The unpacked tree lands in the cache, with
# Debian's patches and then ours (scripts/juce-patches/*.patch, in name order)
# applied. A stamp in the tree names the set of our patches it carries: when the set
# changes the tree is unpacked again from the downloaded source, so a build never
# mixes an old fix with a new one.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${BRONK_CACHE:-$HOME/.cache/bronk}
want=${JUCE_DEBIAN_VERSION:-8.0.6+ds-2}
dest="$cache/juce"
patches=("$here"/scripts/juce-patches/*.patch)
[ -e "${patches[0]}" ] || patches=()
stamp=$(cat "${patches[@]}" /dev/null | sha256sum | cut -c1-16)
if [ -f "$dest/CMakeLists.txt" ] && [ "$(cat "$dest/.bronk-patches" 2>/dev/null)" = "$stamp" ]; then exit 0; fi

mkdir -p "$cache/juce-src"
cd "$cache/juce-src"
if ! ls juce_8.*.dsc >/dev/null 2>&1; then
  archive=$( { grep -hE '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' || true
               grep -hE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
                 | sed -E 's/^deb +(\[[^]]*\] +)?//' | awk '{print $1}' || true; } \
             | grep -E '/debian/?$' | head -n 1 || true)
  if [ -z "$archive" ]; then
    echo "fetch-juce: no Debian archive found in the apt sources" >&2
    exit 1
  fi
  apt="$cache/apt"
  mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$apt/parts"
  echo "deb-src $archive trixie main" > "$apt/sources.list"
  opts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
        -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt" -o "Dir::Cache::archives=$apt/archives"
        -o "APT::Get::List-Cleanup=0" -o "APT::Sandbox::User=root")
  apt-get "${opts[@]}" -qq update
  if ! apt-get "${opts[@]}" -qq source --download-only "juce=$want" 2>/dev/null; then
    echo "fetch-juce: juce=$want is gone from the archive; taking the newest 8.x" >&2
    apt-get "${opts[@]}" -qq source --download-only juce
  fi
fi
dsc=$(ls -t juce_*.dsc | head -n 1)
case "$dsc" in juce_8.*) ;; *) echo "fetch-juce: $dsc is not JUCE 8" >&2; exit 1;; esac
rm -rf "$dest.tmp"
dpkg-source -x "$dsc" "$dest.tmp" >/dev/null
for p in "${patches[@]}"; do
  if ! patch -d "$dest.tmp" -p1 --batch --silent --no-backup-if-mismatch < "$p"; then
    echo "fetch-juce: $(basename "$p") does not apply to $dsc" >&2
    rm -rf "$dest.tmp"
    exit 1
  fi
done
echo "$stamp" > "$dest.tmp/.bronk-patches"
rm -rf "$dest"
mv "$dest.tmp" "$dest"
echo "fetch-juce: JUCE from $dsc in $dest, with ${#patches[@]} patch(es) of ours"
