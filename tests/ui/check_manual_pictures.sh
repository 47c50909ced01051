#!/usr/bin/env bash
# Makes the pictures of the user manual into a folder of the build (under a
# virtual X server, against pramix-sim in network namespaces of their own)
# and checks that each was made and shows what the manual says it shows: in
# each language the update really wrote the image into the simulated device,
# the progress picture was taken while the transfer ran, and the banner said
# the outcome that the update recorded. Exits 77 (skipped) where no network
# namespace can be made (not root).
# Usage: check_manual_pictures.sh SCREENSHOT_SCRIPT EXECUTABLE PRAMIX_FW FOLDER
set -euo pipefail
script=$1 exe=$2 fw=$3 folder=$4
if ! unshare --net true 2>/dev/null; then
  echo "no network namespace can be made here (run as root)" >&2
  exit 77
fi
rm -rf "$folder"
mkdir -p "$folder"
evidence=$folder/evidence
SCREENSHOT_KEEP=$evidence "$script" --manual "$exe" "$folder"
status=0
fail() {
  echo "$*" >&2
  status=1
}
pictures=(manual-connected manual-update-progress manual-update-result manual-history
  manual-german manual-german-update-progress manual-german-update-result)
for name in "${pictures[@]}"; do
  [ -s "$folder/$name.png" ] || fail "missing or empty: $folder/$name.png"
done
# Each picture shows another state of the window (the keys reached it).
for ((i = 0; i < ${#pictures[@]}; i++)); do
  for ((j = i + 1; j < ${#pictures[@]}; j++)); do
    if cmp -s "$folder/${pictures[i]}.png" "$folder/${pictures[j]}.png"; then
      fail "${pictures[i]} and ${pictures[j]} show the same"
    fi
  done
done

image=$(ls "$evidence"/PLV2_*.bin)
version=$(basename "$image" .bin)
version=${version#PLV2_}
# The same checks for the update of each window.
for run in english german; do
  files=$evidence/$run
  # What the device received: the image, programmed, and a restart.
  cmp -s "$image" "$files/flash.bin" || fail "$run: the simulated device does not hold the image"
  grep -qx RESTART "$files/journal.txt" || fail "$run: the simulated device did not restart"

  # The progress picture: taken after the quarter of the transfer the script
  # waits for and before the transfer's end, by the main log's line count
  # when the picture was done.
  log=$(ls "$files"/Debug/Pramix_FirmwareUpload_*.txt)
  shot=$(awk '$1 == "update-progress" { print $2 }' "$files/shots.txt")
  quarter=$(grep -anE 'BlockTransferContinue len=1440 total=131040[[:space:]]*$' "$log" | cut -d: -f1)
  finished=$(grep -an 'AddMessage Transmitting user code finished' "$log" | cut -d: -f1)
  if [ -z "$shot" ] || [ -z "$quarter" ] || [ -z "$finished" ] ||
    [ "$shot" -lt "$quarter" ] || [ "$shot" -ge "$finished" ]; then
    fail "$run: the progress picture was not taken mid-transfer (picture at log line" \
      "${shot:-?}, quarter ${quarter:-?}, end ${finished:-?})"
  fi

  # The banner: the words of the outcome that the window recorded in its
  # history, for a successful, verified update of the image's version (the
  # log keeps them in English).
  banner=$(grep -a 'TMainForm.ShowOutcome ' "$log" | sed 's/.*TMainForm.ShowOutcome //; s/\r$//')
  PRAMIX_HISTORY_DB=$files/history.sqlite "$fw" --json history >"$files/history.json"
  python3 - "$files/history.json" "$image" "$version" "$banner" <<'EOF' || fail "$run: the outcome"
import hashlib, json, sys
answer, image, version, banner = sys.argv[1:]
row = json.loads(open(answer).readline())
failures = []
def expect(what, got, wanted):
    if got != wanted:
        failures.append(f"{what}: {got!r}, expected {wanted!r}")
expect("operation", row["operation"], "update")
expect("front end", row["front_end"], "window")
expect("result", row["operation_result"], 0)
expect("file", row["file_sha256"], hashlib.sha256(open(image, "rb").read()).hexdigest())
expect("verified", row["verification"] in ("read back", "version"), True)
expect("changed", row["changed"], True)
expect("firmware after", version in row["firmware_after"], True)
expect("banner", banner, f"Firmware {version} written and verified. "
       f"The device restarted and runs {row['firmware_after']}.")
for failure in failures:
    print(failure, file=sys.stderr)
sys.exit(1 if failures else 0)
EOF
done
exit $status
