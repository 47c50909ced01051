#!/usr/bin/env bash
# Makes the pictures of the user manual into a folder of the build (under a
# virtual X server, against pramix-sim) and checks that each was made and is
# not empty. Usage: check_manual_pictures.sh SCREENSHOT_SCRIPT EXECUTABLE FOLDER
set -euo pipefail
script=$1 exe=$2 folder=$3
rm -rf "$folder"
mkdir -p "$folder"
"$script" --manual "$exe" "$folder"
status=0
for name in manual-connected manual-history manual-german; do
  if [ ! -s "$folder/$name.png" ]; then
    echo "missing or empty: $folder/$name.png" >&2
    status=1
  fi
done
# The history picture shows a dialog over the window: it differs from the
# window alone, else the keys did not reach the window.
if cmp -s "$folder/manual-connected.png" "$folder/manual-history.png"; then
  echo "the history dialog was not opened" >&2
  status=1
fi
exit $status
