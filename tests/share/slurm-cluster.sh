# shellcheck shell=bash
# A Slurm cluster on the machines of gluster-volume.sh: slurmctld, slurmdbd and
# the MariaDB server that keeps its accounts in the server's namespace, one
# slurmd in each machine's namespace (named after it), MUNGE for their
# credentials. Each node runs in a mount namespace of its own in which its
# mount of the volume is also at ARCHIVE, so that every node sees the archive
# at one place, as a cluster's machines do. Every file (slurm.conf, state,
# logs, the database, the MUNGE key and socket) is below WORK/slurm. Sourced
# after gluster-volume.sh, inside its private namespaces.
#
#   slurm_missing               why the machine cannot run it, or nothing
#   slurm_start WORK NODES ARCHIVE CPUS   after gluster_start --mounts NODES
#   slurm_on_node N COMMAND...  COMMAND on node N (its network, name and mounts)
#   slurm_stop                  ends the daemons, by process id
# Clients (sbatch, sacct, ...) find the cluster through SLURM_CONF, which
# slurm_start exports.

# shellcheck source=SCRIPTDIR/gluster-volume.sh
source "$(dirname "${BASH_SOURCE[0]}")/gluster-volume.sh"

slurm_daemons=() # pids of munged, mariadbd, slurmdbd, slurmctld
slurm_nodes=()   # pid of node N's slurmd at N - 1
slurm_cluster=qvtest

slurm_missing() {
    local command
    for command in slurmctld slurmd slurmdbd sbatch sacct sacctmgr munged mungekey \
        mariadbd mariadb-install-db mariadb; do
        command -v "$command" >/dev/null || { echo "$command is not installed"; return; }
    done
}

slurm_in_server() { nsenter -t "${gluster_holders[0]}" -n -u "$@"; }
slurm_on_node() { local n=$1; shift; nsenter -t "${slurm_nodes[$n - 1]}" -m -n -u "$@"; }

# The MUNGE daemon: its key readable by root alone, its socket by everyone (a
# path, which every namespace reaches), as munged requires of every folder
# above it.
slurm_start_munge() {
    local dir=$1
    mkdir -p "$dir/munge" "$dir/munge-socket"
    chmod 0700 "$dir/munge"
    chmod 0755 "$(dirname "$dir")" "$dir" "$dir/munge-socket"
    mungekey --create --keyfile="$dir/munge/munge.key" >/dev/null
    slurm_in_server munged --foreground --key-file="$dir/munge/munge.key" \
        --socket="$dir/munge-socket/socket" --pid-file="$dir/munge/munged.pid" \
        --seed-file="$dir/munge/seed" --log-file="$dir/log/munged.log" </dev/null >"$dir/log/munged.out" 2>&1 &
    slurm_daemons+=("$!")
    gluster_wait_for 10 test -S "$dir/munge-socket/socket" || { echo "munged did not start" >&2; return 1; }
}

# MariaDB for slurmdbd, listening on the server's loopback only, with a user
# of its own whose password is made for the run.
slurm_start_database() {
    local dir=$1
    mariadb-install-db --no-defaults --datadir="$dir/db" --user=root --skip-test-db \
        --auth-root-authentication-method=socket >"$dir/log/mariadb-install.log" 2>&1 ||
        { echo "mariadb-install-db failed" >&2; return 1; }
    slurm_in_server mariadbd --no-defaults --datadir="$dir/db" --socket="$dir/db.socket" \
        --pid-file="$dir/db.pid" --bind-address=127.0.0.1 --port=3306 --user=root \
        --log-error="$dir/log/mariadb.log" --innodb-buffer-pool-size=32M </dev/null >/dev/null 2>&1 &
    slurm_daemons+=("$!")
    gluster_wait_for 30 mariadb --no-defaults --socket="$dir/db.socket" -e 'select 1' ||
        { echo "mariadbd did not start" >&2; return 1; }
    slurm_database_password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
    mariadb --no-defaults --socket="$dir/db.socket" -e "
        CREATE USER 'slurm'@'127.0.0.1' IDENTIFIED BY '$slurm_database_password';
        GRANT ALL ON slurm_acct_db.* TO 'slurm'@'127.0.0.1';"
}

# Names for the daemons that look their peers up, in this mount namespace only.
slurm_name_hosts() {
    local dir=$1 nodes=$2 n
    {
        echo "127.0.0.1 localhost"
        echo "$gluster_server_address qv-server"
        for ((n = 1; n <= nodes; n++)); do echo "10.211.0.$((10 + n)) qv-machine-$n"; done
    } >"$dir/hosts"
    mount --bind "$dir/hosts" /etc/hosts
}

slurm_write_config() {
    local dir=$1 nodes=$2 cpus=$3
    cat >"$dir/slurm.conf" <<EOF
ClusterName=$slurm_cluster
SlurmctldHost=qv-server($gluster_server_address)
SlurmUser=root
SlurmdUser=root
SlurmctldPort=6817
SlurmdPort=6818
AuthType=auth/munge
AuthInfo=socket=$dir/munge-socket/socket
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool/%n
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.%n.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.%n.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/builtin
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/slurmdbd
AccountingStorageHost=$gluster_server_address
AccountingStoragePort=6819
# What authenticates the connections to slurmdbd: here the same MUNGE socket.
AccountingStoragePass=$dir/munge-socket/socket
JobCompType=jobcomp/none
ReturnToService=2
# The nodes have the CPUs they are told, whatever the machine has.
SlurmdParameters=config_overrides
KillWait=2
MinJobAge=5
NodeName=qv-machine-[1-$nodes] NodeAddr=10.211.0.[11-$((10 + nodes))] CPUs=$cpus State=UNKNOWN
PartitionName=encode Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF
    cat >"$dir/slurmdbd.conf" <<EOF
AuthType=auth/munge
AuthInfo=socket=$dir/munge-socket/socket
DbdHost=qv-server
DbdAddr=$gluster_server_address
DbdPort=6819
SlurmUser=root
PidFile=$dir/slurmdbd.pid
LogFile=$dir/log/slurmdbd.log
StorageType=accounting_storage/mysql
StorageHost=127.0.0.1
StoragePort=3306
StorageUser=slurm
StoragePass=$slurm_database_password
StorageLoc=slurm_acct_db
EOF
    chmod 0600 "$dir/slurmdbd.conf"
}

slurm_start() {
    local work=$1 nodes=$2 archive=$3 cpus=$4
    local dir=$work/slurm n
    mkdir -p "$dir"/{log,state,spool,out} "$archive"
    slurm_name_hosts "$dir" "$nodes"
    slurm_start_munge "$dir" || return 1
    slurm_start_database "$dir" || return 1
    slurm_write_config "$dir" "$nodes" "$cpus"
    export SLURM_CONF=$dir/slurm.conf
    slurm_in_server slurmdbd -D </dev/null >"$dir/log/slurmdbd.out" 2>&1 &
    slurm_daemons+=("$!")
    gluster_wait_for 30 slurm_in_server sacctmgr -n list cluster ||
        { echo "slurmdbd did not start" >&2; return 1; }
    slurm_in_server sacctmgr -i add cluster "$slurm_cluster" >/dev/null
    slurm_in_server slurmctld -D -i </dev/null >"$dir/log/slurmctld.out" 2>&1 &
    slurm_daemons+=("$!")
    gluster_wait_for 30 slurm_in_server scontrol ping ||
        { echo "slurmctld did not start" >&2; return 1; }
    for ((n = 1; n <= nodes; n++)); do
        mkdir -p "$dir/spool/qv-machine-$n"
        nsenter -t "${gluster_holders[$n]}" -n -u unshare --mount --propagation private \
            sh -c "mount --bind '$gluster_work/m$n' '$archive' && exec slurmd -D -N qv-machine-$n" \
            </dev/null >"$dir/log/slurmd.$n.out" 2>&1 &
        slurm_nodes+=("$!")
    done
    gluster_wait_for 60 slurm_nodes_idle "$nodes" || { echo "the nodes did not come up" >&2; return 1; }
}

slurm_nodes_idle() {
    [[ $(slurm_in_server sinfo -h -N -t idle -o %N | sort -u | wc -l) -eq $1 ]]
}

slurm_stop() {
    local pid
    for pid in "${slurm_nodes[@]}" "${slurm_daemons[@]}"; do
        kill -9 "$pid" 2>/dev/null || true
    done
    for pid in "${slurm_nodes[@]}" "${slurm_daemons[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    slurm_nodes=()
    slurm_daemons=()
}
