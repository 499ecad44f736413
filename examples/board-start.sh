#!/bin/sh
# A start-up script: gives the operator eleven seconds to stop the board.
#
# BOARD: the program or script that starts the board, by its full path; it
# runs with no argument, in place of this script, when qelt says go. Set it
# here (or in the environment) before you use this script: until it is set,
# the script says so and starts nothing, with status 3.
BOARD=${BOARD:-}
#
# Set QELT to qelt's path if it is not on PATH. The one optional argument,
# digits only, is qelt's count (counted pacing); anything else is refused.
QELT=${QELT:-qelt}

usage() {
    echo "usage: $0 [count]   (count: digits only; none: eleven seconds)" >&2
    exit 2
}

case $# in
0) ;;
1) case $1 in '' | *[!0-9]*) usage ;; esac ;;
*) usage ;;
esac

if [ -z "$BOARD" ]; then
    echo "$0: BOARD, the board's start command, is not set (see the top of this script): nothing is started." >&2
    exit 3
fi

"$QELT" "$@"
status=$?
case $status in
0)
    echo "Starting the board."
    exec "$BOARD"
    ;;
1)
    echo "Start-up stopped by the operator." >&2
    ;;
126 | 127)
    echo "qelt could not be run ($QELT, status $status): the board is not started." >&2
    ;;
*)
    if [ "$status" -gt 128 ]; then
        echo "qelt was ended by signal $((status - 128)): the board is not started." >&2
    else
        echo "qelt ended with status $status: the board is not started." >&2
    fi
    ;;
esac
exit "$status"
