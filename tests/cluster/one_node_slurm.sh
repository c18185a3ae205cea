# A one-node Slurm cluster for a test, every file of it in a scratch folder:
# sourced, then
#   slurm_start DIR    starts munged, slurmctld and slurmd, and waits for the node
#   slurm_stop         cancels every job and stops them (trap it on EXIT first)
# It needs root (the daemons' own user) and a network namespace of its own
# (the daemons listen on 127.0.0.1, on ports of this namespace). No cgroups:
# processes are tracked through /proc and tasks are not bound.

# slurmd and slurmctld resolve the node's address with AI_ADDRCONFIG, which
# finds no IPv4 at all where 127.0.0.1 is the only address; a second
# loopback address gives them one.
slurm_loopback() {
  ip link set lo up &&
    { ip -4 addr show dev lo | grep -q 127.0.0.2 || ip addr add 127.0.0.2/8 dev lo; }
}

slurm_start() {
  SLURM_SCRATCH=$1
  local s=$1
  [ "$(id -u)" -eq 0 ] || { echo "the one-node cluster runs its daemons as root" >&2; return 1; }
  mkdir -p "$s/key" "$s/munge" "$s/state" "$s/spool" "$s/log" "$s/run" || return 1
  chmod 700 "$s/key"
  mungekey --create --keyfile="$s/key/munge.key" || return 1
  slurm_loopback || { echo "cannot set up the loopback for Slurm" >&2; return 1; }
  # --force: munged wants its socket open to every user, and the scratch
  # folder is root's alone, which is all a cluster whose jobs run as root needs.
  munged --force --socket="$s/munge/socket" --key-file="$s/key/munge.key" \
    --pid-file="$s/run/munged.pid" --log-file="$s/log/munged.log" \
    --seed-file="$s/key/munged.seed" || { cat "$s/log/munged.log" >&2; return 1; }
  cat >"$s/slurm.conf" <<CONF
ClusterName=scratch
SlurmctldHost=localhost(127.0.0.1)
SlurmUser=root
SlurmdUser=root
SlurmctldPort=16817
SlurmdPort=16818
AuthType=auth/munge
AuthInfo=socket=$s/munge/socket
CredType=cred/munge
StateSaveLocation=$s/state
SlurmdSpoolDir=$s/spool
SlurmctldPidFile=$s/run/slurmctld.pid
SlurmdPidFile=$s/run/slurmd.pid
SlurmctldLogFile=$s/log/slurmctld.log
SlurmdLogFile=$s/log/slurmd.log
PlugStackConfig=$s/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
SwitchType=switch/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MailProg=/bin/true
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=scratch Nodes=localhost Default=YES MaxTime=INFINITE State=UP
CONF
  : >"$s/plugstack.conf"
  export SLURM_CONF=$s/slurm.conf
  slurmctld || { cat "$s/log/slurmctld.log" >&2; return 1; }
  slurmd -N localhost || { cat "$s/log/slurmd.log" >&2; return 1; }
  local tries
  for tries in $(seq 100); do
    sinfo -h -N -o %t 2>/dev/null | grep -qx idle && return 0
    sleep 0.2
  done
  echo "the Slurm node never came up; its logs:" >&2
  tail -n 20 "$s/log/slurmctld.log" "$s/log/slurmd.log" >&2
  return 1
}

# Every job cancelled, then the daemons stopped, each waited for (and
# killed if it will not stop).
slurm_stop() {
  local s=${SLURM_SCRATCH-}
  [ -n "$s" ] || return 0
  SLURM_SCRATCH=""
  scancel --quiet --full --user=root 2>/dev/null
  local pidfile pid tries
  for pidfile in "$s/run/slurmd.pid" "$s/run/slurmctld.pid" "$s/run/munged.pid"; do
    pid=$(cat "$pidfile" 2>/dev/null) || continue
    kill "$pid" 2>/dev/null || continue
    for tries in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  done
  return 0
}
