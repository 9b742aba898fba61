#!/bin/sh
# Started by WebKitWebDriver in place of the program: runs it and keeps its
# exit code in the file the harness named, as the driver does not report it.
"$KELVADRA_BIN" "$@"
code=$?
echo "$code" > "$KELVADRA_EXIT_FILE"
exit "$code"
