# Sourced, not run: the one way the scripts start a virtual X server of their
# own (Xvfb, with Mesa's software OpenGL).
#
#   start_xvfb WORK_DIR SCREEN      (SCREEN as WIDTHxHEIGHTxDEPTH)
#
# Starts the server with its display number file and its log (xvfb.log) in
# WORK_DIR and sets xvfb_pid to its process id. Once the server has reported
# its display, sets xvfb_display to the display's name (":N"); returns 1 when
# no display was reported within ten seconds. Stopping the server is left to
# the caller.
# shellcheck disable=SC2034  # xvfb_pid and xvfb_display are for the caller
start_xvfb() {
    local work=$1 screen=$2 number _
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp +extension GLX \
        3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 1 200); do
        [ -s "$work/display" ] && break
        sleep 0.05
    done
    number=$(head -n 1 "$work/display" 2>/dev/null || true)
    [ -n "$number" ] || return 1
    xvfb_display=:$number
}
