#!/usr/bin/env bash
# Runs a command in a private mount namespace in which some of the system's libraries
# are hidden (an overlay whiteouts them), as on a user's machine that lacks them:
#   dev-names  the unversioned names that only the -dev packages install
#   webkit     WebKitGTK and its JavaScript engine altogether
# Usage: hide-libraries.sh dev-names|webkit COMMAND...
# Needs root for the namespace: exits 77 (skipped) otherwise.
set -euo pipefail
what=$1
shift

if [ "$(id -u)" != 0 ]; then
  echo "skipped: hiding libraries needs root (a private mount namespace and an overlay)"
  exit 77
fi

libdir=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
case "$what" in
  dev-names)
    names=(libwebkit2gtk-4.1.so libjavascriptcoregtk-4.1.so libsoup-3.0.so libgtk-3.so libgdk-3.so
           libglib-2.0.so libwebkit2gtk-4.0.so libjavascriptcoregtk-4.0.so libsoup-2.4.so)
    mustBeGone=libwebkit2gtk-4.1.so
    mustStay=libwebkit2gtk-4.1.so.0 ;;
  webkit)
    names=()
    for f in "$libdir"/libwebkit2gtk-4.* "$libdir"/libjavascriptcoregtk-4.*; do
      [ -e "$f" ] || [ -L "$f" ] && names+=("$(basename "$f")")
    done
    mustBeGone=libwebkit2gtk-4.1.so.0
    mustStay=libgtk-3.so.0 ;;
  *) echo "hide-libraries: unknown set '$what'" >&2; exit 2 ;;
esac

whiteouts=$(mktemp -d)
trap 'rmdir "$whiteouts" 2>/dev/null || true' EXIT

# Inside the namespace: whiteouts on a tmpfs, laid over the library folder.
set +e
unshare -m --propagation private bash -s "$libdir" "$whiteouts" "$mustBeGone" "$mustStay" "${names[@]}" -- "$@" <<'INNER'
set -euo pipefail
libdir=$1 whiteouts=$2 mustBeGone=$3 mustStay=$4
shift 4
mount -t tmpfs tmpfs "$whiteouts"
while [ "$1" != -- ]; do
  mknod "$whiteouts/$1" c 0 0
  shift
done
shift
mount -t overlay overlay -o "lowerdir=$whiteouts:$libdir" "$libdir"
if [ -e "$libdir/$mustBeGone" ] || [ ! -e "$libdir/$mustStay" ]; then
  echo "hide-libraries: the overlay did not hide $mustBeGone" >&2
  exit 1
fi
"$@"
INNER
status=$?
set -e
exit $status
