#!/usr/bin/env bash
# The standalone program's main job on one Linux audio back-end, with no sound card: a
# 1 kHz tone goes into its input, and its output must be the tone as the VST3 bundle
# processes it at the same settings (defaults), in level and frequency, once settled.
#   alsa: the default ALSA device reads the tone from a raw file and writes what it
#         plays to a pipe the tone tool records (alsa-lib's file plug-in over null, in
#         a private .asoundrc).
#   jack: a private jackd with its dummy back-end; the tone tool's JACK client plays
#         the tone and records, and the program's JACK device is that client. The tool
#         notes what its inputs were connected to before it records and quits.
# Everything runs under a private HOME; whatever this starts it stops by process id.
#
# usage: run_standalone_audio.sh alsa|jack <Morvelle program> <tone tool> <VST3 reference> <artefact dir>
set -euo pipefail

backend="$1" program="$2" tool="$3" reference="$4" artefacts="$5"

# JACK keeps one machine-wide registry of servers in /dev/shm, with room for eight, and a
# server that is killed instead of stopped keeps its entry there for good. The JACK run
# gets a /dev/shm of its own (a private mount namespace), so that what earlier runs left,
# this test's or anyone else's, cannot keep its server from starting.
if [[ "$backend" == jack && -z "${MORVELLE_PRIVATE_SHM:-}" ]]; then
    export MORVELLE_PRIVATE_SHM=1
    if unshare --mount true 2>/dev/null; then
        exec unshare --mount bash -c 'mount -t tmpfs -o mode=1777 tmpfs /dev/shm && exec bash "$0" "$@"' "$0" "$@"
    fi
    echo "note: no private mount namespace here, so the JACK server registers in the machine's /dev/shm" >&2
fi

if [[ -z "${MORVELLE_ON_VIRTUAL_DISPLAY:-}" ]]; then
    export MORVELLE_ON_VIRTUAL_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

mkdir -p "$artefacts"
home="$(mktemp -d)"
pids=()
jackServer=""

stopAll() { # newest first, so the program goes before the server it uses
    local i pid
    for ((i = ${#pids[@]} - 1; i >= 0; --i)); do
        pid="${pids[i]}"
        kill -TERM "$pid" 2>/dev/null || continue
        for _ in $(seq 1 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    pids=()
}
cleanup() {
    stopAll
    # A server that had to be killed leaves its sockets and semaphores behind.
    if [[ -n "$jackServer" ]]; then
        rm -f /dev/shm/jack_"$jackServer"_* /dev/shm/jack_sem.*_"$jackServer"_*
    fi
    rm -rf "$home"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

waitFor() { # seconds description command...: polls until the command succeeds
    local seconds="$1" what="$2"
    shift 2
    for _ in $(seq 1 $((seconds * 5))); do
        "$@" && return 0
        sleep 0.2
    done
    fail "$what within $seconds s"
}

recording="$artefacts/standalone-$backend-output.f32"
log="$artefacts/standalone-$backend-output.txt"
rm -f "$recording"
mkdir -p "$home/.config"

# The program's settings as its window writes them: the device set-up the framework's
# device manager saves, and the input un-muted (it is muted by default against feedback).
settings() { # device type, output device, input device
    cat >"$home/.config/Morvelle.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="$1" audioOutputDeviceName="$2" audioInputDeviceName="$3"
                 audioDeviceRate="48000" audioDeviceBufferSize="512"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
XML
}

case "$backend" in
alsa)
    # Without a sound card nothing paces the device but the pipe its output goes to: the
    # tone tool takes it at the pace of a sound card and records from the tone's onset
    # on. The tone file lasts far longer than the program takes to start up.
    tone="$home/tone.f32" outputFifo="$home/output.fifo"
    "$tool" tone "$tone" 120
    mkfifo "$outputFifo"
    cat >"$home/.asoundrc" <<ASOUND
pcm.!default {
    type asym
    playback.pcm { type file slave.pcm "null" file "$outputFifo" format "raw" }
    capture.pcm { type file slave.pcm "null" file "/dev/null" infile "$tone" format "raw" }
}
ASOUND
    settings ALSA "Default ALSA Output" "Default ALSA Input"
    "$tool" alsa "$outputFifo" "$recording" 4 >"$artefacts/standalone-alsa-tone.txt" 2>&1 &
    toneTool=$!
    pids+=($toneTool)
    HOME="$home" "$program" >"$log" 2>&1 &
    pids+=($!)
    ;;
jack)
    # A server of the test's own name, so a user's server stays untouched; without
    # real-time scheduling, without asking for a sound card (dummy back-end) and with a
    # client time-out a busy machine cannot miss.
    jackServer="morvelle-test-$$"
    export JACK_DEFAULT_SERVER="$jackServer"
    export JACK_NO_AUDIO_RESERVATION=1
    HOME="$home" jackd --no-realtime --timeout 30000 -d dummy -r 48000 -p 512 \
        >"$artefacts/standalone-jack-server.txt" 2>&1 &
    pids+=($!)
    jackd=$!
    serverUp() {
        kill -0 "$jackd" 2>/dev/null || fail "the JACK server ended: $(cat "$artefacts/standalone-jack-server.txt")"
        jack_lsp >/dev/null 2>&1
    }
    waitFor 60 "the JACK server did not start" serverUp
    client=morvelle-tone
    HOME="$home" "$tool" jack "$client" "$recording" 4 >"$artefacts/standalone-jack-tone.txt" 2>&1 &
    toneTool=$!
    pids+=($toneTool)
    hasPorts() { jack_lsp 2>/dev/null | grep -q "^$client:in_2$"; }
    waitFor 60 "the tone client did not register its ports" hasPorts
    # The program's JACK input device is the client whose outputs it reads, and its
    # output device the client whose inputs it feeds: the framework connects them.
    settings JACK "$client" "$client"
    HOME="$home" "$program" >"$log" 2>&1 &
    pids+=($!)
    ;;
*)
    fail "unknown back-end $backend"
    ;;
esac

# The tone tool ends by itself once it has its recording, which takes the program well
# under a minute from its start even on a busy machine; the bound only stops a hung run.
toneLog="$artefacts/standalone-$backend-tone.txt"
programPid=${pids[-1]}
bound=300
deadline=$((SECONDS + bound))
while kill -0 "$toneTool" 2>/dev/null; do
    kill -0 "$programPid" 2>/dev/null || fail "the program ended before the tone tool had its recording: $(cat "$log")"
    if ((SECONDS > deadline)); then
        kill -TERM "$toneTool" 2>/dev/null || true
        wait "$toneTool" 2>/dev/null || true
        if [[ "$backend" == jack ]] && ! grep -q "^$client: connected," "$toneLog"; then
            fail "the program did not connect its outputs to both of the tone client's inputs within $bound s: $(cat "$toneLog")"
        fi
        fail "no 4 s of the tone recorded from the program's output within $bound s: $(cat "$toneLog")"
    fi
    sleep 0.2
done
status=0
wait "$toneTool" || status=$?
((status == 0)) || fail "the tone tool ended with status $status: $(cat "$toneLog")"
kill -0 "$programPid" 2>/dev/null || fail "the program ended while playing: $(cat "$log")"
stopAll

if [[ "$backend" == jack ]]; then
    # Each of the tone client's inputs fed by the program's output of its channel, and
    # by nothing else, as the tool saw them before it recorded.
    for c in 1 2; do
        grep -qx "$client: in_$c connected to Morvelle:out_$c" "$toneLog" ||
            fail "the tone client's in_$c was not connected to the program's out_$c alone: $(cat "$toneLog")"
    done
fi
# Interleaved stereo 32-bit floats: 8 bytes a frame.
size=$(stat -c %s "$recording" 2>/dev/null || echo 0)
((size == 4 * 48000 * 8)) || fail "the recording holds $size bytes, not 4 s of stereo at 48 kHz"

"$tool" compare "$recording" "$reference"
