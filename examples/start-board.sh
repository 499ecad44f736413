#!/bin/sh
# A start-up script: gives the operator eleven seconds to stop the board.
# Set QELT to qelt's path if it is not on PATH; arguments go to qelt.
QELT=${QELT:-qelt}

if "$QELT" "$@"; then
    echo "Starting the board."
    # exec /usr/local/bin/start-the-board
else
    status=$?
    echo "Start-up stopped by the operator (status $status)." >&2
    exit "$status"
fi
