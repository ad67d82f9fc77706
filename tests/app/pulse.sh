# Sourced by the application tests and benchmarks, after xvfb.sh (needs $work):
# a sound server of the test's own, as tests/support/PulseAudioServer makes it.
# Null sinks "out" (the default output) and "mic", and the microphone
# "kivra_test_mic" remapped over "mic.monitor" (the default source). Exports
# PULSE_SERVER for Kivra and the tools; the server stops with stop_pulse. As
# root pulseaudio warns and runs.
start_pulse() {
  local dir="$work/pulse"
  mkdir -p "$dir/runtime" "$dir/state"
  export PULSE_SERVER="unix:$dir/native" PULSE_RUNTIME_PATH="$dir/runtime" PULSE_STATE_PATH="$dir/state"
  HOME="$dir" XDG_RUNTIME_DIR="$dir" XDG_CONFIG_HOME="$dir/config" DBUS_SESSION_BUS_ADDRESS=disabled: \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no --log-level=error \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$dir/native" >"$dir/log" 2>&1 &
  pulse_pid=$!
  wait_for 15 pactl info >/dev/null 2>&1 || { echo "FAILED: pulseaudio did not start"; cat "$dir/log"; exit 1; }
  pactl load-module module-null-sink sink_name=out sink_properties=device.description=Kivra_Test_Output >/dev/null &&
    pactl load-module module-null-sink sink_name=mic sink_properties=device.description=Kivra_Test_Mic_Sink >/dev/null &&
    pactl load-module module-remap-source source_name=kivra_test_mic master=mic.monitor \
      "source_properties='device.description=\"Kivra Test Microphone\"'" >/dev/null &&
    pactl set-default-sink out && pactl set-default-source kivra_test_mic ||
    { echo "FAILED: the test sinks could not be made"; exit 1; }
}

stop_pulse() {
  stop_tones
  [ -n "${pulse_pid:-}" ] && kill "$pulse_pid" 2>/dev/null || true
}

# play_tone <sink> <frequency> [<amplitude 0..1>]: a sine into the sink through
# pacat until stop_tones (frequency 0 plays digital silence).
tone_pids=()
play_tone() {
  local sink=$1 frequency=$2 amplitude=${3:-0.5} raw="$work/pulse/tone-$1.raw"
  python3 -c '
import math, struct, sys
f, a = float(sys.argv[1]), float(sys.argv[2])
sys.stdout.buffer.write(b"".join(struct.pack("<h", int(round(a * 32767 * math.sin(2 * math.pi * f * i / 44100)))) for i in range(44100)))
' "$frequency" "$amplitude" >"$raw"
  setsid sh -c 'while cat "$1"; do :; done | exec pacat --playback --raw -d "$2" --format=s16le --rate=44100 --channels=1 --latency-msec=50' \
    tone "$raw" "$sink" >/dev/null 2>&1 &
  tone_pids+=($!)
}

stop_tones() {
  local pid
  for pid in "${tone_pids[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
  tone_pids=()
}
