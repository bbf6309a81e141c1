#!/usr/bin/env bash
# Two machines working through one master file on a GlusterFS volume: every
# source is encoded exactly once, each clip equals a local encode, and the
# master file is gone at the end; then one side is killed mid-run, the other
# finishes, the file stays valid, and a reset and a rerun complete the rest.
#   gluster-batch-test.sh BIN-DIR default|tuned [SOURCES] [DELAY-MS]
# With DELAY-MS each machine's link holds every packet that long each way.
# Exits 77 (skipped) with the reason where the machine cannot run a volume.
set -euo pipefail
[[ -z ${QV_TRACE:-} ]] || set -x
here=$(dirname "$(realpath "$0")")
# shellcheck source=SCRIPTDIR/gluster-volume.sh
source "$here/gluster-volume.sh"
# shellcheck source=SCRIPTDIR/share-checks.sh
source "$here/share-checks.sh"
bin=$(realpath "${1:?usage: gluster-batch-test.sh BIN-DIR default|tuned [SOURCES] [DELAY-MS]}")
options=${2:-default}
sources=${3:-200}
delay=()
[[ -z ${4:-} ]] || delay=(--delay "$4")

missing=$(gluster_missing ${4:+--delay})
if [[ -n $missing ]]; then
    echo "skipped: $missing"
    exit 77
fi
command -v inotifywait >/dev/null || { echo "skipped: inotify-tools is not installed"; exit 77; }
gluster_reexec_private "$@"

work=$(mktemp -d /tmp/qv-gluster-test.XXXXXX)
cleanup() {
    [[ -z $share_watcher ]] || kill "$share_watcher" 2>/dev/null || true
    gluster_stop
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    local log
    for log in "$work"/machine*.log; do
        [[ -s $log ]] && { echo "--- $(basename "$log"), last lines:"; tail -5 "$log"; } >&2
    done
    # The clients' own account of a mount that stopped answering.
    for log in "$work"/log/mount*.log; do
        [[ -s $log ]] && { echo "--- $(basename "$log"), errors:"; grep -E '\] [EC] \[' "$log" | tail -8; } >&2
    done
    exit 1
}

share_make_sources "$work/local" 8000

case $options in
    default) gluster_start "${delay[@]}" "$work" ;;
    tuned)
        read -ra tuning <<<"$(grep -v '^#' "$here/gluster-options" | tr '\n' ' ')"
        gluster_start "${delay[@]}" "$work" "${tuning[@]}"
        ;;
    *) fail "unknown volume options $options" ;;
esac
m1=$work/m1
m2=$work/m2

# qv on the machine of mount N; what it says goes to that machine's log.
qv_on() {
    local n=$1; shift
    gluster_in_mount "$n" "$bin/qv" --quiet "$@" 2>>"$work/machine$n.log"
}

queue_sources() {
    rm -f "$m1"/src/*.QV
    qv_on 1 master add "$m1/job.mas" "$m1"/src/*.pcm || fail "qv master add failed"
}

check_clips() {
    share_check_clips "$1" "$work/brick/src"
    [[ ! -e $work/brick/job.mas ]] || fail "$1: the master file is still there"
    if ls "$work"/brick/src/*.part >/dev/null 2>&1; then fail "$1: temporary clips left"; fi
}

mkdir "$m1/src"
cp "$work"/local/*.pcm "$m1/src/"

echo "two machines, $options volume options${4:+, links delayed $4 ms each way}"
queue_sources
share_watch_creates "$work/brick/src"
qv_on 1 batch --jobs 4 "$m1/job.mas" & first=$!
qv_on 2 batch --jobs 4 "$m2/job.mas" & second=$!
wait "$first" || fail "qv batch on mount 1 failed"
wait "$second" || fail "qv batch on mount 2 failed"
share_stop_watching
share_check_encoded_once "two machines"
check_clips "two machines"

echo "one machine killed mid-run"
# A small queue can be finished before the kill lands (the file is gone once
# the survivor is done): then the kill missed the run, which is tried again on
# a new queue.
for attempt in 1 2 3; do
    queue_sources
    # The killed side leads a process group of its own: its batch and its workers.
    setsid nsenter -t "${gluster_holders[1]}" -n -u "$bin/qv" --quiet batch --jobs 4 "$m1/job.mas" \
        2>>"$work/machine1.log" &
    victim=$!
    qv_on 2 batch --jobs 4 "$m2/job.mas" & survivor=$!
    deadline=$((SECONDS + 120))
    until (($(find "$m1/src" -name '*.QV' | wc -l) >= sources / 10)); do
        ((SECONDS < deadline)) || fail "no clips appeared within two minutes"
        sleep 0.05
    done
    {
        kill -9 -- "-$victim"
        wait "$victim"
    } 2>/dev/null || true
    wait "$survivor" || fail "qv batch on mount 2 failed after the other side was killed"
    [[ ! -e $work/brick/job.mas ]] || break
    check_clips "a run the kill came too late for (attempt $attempt)"
    ((attempt < 3)) || fail "the kill came after the end of the run three times"
done
# What the killed workers were writing stays until their own machine runs again.
for part in "$work"/brick/src/*.part; do
    [[ ! -e $part || $part == *.qv-machine-1.*.part ]] || fail "a live worker's file is left: $part"
done
qv_on 2 master list --all "$m2/job.mas" >"$work/after-kill" || fail "the master file is not valid after the kill"
! grep -q $'\tpending\t' "$work/after-kill" || fail "pending records are left after the other side finished"
grep -q $'\tclaimed\t' "$work/after-kill" || fail "the killed side held no records"
# After the kill the brick may leave mount 1 unanswered until the client's
# ping timeout drops the connection; the client then connects again.
for try in 1 2 3 4 5 6 7 8; do
    qv_on 1 master reset "$m1/job.mas" && break
    ((try < 8)) || fail "qv master reset failed"
    sleep 5
done
qv_on 1 batch --jobs 4 "$m1/job.mas" || fail "the rerun failed"
check_clips "after a kill, reset and rerun"
echo "ok"
