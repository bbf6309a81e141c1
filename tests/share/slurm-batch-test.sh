#!/usr/bin/env bash
# A master file on a GlusterFS volume worked through by a Slurm array job on
# three nodes (scripts/qv-batch-array): every source encoded once, each clip
# equal to a local encode, the master file gone and every task COMPLETED in
# sacct; then one task's qv is killed mid-run: that task ends FAILED, the
# others COMPLETED, and a reset and the same sbatch finish the queue.
#   slurm-batch-test.sh BIN-DIR [SOURCES]
# Exits 77 (skipped) with the reason where the machine cannot run it.
set -euo pipefail
[[ -z ${QV_TRACE:-} ]] || set -x
here=$(dirname "$(realpath "$0")")
# shellcheck source=SCRIPTDIR/slurm-cluster.sh
source "$here/slurm-cluster.sh"
# shellcheck source=SCRIPTDIR/share-checks.sh
source "$here/share-checks.sh"
bin=$(realpath "${1:?usage: slurm-batch-test.sh BIN-DIR [SOURCES]}")
sources=${2:-600}
nodes=3
job_script=$(realpath "$here/../../scripts/qv-batch-array")

missing=$(gluster_missing "")
[[ -n $missing ]] || missing=$(slurm_missing)
command -v inotifywait >/dev/null || missing=${missing:-inotify-tools is not installed}
if [[ -n $missing ]]; then
    echo "skipped: $missing"
    exit 77
fi
gluster_reexec_private "$@"

work=$(mktemp -d /tmp/qv-slurm-test.XXXXXX)
cleanup() {
    [[ -z $share_watcher ]] || kill "$share_watcher" 2>/dev/null || true
    slurm_stop
    gluster_stop
    [[ -n ${QV_KEEP:-} ]] || rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    local log
    for log in "$work"/slurm/out/*.out "$work"/slurm/log/slurmctld.log; do
        [[ -s $log ]] && { echo "--- $(basename "$log"), last lines:"; tail -5 "$log"; } >&2
    done
    exit 1
}

share_make_sources "$work/local" 16000

gluster_start --mounts "$nodes" "$work" || fail "the volume did not start"
archive=$work/archive
slurm_start "$work" "$nodes" "$archive" 4 || fail "the cluster did not start"
mkdir "$work/m1/src"
cp "$work"/local/*.pcm "$work/m1/src/"
brick=$work/brick
export PATH=$bin:$PATH

queue_sources() {
    find "$work/m1/src" -name '*.QV' -delete
    # The archive's path is the nodes' own: the names are listed on a node.
    # shellcheck disable=SC2016 # expanded by the node's shell
    slurm_on_node 1 bash -c 'exec qv --quiet master add "$1/job.mas" "$1"/src/*.pcm' qv "$archive" ||
        fail "qv master add failed"
}

# Submits the array job and prints its id.
submit() {
    slurm_in_server sbatch --parsable --array=1-$nodes --output="$work/slurm/out/%A_%a.out" \
        --chdir="$work" "$job_script" "$archive/job.mas" | cut -d';' -f1
}

# The array's tasks and their states, "TASK STATE" a line, once all have ended.
final_states() {
    local job=$1 deadline=$((SECONDS + 120)) states
    while ((SECONDS < deadline)); do
        states=$(slurm_in_server sacct -X -n -P -j "$job" -o JobID,State 2>/dev/null | tr '|' ' ')
        if [[ $(grep -cE ' (COMPLETED|FAILED|CANCELLED.*|TIMEOUT|NODE_FAIL|OUT_OF_MEMORY)$' <<<"$states") -eq $nodes ]]; then
            echo "$states"
            return 0
        fi
        sleep 0.5
    done
    fail "job $job: its tasks did not all end within two minutes: $states"
}

check_clips() {
    share_check_clips "$1" "$brick/src"
    [[ ! -e $brick/job.mas ]] || fail "$1: the master file is still there"
}

echo "an array of $nodes tasks on $nodes nodes"
queue_sources
share_watch_creates "$brick/src"
job=$(submit) || fail "sbatch failed"
states=$(final_states "$job")
share_stop_watching
[[ $(grep -c ' COMPLETED$' <<<"$states") -eq $nodes ]] || fail "not every task COMPLETED: $states"
share_check_encoded_once "the array"
check_clips "the array"

# The qv that the batch step of node N's task runs, or nothing.
task_qv_on() {
    local pid parent
    for pid in $(gluster_processes_in "${gluster_holders[$1]}"); do
        [[ $(cat "/proc/$pid/comm" 2>/dev/null) == qv ]] || continue
        parent=$(awk '{ print $4 }' "/proc/$pid/stat" 2>/dev/null) || continue
        [[ $(cat "/proc/$parent/comm" 2>/dev/null) != slurmstepd ]] || { echo "$pid"; return; }
    done
}

echo "one task's qv and its workers killed mid-run"
queue_sources
share_watch_creates "$brick/src"
job=$(submit) || fail "sbatch failed"
# The victim is the task whose worker starts the first clip, killed with its
# workers, so that the records they claimed stay claimed (stopped in an orderly
# way, by Slurm's SIGTERM, workers hand their records back).
deadline=$((SECONDS + 60))
until first=$(grep -m1 -o '\.qv-machine-[0-9]*\.' "$work/created"); do
    ((SECONDS < deadline)) || fail "no task started a clip within a minute"
    sleep 0.002
done
victim_node=${first//[^0-9]/}
victim=$(task_qv_on "$victim_node")
[[ -n $victim ]] || fail "node $victim_node wrote a clip, but its task's qv is not there"
mapfile -t workers < <(pgrep -P "$victim" -x qv)
kill -9 "${workers[@]}" "$victim"
states=$(final_states "$job")
share_stop_watching
killed_task=$(slurm_in_server sacct -X -n -P -j "$job" -o JobID,NodeList |
    awk -F'|' -v node="qv-machine-$victim_node" '$2 == node { print $1 }')
grep -q "^$killed_task FAILED$" <<<"$states" || fail "the killed task did not end FAILED: $states"
[[ $(grep -c ' COMPLETED$' <<<"$states") -eq $((nodes - 1)) ]] ||
    fail "the other tasks did not all COMPLETE: $states"
[[ -e $brick/job.mas ]] || fail "the master file is gone: the killed task held no records"
slurm_on_node 2 qv master list --all "$archive/job.mas" >"$work/after-kill" ||
    fail "the master file is not valid after the kill"
! grep -q $'\tpending\t' "$work/after-kill" || fail "pending records are left after the other tasks ended"
grep -q $'\tclaimed\t' "$work/after-kill" || fail "the killed task held no records"
# What a team does once no task runs: the records the killed task held are
# pending again, and the same array finishes them.
slurm_on_node 2 qv --quiet master reset "$archive/job.mas" || fail "qv master reset failed"
job=$(submit) || fail "sbatch failed"
states=$(final_states "$job")
[[ $(grep -c ' COMPLETED$' <<<"$states") -eq $nodes ]] || fail "the resubmitted array did not COMPLETE: $states"
check_clips "after a kill, a reset and the array again"
echo "ok"
