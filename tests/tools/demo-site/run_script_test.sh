#!/usr/bin/env bash
# scripts/run, headless, with the end-to-end driver as the reader: the script must serve the demo
# site, make sk.mdb point at it, start the reader on its data directory, hand back the reader's
# exit code, and stop the demo site when the reader has gone.
# Usage: run_script_test.sh SOURCE_DIR BUILD_DIR DRIVER
set -euo pipefail
source_dir=$1
build_dir=$2
driver=$3
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

status=0
output=$(VELTRANE_SKIP_SETUP=1 VELTRANE_BUILD_DIR="$build_dir" VELTRANE_READER="$driver" \
    VELTRANE_DEMO_DATA_DIR="$data" QT_QPA_PLATFORM=offscreen "$source_dir/scripts/run" 2>&1) ||
    status=$?
echo "$output"
if [ $status -ne 0 ]; then
    echo "FAILED: scripts/run ended with $status"
    exit 1
fi

base=$(sed -n 's#^Demo site: \(http://127.0.0.1:[0-9]*\)/$#\1#p' <<<"$output")
if [ -z "$base" ]; then
    echo "FAILED: scripts/run did not say where the demo site was"
    exit 1
fi
if curl -s -o /dev/null --max-time 5 "$base/"; then
    echo "FAILED: the demo site at $base still answers after the reader closed"
    exit 1
fi
for file in sk.mdb db1.mdb; do
    if [ ! -s "$data/$file" ]; then
        echo "FAILED: $file is missing from the data directory"
        exit 1
    fi
done
echo "PASSED"
