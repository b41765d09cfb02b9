#!/usr/bin/env bash
# Runs crash_writer full-disk with its data directory on a small tmpfs of its own (FULL_DISK_KIB,
# default 128), so that the draft and retry-queue writes run out of space.
# Usage: full_disk.sh <crash_writer>
# The tmpfs is mounted in a new user and mount namespace (unshare -rm), or directly when run as
# root; exits 77 (skipped) when neither is possible.
set -u

WRITER=$1
KIB=${FULL_DISK_KIB:-128}
WORK=$(mktemp -d)
MOUNTED=""
cleanup() {
    if [ -n "$MOUNTED" ]; then
        umount "$WORK/data" 2>/dev/null
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT
mkdir "$WORK/data"

# The same steps inside and outside a namespace: mount, run the writer on the mount.
RUN='mount -t tmpfs -o size="$1"k,mode=0700 tmpfs "$2" || exit 90
LOCALAPPDATA=$2 exec "$3" full-disk'

if command -v unshare >/dev/null 2>&1 && unshare -rm true 2>/dev/null; then
    unshare -rm bash -c "$RUN" full_disk "$KIB" "$WORK/data" "$WRITER"
    rc=$?
elif [ "$(id -u)" -eq 0 ]; then
    MOUNTED=yes
    bash -c "$RUN" full_disk "$KIB" "$WORK/data" "$WRITER"
    rc=$?
else
    echo "SKIP: no small file system: unshare -rm is not allowed here and this is not root"
    exit 77
fi
if [ "$rc" -eq 90 ]; then
    echo "SKIP: mounting a tmpfs failed"
    exit 77
fi
exit "$rc"
