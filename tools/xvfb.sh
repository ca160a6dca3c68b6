# shellcheck shell=bash
# Sourced, not run: the one way the scripts start a virtual X server of their
# own (Xvfb, with Mesa's software OpenGL).
#
#   start_xvfb WORK_DIR SCREEN      (SCREEN as WIDTHxHEIGHTxDEPTH)
#
# Starts the server with its display number pipe and its log (xvfb.log) in
# WORK_DIR and sets xvfb_pid to its process id. Once the server has reported
# its display, sets xvfb_display to the display's name (":N"); returns 1 when
# the server ended or reported nothing within 30 seconds. Stopping the server
# is left to the caller; should the calling shell itself be killed outright,
# the system stops the server with it.
#
# The server picks its display number itself (-displayfd): it takes the first
# number whose sockets it can bind, and binding is atomic, so servers started
# side by side never get the same display.
# shellcheck disable=SC2034  # xvfb_pid and xvfb_display are for the caller
start_xvfb() {
    local work=$1 screen=$2 number=
    mkfifo "$work/display" || return 1
    setpriv --pdeathsig TERM -- \
        Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp +extension GLX \
        3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    # The read ends with the number, or at once when the server ends first.
    read -r -t 30 number <"$work/display" || true
    [ -n "$number" ] || return 1
    xvfb_display=:$number
}
