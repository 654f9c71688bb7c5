#!/usr/bin/env bash
# Checks an LV2 bundle of the plug-in the way an LV2 host reads it, with the LV2 reference
# tools rather than our own code: every Turtle file parses strictly (serdi), and lv2info, given
# a search path that holds only this bundle, lists the plug-in with its name, maker, ports and
# the ten factory programs as presets.
#
# Usage: check-lv2-bundle.sh PATH/TO/KIV-Filter.lv2 PLUGIN_URI
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 PATH/TO/KIV-Filter.lv2 PLUGIN_URI" >&2; exit 2; }
bundle="$1"
uri="$2"
failures=0
check() {
    if eval "$2"; then
        echo "  ok    $1"
    else
        echo "  FAIL  $1"
        failures=$((failures + 1))
    fi
}

for tool in serdi lv2info; do
    command -v "$tool" > /dev/null || { echo "lv2 bundle check: $tool not found" >&2; exit 1; }
done

for ttl in "$bundle"/*.ttl; do
    check "$(basename "$ttl") is valid Turtle" "serdi -q -i turtle -o ntriples '$ttl' > /dev/null"
done
check "the bundle has manifest.ttl, dsp.ttl and ui.ttl" \
    "[ -f '$bundle/manifest.ttl' ] && [ -f '$bundle/dsp.ttl' ] && [ -f '$bundle/ui.ttl' ]"
check "the bundle holds KIV-Filter.so" "[ -f '$bundle/KIV-Filter.so' ]"

# Fifteen parameters, URI:param0 to URI:param14, named as the VST2 build names them.
expected_labels=$'\n'"cutoff"$'\n'"resonance"$'\n'"filtertype"$'\n'"lfointensity"$'\n'"lforate"
expected_labels+=$'\n'"lfosync"$'\n'"lfowaveform"$'\n'"volume"$'\n'"inputdrive"$'\n'"envelopeintensity"
expected_labels+=$'\n'"envelopespeed"$'\n'"lfowidth"$'\n'"Midi Learn"$'\n'"miditrigger"
labels="$(serdi -q -i turtle -o ntriples "$bundle/dsp.ttl" |
    { grep -E "^<${uri}:param[0-9]+> <http://www.w3.org/2000/01/rdf-schema#label> " || true; } |
    sed -E "s|^<${uri}:param([0-9]+)> [^ ]+ \"(.*)\" \.$|\1\t\2|" | sort -n | cut -f2)"
check "dsp.ttl declares the 15 parameters with their names" "[ \"\$labels\" = \"\$expected_labels\" ]"

bundle_folder="$(cd "$(dirname "$bundle")" && pwd)"
info="$(LV2_PATH="$bundle_folder" timeout 60 lv2info "$uri" 2>&1)" || {
    echo "$info"
    echo "lv2 bundle check: lv2info failed" >&2
    exit 1
}
field() { sed -n -E "/^\t$1: /{s/^\t$1: +(.*)$/\1/p;q}" <<< "$info"; }
check "lv2info: name '$(field Name)'" "[ \"\$(field Name)\" = KIV-Filter ]"
check "lv2info: author '$(field Author)'" "[ \"\$(field Author)\" = KIV-Velmora ]"
# grep reads here-strings, not pipes: with pipefail, grep -q ending early would fail the writer.
check "lv2info: an X11 UI" "grep -q 'ui#X11UI' <<< \"\$info\""
presets="$(printf '%s\n' "$info" | sed -n '/^\tPresets:/,/^$/p' | sed -E 's/^\t( *Presets:)? *//' | sed '/^$/d' | sort)"
expected_presets="$(printf '%s\n' "Clean Set Up" "Lfo Sine 1/4 LP" "Lfo 2/1 BP" "Fast Env Guitar" \
    "Random Lfo  HP" "Inverted  BP Env" "Noisy Mod BP" "SQ Lfo 1/16 LP" "Digital Artefacts HP" \
    "Lfo Reso  1/1 BP" | sort)"
check "lv2info: the ten factory programs as presets" "[ \"\$presets\" = \"\$expected_presets\" ]"
for port in "0 audio_in_1 AudioPort InputPort" "1 audio_in_2 AudioPort InputPort" \
    "2 audio_out_1 AudioPort OutputPort" "3 audio_out_2 AudioPort OutputPort" \
    "4 in AtomPort InputPort"; do
    set -- $port
    block="$(printf '%s\n' "$info" | sed -n "/^\tPort $1:/,/^\$/p")"
    check "lv2info: port $1 '$2' ($3, $4)" \
        "grep -q 'Symbol: *$2\$' <<< \"\$block\" && grep -q '#$3' <<< \"\$block\" && grep -q '#$4' <<< \"\$block\""
done
check "lv2info: the control input takes MIDI" "grep -q 'midi:MidiEvent' '$bundle/dsp.ttl'"

if [ "$failures" -ne 0 ]; then
    echo "lv2 bundle check: $failures check(s) failed" >&2
    exit 1
fi
echo "lv2 bundle check: passed"
