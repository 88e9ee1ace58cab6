#!/usr/bin/env bash
# The Standalone on a HiDPI desktop as GTK sees it (GDK_SCALE=2, under an X server
# that JUCE sees at scale 1): its window must be 2048 x 1160 device px plus the
# Standalone's own bar, with the panel filling it to its edges. Saves a capture.
#
# Usage: standalone-scale.sh STANDALONE CAPTURE.png   (needs an X display)
set -euo pipefail
app=$1 capture=$2
work=$(mktemp -d)
pid=
cleanup() {
  # SIGINT: SIGTERM would leave the web view's process spinning.
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -INT "$pid" 2>/dev/null || true
    for _ in $(seq 1 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$work/home"
HOME="$work/home" GDK_SCALE=2 "$app" >"$work/log" 2>&1 &
pid=$!

window=
for _ in $(seq 1 120); do
  window=$(xwininfo -root -children 2>/dev/null | awk '/"BRONK"/ { print $1; exit }')
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/log"; fail "the Standalone ended"; }
  sleep 0.5
done
[ -n "$window" ] || fail "no BRONK window"

# The page is requested half a second after the window opens; WebKit paints slowly
# on a software X server.
sleep 12

geometry() { xwininfo -id "$window" | awk -v k="$1" '$0 ~ k { print $NF }'; }
x=$(geometry "Absolute upper-left X:") y=$(geometry "Absolute upper-left Y:")
w=$(geometry "Width:") h=$(geometry "Height:")
bar=$((h - 1160))
echo "window $w x $h device px at $x,$y; the Standalone's bar $bar px"
[ "$w" -eq 2048 ] || fail "window width $w, not 2048"
[ "$bar" -ge 0 ] && [ "$bar" -le 80 ] || fail "window height $h, not 1160 plus a bar"

mkdir -p "$(dirname "$capture")"
import -window root -crop "${w}x${h}+${x}+${y}" +repage "$capture"
echo "capture: $capture"

# The panel fills the area under the bar: its own surface colour just inside each of
# its four corners, and its frame along the bottom and right edges of the window.
pixel() { convert "$capture" -format "%[hex:p{$1,$2}]" info: | cut -c1-6; }
for spot in "12 $((bar + 140))" "$((w - 12)) $((bar + 140))" "12 $((h - 12))" "$((w - 12)) $((h - 12))"; do
  set -- $spot
  [ "$(pixel "$1" "$2")" = 2D2D2D ] || fail "at $1,$2 the capture shows $(pixel "$1" "$2"), not the panel's surface"
done
edge=$(convert "$capture" -crop "${w}x2+0+$((h - 2))" +repage -scale 1x1\! -format "%[fx:mean*255]" info:)
awk -v e="$edge" 'BEGIN { exit !(e < 30) }' || fail "the bottom edge is not the panel's frame (mean $edge)"
edge=$(convert "$capture" -crop "2x1160+$((w - 2))+$bar" +repage -scale 1x1\! -format "%[fx:mean*255]" info:)
awk -v e="$edge" 'BEGIN { exit !(e < 30) }' || fail "the right edge is not the panel's frame (mean $edge)"
echo "PASS"
