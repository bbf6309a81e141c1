# Sourced by the speed comparisons of bench/: the CPU time of one run of a
# command and the median of a column of figures. Needs $work, a scratch folder.

# CPU seconds (user + system) of one run of a command, its output discarded.
cpu_seconds() {
    /usr/bin/time -f "%U %S" -o "$work/time" "$@" > /dev/null 2>&1
    awk '{ printf "%.3f\n", $1 + $2 }' "$work/time"
}

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
