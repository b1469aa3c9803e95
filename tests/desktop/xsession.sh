# A private X display with a window manager, for tests and screenshots that need the real desktop
# path (window manager close, real key presses). Source it, then:
#   xsession_start WORKDIR    starts Xvfb (a free display number) and openbox; sets DISPLAY
#   xsession_wait_window TITLE [SECONDS]  prints the id of the first window whose whole title
#                             matches TITLE (an extended regular expression)
#   xsession_wait_gone PID [SECONDS]      waits for a process to end, returns its exit status
#   xsession_stop             ends openbox and Xvfb (also run it from an EXIT trap)
# Every wait is bounded; the defaults are generous because the machine may be busy.

xsession_pids=()

xsession_start() {
  local work=$1 display_file number tries
  for tool in Xvfb openbox xdotool wmctrl; do
    command -v "$tool" >/dev/null || { echo "xsession: $tool not found (scripts/deps)" >&2; return 1; }
  done
  display_file="$work/display"
  : >"$display_file"
  # -displayfd: the server picks a free display number and writes it once it accepts clients.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >"$work/xvfb.log" 2>&1 &
  xsession_pids+=($!)
  for ((tries = 0; tries < 200; tries++)); do
    number=$(tr -dc '0-9' <"$display_file")
    [ -n "$number" ] && break
    sleep 0.1
  done
  [ -n "$number" ] || { echo "xsession: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; return 1; }
  export DISPLAY=":$number"
  # Qt wants a private runtime folder; the user's own stays untouched.
  mkdir -p -m 700 "$work/runtime"
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p "$work/home"
  HOME="$work/home" openbox --sm-disable >"$work/openbox.log" 2>&1 &
  xsession_pids+=($!)
  for ((tries = 0; tries < 300; tries++)); do
    wmctrl -m >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "xsession: openbox did not start" >&2
  cat "$work/openbox.log" >&2
  return 1
}

xsession_wait_window() {
  local title=$1 seconds=${2:-30} tries id
  for ((tries = 0; tries < seconds * 10; tries++)); do
    id=$(xdotool search --onlyvisible --name "^($title)\$" 2>/dev/null | head -n 1)
    if [ -n "$id" ] && xdotool getwindowname "$id" >/dev/null 2>&1; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  echo "xsession: no window \"$title\" after ${seconds}s; windows now:" >&2
  wmctrl -l >&2 || true
  return 1
}

xsession_wait_gone() {
  local pid=$1 seconds=${2:-30} tries
  for ((tries = 0; tries < seconds * 10; tries++)); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      return $?
    fi
    sleep 0.1
  done
  echo "xsession: process $pid still running after ${seconds}s" >&2
  return 124
}

xsession_stop() {
  local pid
  for ((i = ${#xsession_pids[@]} - 1; i >= 0; i--)); do
    pid=${xsession_pids[i]}
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  xsession_pids=()
  return 0
}
