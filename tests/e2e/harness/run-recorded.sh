#!/bin/sh
# Started by WebKitWebDriver in place of the program: runs it with its
# standard output kept in the file the harness named (the diagnostic lines),
# and keeps its exit code in another, as the driver reports neither.
"$KELVADRA_BIN" "$@" >> "$KELVADRA_STDOUT_FILE"
code=$?
echo "$code" > "$KELVADRA_EXIT_FILE"
exit "$code"
