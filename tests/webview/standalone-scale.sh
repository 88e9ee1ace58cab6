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
  # The web view's helper process is named BRONK too and has small windows of its
  # own: the Standalone's is the largest.
  window=$(xwininfo -root -children 2>/dev/null |
    sed -nE 's/^ *(0x[0-9a-f]+) "BRONK":.* ([0-9]+)x[0-9]+[+-].*/\2 \1/p' |
    sort -k1,1nr | awk '$1 >= 200 { print $2; exit }')
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/log"; fail "the Standalone ended"; }
  sleep 0.5
done
[ -n "$window" ] || fail "no BRONK window"

# The panel's own area: the largest window inside the Standalone's (the web view,
# there once its process is up), as "width height absolute-x absolute-y".
largest() {
  xwininfo -id "$window" -tree |
    sed -nE 's/.* ([0-9]+)x([0-9]+)[+-][0-9]+[+-][0-9]+ +\+(-?[0-9]+)\+(-?[0-9]+)$/\1 \2 \3 \4/p' |
    sort -k1,1nr -k2,2nr | head -n 1
}
pw=0
for _ in $(seq 1 60); do
  read -r pw ph px py < <(largest) || true
  [ "${pw:-0}" -ge 200 ] && break
  sleep 1
done
[ "${pw:-0}" -ge 200 ] || fail "no web view inside the window"
sleep 1
read -r pw ph px py < <(largest)
geometry() { xwininfo -id "$window" | awk -v k="$1" '$0 ~ k { print $NF }'; }
x=$(geometry "Absolute upper-left X:") y=$(geometry "Absolute upper-left Y:")
w=$(geometry "Width:") h=$(geometry "Height:")
echo "window $w x $h device px; the panel's web view $pw x $ph at $((px - x)),$((py - y)) inside it"
[ "$pw" -eq 2048 ] && [ "$ph" -eq 1160 ] || fail "the web view is $pw x $ph, not 2048 x 1160"
extra=$((h - ph))
[ "$extra" -ge 0 ] && [ "$extra" -le 80 ] && [ "$w" -ge "$pw" ] && [ "$w" -le $((pw + 16)) ] \
  || fail "the window ($w x $h) is more than the panel and the Standalone's bar"
[ "$px" -ge "$x" ] && [ "$py" -ge "$y" ] && [ $((px + pw)) -le $((x + w)) ] && [ $((py + ph)) -le $((y + h)) ] \
  || fail "the web view reaches outside the window"
# (Where inside the window JUCE puts the web view is its own affair: now and then it
# stays where the editor was before the Standalone added its notification bar.)

# The panel fills the web view: its own surface colour just inside each of its four
# corners, and its frame along the bottom and right edges. WebKit paints slowly on a
# software X server, and more slowly on a busy machine: look again until it has.
panel="$work/panel.png"
pixel() { convert "$panel" -format "%[hex:p{$1,$2}]" info: | cut -c1-6; }
edge_mean() { convert "$panel" -crop "$1" +repage -scale 1x1\! -format "%[fx:mean*255]" info:; }
whole() {
  import -window root -crop "${pw}x${ph}+${px}+${py}" +repage "$panel"
  problem=
  for spot in "12 140" "$((pw - 12)) 140" "12 $((ph - 12))" "$((pw - 12)) $((ph - 12))"; do
    set -- $spot
    [ "$(pixel "$1" "$2")" = 2D2D2D ] || { problem="at $1,$2 the panel shows $(pixel "$1" "$2"), not its surface"; return 1; }
  done
  awk -v e="$(edge_mean "${pw}x2+0+$((ph - 2))")" 'BEGIN { exit !(e < 30) }' || { problem="the bottom edge is not the panel's frame"; return 1; }
  awk -v e="$(edge_mean "2x${ph}+$((pw - 2))+0")" 'BEGIN { exit !(e < 30) }' || { problem="the right edge is not the panel's frame"; return 1; }
}
for _ in $(seq 1 40); do
  whole && break
  sleep 2
done

mkdir -p "$(dirname "$capture")"
import -window root -crop "${w}x${h}+${x}+${y}" +repage "$capture"
echo "capture: $capture"
[ -z "$problem" ] || fail "$problem"
echo "PASS"
