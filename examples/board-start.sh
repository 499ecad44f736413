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

if "$QELT" "$@"; then
    echo "Starting the board."
    # exec /usr/local/bin/start-the-board
else
    status=$?
    echo "Start-up stopped by the operator (status $status)." >&2
    exit "$status"
fi
