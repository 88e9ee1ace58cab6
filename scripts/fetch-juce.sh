#!/usr/bin/env bash
# Fetches JUCE 8 as Debian's source package (suite trixie) through a private apt
# configuration, so the machine's own apt setup is left alone. The archive address
# is read from the machine's apt sources. The unpacked tree lands in the cache.
set -euo pipefail
cache=${BRONK_CACHE:-$HOME/.cache/bronk}
want=${JUCE_DEBIAN_VERSION:-8.0.6+ds-2}
dest="$cache/juce"
if [ -f "$dest/CMakeLists.txt" ]; then exit 0; fi

archive=$( { grep -hE '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' || true
             grep -hE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
               | sed -E 's/^deb +(\[[^]]*\] +)?//' | awk '{print $1}' || true; } \
           | grep -E '/debian/?$' | head -n 1 || true)
if [ -z "$archive" ]; then
  echo "fetch-juce: no Debian archive found in the apt sources" >&2
  exit 1
fi

apt="$cache/apt"
mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$apt/parts" "$cache/juce-src"
echo "deb-src $archive trixie main" > "$apt/sources.list"
opts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
      -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt" -o "Dir::Cache::archives=$apt/archives"
      -o "APT::Get::List-Cleanup=0" -o "APT::Sandbox::User=root")
apt-get "${opts[@]}" -qq update
cd "$cache/juce-src"
if ! apt-get "${opts[@]}" -qq source --download-only "juce=$want" 2>/dev/null; then
  echo "fetch-juce: juce=$want is gone from the archive; taking the newest 8.x" >&2
  apt-get "${opts[@]}" -qq source --download-only juce
fi
dsc=$(ls -t juce_*.dsc | head -n 1)
case "$dsc" in juce_8.*) ;; *) echo "fetch-juce: $dsc is not JUCE 8" >&2; exit 1;; esac
rm -rf "$dest.tmp"
dpkg-source -x "$dsc" "$dest.tmp" >/dev/null
mv "$dest.tmp" "$dest"
echo "fetch-juce: JUCE from $dsc in $dest"
