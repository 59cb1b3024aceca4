#!/usr/bin/env bash
# Synthesises the music of demos/first with sox: 64 seconds at 120 BPM in A
# minor (32 bars of 2 s), a four-on-the-floor kick, off-beat hats, claps, an
# eighth-note saw bass, a saw pad and a square lead over Am - F - C - G.
#
#   make-music.sh OUTPUT.ogg
#
# Arrangement (bar = 2 s):   0-3 intro (pad, hats from bar 2, riser)
#                            4-11 part A (drums, bass, pad)
#                           12-19 part B (+ lead)
#                           20-23 breakdown (pad, lead, kick build in bar 23)
#                           24-30 finale (everything)
#                           31    last chord and a single kick
set -euo pipefail

out=${1:?usage: make-music.sh OUTPUT.ogg}
out=$(realpath -m "$out")
command -v sox >/dev/null || { echo "make-music: sox is needed (tools/install-deps.sh)" >&2; exit 1; }

work=$(mktemp -d)
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
cd "$work"

# -R: the same noise on every run, so the track is reproducible.
SOX="sox -R --no-dither"
RATE=44100
GEN="-r $RATE -c 1 -b 16"

# --- one-shot sounds, each padded to an exact grid length ------------------
$SOX -n $GEN kick_hit.wav synth 0.22 sine 130:42 fade l 0 0.22 0.18 gain -1
$SOX -n $GEN click.wav synth 0.012 whitenoise lowpass 3000 fade 0 0.012 0.01 gain -12
$SOX -m -v 1 kick_hit.wav -v 1 click.wav kick_mix.wav
$SOX kick_mix.wav kick.wav pad 0 0.28                          # 0.5 s
$SOX -n $GEN hat_hit.wav synth 0.05 whitenoise gain -8 highpass 7000 fade 0 0.05 0.045
$SOX hat_hit.wav hat.wav pad 0.25 0.2                          # 0.5 s, off-beat
$SOX -n $GEN clap_hit.wav synth 0.16 pinknoise bandpass 1400 1.2o fade 0 0.16 0.15 gain 4
$SOX clap_hit.wav clap.wav pad 0.5 0.34                        # 1.0 s: beat 2 of 2
$SOX -n $GEN silence.wav trim 0 2                               # one bar

# --- drum bars (2 s) ---------------------------------------------------------
$SOX kick.wav kick_bar.wav repeat 3
$SOX hat.wav hat_bar.wav repeat 3
$SOX clap.wav clap_bar.wav repeat 1
$SOX -m -v 0.8 kick_bar.wav -v 0.35 hat_bar.wav -v 0.5 clap_bar.wav drums_bar.wav
$SOX -m -v 1 kick_bar.wav -v 0.35 hat_bar.wav kick_hat_bar.wav
$SOX -n $GEN kick8_hit.wav synth 0.2 sine 130:42 fade l 0 0.2 0.16 gain -1
$SOX kick8_hit.wav kick8.wav pad 0 0.05
$SOX kick8.wav build_bar.wav repeat 7                           # bar 23: eighth kicks
$SOX -n $GEN riser.wav synth 2 whitenoise gain -14 highpass 2000 fade q 1.9 2 0.05
$SOX -m -v 0.35 hat_bar.wav -v 1 riser.wav hat_riser_bar.wav

# --- bass: eighth notes over Am F C G (semitones from A4) -------------------
note() {  # note FILE WAVE SEMITONE SECONDS FILTER_HZ GAIN
    local len=$4
    $SOX -n $GEN "$1" synth "$len" "$2" "%$3" gain "$6" lowpass "$5" \
        fade 0.004 "$len" "$(awk "BEGIN{print $len*0.4}")"
}
bass_bar() {  # bass_bar ROOT FILE
    local r=$1 f=$2 parts=()
    local pattern=(0 0 12 0 0 12 7 0)
    for i in "${!pattern[@]}"; do
        local s=$((r + pattern[i]))
        [ -f "bass_$s.wav" ] || note "bass_$s.wav" sawtooth "$s" 0.25 700 -9
        parts+=("bass_$s.wav")
    done
    $SOX "${parts[@]}" "$f"
}
bass_bar -36 bass_am.wav
bass_bar -40 bass_f.wav
bass_bar -33 bass_c.wav
bass_bar -38 bass_g.wav
$SOX bass_am.wav bass_f.wav bass_c.wav bass_g.wav bass_phrase.wav

# --- pad: one chord per bar ---------------------------------------------------
chord() {  # chord FILE S1 S2 S3
    $SOX -n -r $RATE -c 3 -b 16 "$1.raw.wav" synth 2 sawtooth "%$2" sawtooth "%$3" sawtooth "%$4"
    $SOX "$1.raw.wav" "$1" remix - gain -14 lowpass 1400 fade 0.25 2 0.35
}
chord pad_am.wav -12 -9 -5
chord pad_f.wav -16 -12 -9
chord pad_c.wav -9 -5 -2
chord pad_g.wav -14 -10 -7
$SOX pad_am.wav pad_f.wav pad_c.wav pad_g.wav pad_phrase.wav

# --- lead: a square melody in A minor pentatonic, 4 bars ---------------------
# (semitone from A4 or "r" for a rest, length in eighths of 0.25 s)
melody=(7 2  12 2  10 1  7 1  5 2
        3 3  5 1   7 2   3 2
        10 2 7 1   10 1  12 2 10 2
        5 3  7 1   -2 2  r 2)
parts=()
for ((i = 0; i < ${#melody[@]}; i += 2)); do
    s=${melody[i]} len=$(awk "BEGIN{print ${melody[i+1]}*0.25}")
    f="lead_${s}_${melody[i+1]}.wav"
    if [ ! -f "$f" ]; then
        if [ "$s" = r ]; then
            $SOX -n $GEN "$f" trim 0 "$len"
        else
            note "$f" square "$s" "$len" 2600 -17
        fi
    fi
    parts+=("$f")
done
$SOX "${parts[@]}" lead_phrase.wav

# --- the arrangement: one file per bar per stem ------------------------------
drums=() bass=() pad=() lead=()
pads=(pad_am.wav pad_f.wav pad_c.wav pad_g.wav)
for bar in $(seq 0 31); do
    case $bar in
        0|1) drums+=(silence.wav) ;;
        2) drums+=(hat_bar.wav) ;;
        3) drums+=(hat_riser_bar.wav) ;;
        20|21) drums+=(silence.wav) ;;
        22) drums+=(hat_bar.wav) ;;
        23) drums+=(build_bar.wav) ;;
        31) drums+=(kick.wav) ;;      # a single kick, then silence fills the bar
        *) drums+=(drums_bar.wav) ;;
    esac
    if { [ $bar -ge 4 ] && [ $bar -le 19 ]; } || { [ $bar -ge 24 ] && [ $bar -le 30 ]; }; then
        bass+=("bass_$(( bar % 4 )).wav")
    else
        bass+=(silence.wav)
    fi
    if [ $bar -eq 31 ]; then pad+=(pad_am.wav); else pad+=("${pads[bar % 4]}"); fi
    if { [ $bar -ge 12 ] && [ $bar -le 23 ]; } || { [ $bar -ge 24 ] && [ $bar -le 30 ]; }; then
        lead+=("lead_bar_$(( bar % 4 )).wav")
    else
        lead+=(silence.wav)
    fi
done
$SOX bass_am.wav bass_0.wav; $SOX bass_f.wav bass_1.wav; $SOX bass_c.wav bass_2.wav; $SOX bass_g.wav bass_3.wav
for i in 0 1 2 3; do $SOX lead_phrase.wav "lead_bar_$i.wav" trim $((i * 2)) 2; done

$SOX "${drums[@]}" drums.wav
$SOX drums.wav drums64.wav pad 0 1.5                # bar 31 holds only its 0.5 s kick
$SOX "${bass[@]}" bass.wav
$SOX "${pad[@]}" pad.wav fade 0 64 3
$SOX "${lead[@]}" lead_dry.wav
$SOX lead_dry.wav lead.wav echo 0.8 0.7 375 0.35 trim 0 64

$SOX -m -v 0.5 drums64.wav -v 0.4 bass.wav -v 0.45 pad.wav -v 0.45 lead.wav mix.wav
$SOX mix.wav -c 2 mix_stereo.wav gain -6 reverb 30 50 60 norm -1
# Vorbis quality 2: about 90 kbit/s.
$SOX mix_stereo.wav -C 2 "$out.tmp.ogg"
mv "$out.tmp.ogg" "$out"
echo "make-music: wrote $out ($(soxi -D "$out") s)"
