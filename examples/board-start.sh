#!/bin/sh
# A start-up script: gives the operator eleven seconds to stop the board.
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

"$QELT" "$@"
status=$?
case $status in
0)
    echo "Starting the board."
    # exec /usr/local/bin/start-the-board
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
