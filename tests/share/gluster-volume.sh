# shellcheck shell=bash
# A GlusterFS volume with client mounts standing for machines, for the tests
# and benchmarks of master files shared over a network file system. Sourced by
# a bash script that runs as root inside a private mount namespace (see
# gluster_reexec_private); everything it starts is torn down by process id.
#
#   gluster_start [--mounts N] [--delay MS] WORK [VOLUME-OPTION VALUE]...
#       server, volume and mounts WORK/m1 .. WORK/mN (two unless told); with
#       --delay, each machine's link holds every packet MS milliseconds each way
#       (whole milliseconds: wirefilter drops a fraction, 0.25 gives no delay)
#   gluster_missing [--delay]                     why the machine cannot, or nothing
#   gluster_in_mount N COMMAND...                 COMMAND in the network of mount N
#   gluster_stop                                  ends every process it started
#
# Nothing here has a name outside the run: the network namespaces belong to
# holder processes (no /run/netns entries), the links are made inside them, and
# glusterd's state, sockets and logs live below WORK, bound over its usual
# folders in this mount namespace only.

gluster_holders=()  # pids whose network namespaces are the server's and the mounts'
gluster_mounts=()   # mount points
gluster_delayers=() # process groups of the switches and filters that delay links
gluster_server_address=10.211.0.1
gluster_volume=qvshare

# Why this machine cannot run the volume (with delayed links), or nothing when it can.
gluster_missing() {
    [[ $(id -u) -eq 0 ]] || { echo "needs root"; return; }
    [[ -c /dev/fuse ]] || { echo "no /dev/fuse"; return; }
    command -v glusterd >/dev/null || { echo "glusterfs-server is not installed"; return; }
    command -v glusterfs >/dev/null || { echo "glusterfs-client is not installed"; return; }
    unshare --net true 2>/dev/null || { echo "network namespaces are not available"; return; }
    unshare --mount true 2>/dev/null || { echo "mount namespaces are not available"; return; }
    [[ ${1:-} == --delay ]] || return 0
    command -v wirefilter >/dev/null || { echo "vde-wirefilter is not installed"; return; }
    command -v vde_switch >/dev/null || { echo "vde-switch is not installed"; return; }
    [[ -c /dev/net/tun ]] || { echo "no /dev/net/tun"; return; }
}

# Runs the calling script again in a mount namespace of its own, so that the
# mounts, the folders bound for glusterd and every process started below it
# (the namespace of processes ends with the script) vanish whatever happens.
gluster_reexec_private() {
    if [[ -z ${QV_GLUSTER_PRIVATE:-} ]]; then
        QV_GLUSTER_PRIVATE=1 exec unshare --mount --pid --fork --mount-proc --propagation private \
            "$BASH" "$0" "$@"
    fi
}

# A process that holds a new network namespace (and a host name of its own,
# for the machine it stands for), with its loopback up.
gluster_new_namespace() {
    unshare --net --uts sh -c "hostname $1 && exec sleep infinity" </dev/null >/dev/null 2>&1 &
    local pid=$!
    local tries=0
    until [[ $(readlink /proc/$pid/ns/net) != "$(readlink /proc/self/ns/net)" &&
        $(nsenter -t "$pid" -u hostname 2>/dev/null) == "$1" ]]; do
        ((++tries < 100)) || return 1
        sleep 0.01
    done
    nsenter -t "$pid" -n ip link set lo up
    gluster_holders+=("$pid")
}

gluster_in_server() { nsenter -t "${gluster_holders[0]}" -n -u "$@"; }
gluster_in_mount() { local n=$1; shift; nsenter -t "${gluster_holders[$n]}" -n -u "$@"; }
gluster_cli() { gluster_in_server gluster --mode=script "$@"; }

# Waits up to SECONDS for COMMAND to succeed.
gluster_wait_for() {
    local seconds=$1; shift
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || return 1
        sleep 0.2
    done
}

# Machine N's link to the server's bridge: a veth pair, its far end in the
# machine's namespace as eth0.
gluster_link_machine() {
    local n=$1 holder=${gluster_holders[$1]}
    gluster_in_server ip link add "v$n" type veth peer name eth0 netns "$holder"
    gluster_in_server ip link set "v$n" master br0 up
    gluster_in_mount "$n" ip addr add "10.211.0.$((10 + n))/24" dev eth0
    gluster_in_mount "$n" ip link set eth0 up
}

# Puts machine N's link through a hub and a filter that holds each packet MS
# milliseconds, both ways (the kernel may have no netem): v$n and tap a$n on a
# bridge of their own, the hub on a$n, the filter between the hub and tap b$n
# on the server's bridge. Each runs in a session of its own, stopped by its id.
gluster_delay_link() {
    local n=$1 ms=$2
    local sock=$gluster_work/vde/$n log=$gluster_work/log/delay$n.log
    mkdir -p "$gluster_work/vde"
    gluster_in_server ip link add "d$n" type bridge
    gluster_in_server ip tuntap add "a$n" mode tap
    gluster_in_server ip tuntap add "b$n" mode tap
    gluster_in_server ip link set "v$n" master "d$n"
    gluster_in_server ip link set "a$n" master "d$n" up
    gluster_in_server ip link set "b$n" master br0 up
    gluster_in_server ip link set "d$n" up
    gluster_in_server setsid vde_switch --hub --tap "a$n" --sock "$sock" \
        --daemon --pidfile "$sock.pid" </dev/null >"$log" 2>&1
    gluster_wait_for 10 test -s "$sock.pid" || { echo "vde_switch did not start" >&2; return 1; }
    gluster_delayers+=("$(cat "$sock.pid")")
    # The filter reads commands from its input and ends with it: a pipe that
    # stays open. The shell that leads the filter's session tells its id.
    gluster_in_server setsid sh -c "echo \$\$ >'$sock.filter.pid' &&
        sleep infinity | exec wirefilter -v '$sock:tap://b$n' -d '$ms'" </dev/null >>"$log" 2>&1 &
    gluster_wait_for 10 test -s "$sock.filter.pid" || { echo "wirefilter did not start" >&2; return 1; }
    gluster_delayers+=("$(cat "$sock.filter.pid")")
}

gluster_start() {
    local mounts=2 delay=""
    while [[ ${1:-} == --* ]]; do
        case $1 in
            --mounts) mounts=$2 ;;
            --delay) delay=$2 ;;
            *) echo "gluster_start: unknown option $1" >&2; return 1 ;;
        esac
        shift 2
    done
    local work=$1; shift
    gluster_work=$work
    mkdir -p "$work"/{lib,run,log,brick}
    # glusterd and its bricks keep their state, sockets and logs in these
    # folders; here they are the run's own.
    mount --bind "$work/lib" /var/lib/glusterd
    mount --bind "$work/log" /var/log/glusterfs
    mount -t tmpfs -o mode=0755 qv-gluster-run /run

    gluster_new_namespace qv-server
    gluster_in_server ip link add br0 type bridge
    gluster_in_server ip addr add "$gluster_server_address/24" dev br0
    gluster_in_server ip link set br0 up
    local n
    for ((n = 1; n <= mounts; n++)); do
        gluster_new_namespace "qv-machine-$n"
        gluster_link_machine "$n"
        [[ -z $delay ]] || gluster_delay_link "$n" "$delay" || return 1
    done
    if [[ -n $delay ]]; then
        gluster_wait_for 10 gluster_in_mount 1 ping -c 1 -W 1 "$gluster_server_address" ||
            { echo "the delayed links carry nothing" >&2; return 1; }
    fi

    gluster_in_server glusterd -N -p /run/glusterd.pid </dev/null >/dev/null 2>&1 &
    gluster_wait_for 30 gluster_cli volume list || { echo "glusterd did not start" >&2; return 1; }
    gluster_cli volume create "$gluster_volume" "$gluster_server_address:$work/brick" force >/dev/null
    while (($# >= 2)); do
        gluster_cli volume set "$gluster_volume" "$1" "$2" >/dev/null
        shift 2
    done
    gluster_cli volume start "$gluster_volume" >/dev/null
    for ((n = 1; n <= mounts; n++)); do
        mkdir -p "$work/m$n"
        gluster_in_mount "$n" glusterfs -N --volfile-server="$gluster_server_address" \
            --volfile-id="$gluster_volume" --log-file="$work/log/mount$n.log" "$work/m$n" </dev/null >/dev/null 2>&1 &
        gluster_mounts+=("$work/m$n")
    done
    for ((n = 1; n <= mounts; n++)); do
        gluster_wait_for 30 mountpoint -q "$work/m$n" || { echo "mount $n failed" >&2; return 1; }
    done
}

# The client process of mount N, and the brick's server process.
gluster_process_named() {
    local pid
    for pid in $(gluster_processes_in "$1"); do
        [[ $(cat "/proc/$pid/comm" 2>/dev/null) != "$2" ]] || echo "$pid"
    done
}
gluster_client_pid() { gluster_process_named "${gluster_holders[$1]}" glusterfs; }
gluster_brick_pid() { gluster_process_named "${gluster_holders[0]}" glusterfsd; }

# The pids of every process in the network namespace held by pid.
gluster_processes_in() {
    local namespace proc
    namespace=$(readlink "/proc/$1/ns/net") || return 0
    for proc in /proc/[0-9]*; do
        [[ $(readlink "$proc/ns/net" 2>/dev/null) == "$namespace" ]] && echo "${proc#/proc/}"
    done
}

gluster_stop() {
    local mount holder pid
    for pid in "${gluster_delayers[@]}"; do
        kill -9 -- "-$pid" 2>/dev/null || true
    done
    gluster_delayers=()
    for mount in "${gluster_mounts[@]}"; do
        umount -l "$mount" 2>/dev/null || true
    done
    gluster_mounts=()
    # Mount clients, bricks, glusterd and its helpers: every process in the
    # run's namespaces, the holders last.
    for holder in "${gluster_holders[@]}"; do
        for pid in $(gluster_processes_in "$holder"); do
            [[ $pid == "$holder" ]] || kill -9 "$pid" 2>/dev/null || true
        done
    done
    for holder in "${gluster_holders[@]}"; do
        kill -9 "$holder" 2>/dev/null || true
        wait "$holder" 2>/dev/null || true
    done
    gluster_holders=()
}
