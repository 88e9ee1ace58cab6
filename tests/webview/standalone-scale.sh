#!/usr/bin/env bash
# The Standalone on a HiDPI desktop as GTK sees it (GDK_SCALE=2, under an X server
# that JUCE sees at scale 1): the panel's web view must be 2048 x 1160 device px, the
# window that plus the Standalone's own bar, and the panel must fill the web view to
# its edges. Saves a capture of the window.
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
# The panel's own area: the largest window inside the Standalone's (the web view),
# as "width height absolute-x absolute-y".
read -r pw ph px py < <(xwininfo -id "$window" -tree |
  sed -nE 's/.* ([0-9]+)x([0-9]+)[+-][0-9]+[+-][0-9]+ +\+(-?[0-9]+)\+(-?[0-9]+)$/\1 \2 \3 \4/p' |
  sort -k1,1nr -k2,2nr | head -n 1)
[ -n "${pw:-}" ] || fail "no web view inside the window"
echo "window $w x $h device px; the panel's web view $pw x $ph at $((px - x)),$((py - y)) inside it"
[ "$pw" -eq 2048 ] && [ "$ph" -eq 1160 ] || fail "the web view is $pw x $ph, not 2048 x 1160"
extra=$((h - ph))
[ "$extra" -ge 0 ] && [ "$extra" -le 80 ] && [ "$w" -ge "$pw" ] && [ "$w" -le $((pw + 16)) ] \
  || fail "the window ($w x $h) is more than the panel and the Standalone's bar"
[ "$px" -ge "$x" ] && [ "$py" -ge "$y" ] && [ $((px + pw)) -le $((x + w)) ] && [ $((py + ph)) -le $((y + h)) ] \
  || fail "the web view reaches outside the window"
# (Where inside the window JUCE puts the web view is its own affair: now and then it
# stays where the editor was before the Standalone added its notification bar.)

mkdir -p "$(dirname "$capture")"
import -window root -crop "${w}x${h}+${x}+${y}" +repage "$capture"
echo "capture: $capture"
panel="$work/panel.png"
import -window root -crop "${pw}x${ph}+${px}+${py}" +repage "$panel"

# The panel fills the web view: its own surface colour just inside each of its four
# corners, and its frame along the bottom and right edges.
pixel() { convert "$panel" -format "%[hex:p{$1,$2}]" info: | cut -c1-6; }
for spot in "12 140" "$((pw - 12)) 140" "12 $((ph - 12))" "$((pw - 12)) $((ph - 12))"; do
  set -- $spot
  [ "$(pixel "$1" "$2")" = 2D2D2D ] || fail "at $1,$2 the panel shows $(pixel "$1" "$2"), not its surface"
done
edge=$(convert "$panel" -crop "${pw}x2+0+$((ph - 2))" +repage -scale 1x1\! -format "%[fx:mean*255]" info:)
awk -v e="$edge" 'BEGIN { exit !(e < 30) }' || fail "the bottom edge is not the panel's frame (mean $edge)"
edge=$(convert "$panel" -crop "2x${ph}+$((pw - 2))+0" +repage -scale 1x1\! -format "%[fx:mean*255]" info:)
awk -v e="$edge" 'BEGIN { exit !(e < 30) }' || fail "the right edge is not the panel's frame (mean $edge)"
echo "PASS"
