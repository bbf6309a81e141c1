# shellcheck shell=bash disable=SC2154 # work, sources and bin are the test's own
# What the tests of master files on the volume share: speech sources with their
# local clips, a watch over what the brick sees created, and the checks on the
# clips. Sourced by a test that sets work (its folder), sources (how many),
# bin (the programs) and a function fail MESSAGE that ends it.
#
#   share_make_sources FOLDER BYTES   sources s1.pcm .. of BYTES, their clips beside
#   share_watch_creates FOLDER        records the names created in FOLDER
#   share_stop_watching
#   share_check_encoded_once WHAT     each source encoded exactly once meanwhile
#   share_check_clips WHAT FOLDER     each clip in FOLDER equals the local one

share_watcher=""

# Speech sources, each from its own place in the recording, and their clips
# from a plain local encode.
share_make_sources() {
    local folder=$1 bytes=$2 size i
    mkdir -p "$folder"
    sox /usr/share/asterisk/sounds/en/tt-monkeys.wav -t raw -r 8000 -e signed -b 16 -c 1 \
        "$work/speech.pcm"
    size=$(stat -c %s "$work/speech.pcm")
    for ((i = 1; i <= sources; i++)); do
        dd if="$work/speech.pcm" of="$folder/s$i.pcm" bs="$bytes" count=1 iflag=skip_bytes \
            skip=$(((i * 7919 % ((size - bytes) / 2)) * 2)) status=none
    done
    "$bin/qv" --quiet encode "$folder"/*.pcm >/dev/null
}

# Every clip written on the volume is made under a temporary name first: the
# brick sees each encode as one such file created.
share_watch_creates() {
    stdbuf -oL inotifywait -m -q -e create --format "%f" "$1" >"$work/created" &
    share_watcher=$!
    sleep 0.5
}
share_stop_watching() {
    [[ -n $share_watcher ]] || return 0
    sleep 1
    kill "$share_watcher" 2>/dev/null || true
    wait "$share_watcher" 2>/dev/null || true
    share_watcher=""
}

share_check_encoded_once() {
    local what=$1 encodes duplicates
    encodes=$(grep -c '\.QV\..*\.part$' "$work/created" || true)
    duplicates=$({ grep '\.QV\..*\.part$' "$work/created" || true; } | sed 's/\.QV\..*//' |
        sort | uniq -d | head -5)
    [[ -z $duplicates ]] || fail "$what: encoded more than once: $duplicates ($encodes encodes)"
    ((encodes == sources)) || fail "$what: $encodes encodes of $sources sources: $(head -3 "$work/created")"
}

# What the volume holds is read on its brick: a mount may still show what it
# cached before another machine wrote.
share_check_clips() {
    local what=$1 folder=$2 i
    for ((i = 1; i <= sources; i++)); do
        cmp -s "$folder/s$i.QV" "$work/local/s$i.QV" || fail "$what: s$i.QV differs from a local encode"
    done
}
