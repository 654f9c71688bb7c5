#!/usr/bin/env bash
# Loads the plug-in into Audacity (a Linux VST2 host we did not write) on a private virtual X
# server, drives it through its scripting module, and checks what it sees and hears:
#   1. Audacity registers the plug-in, enabled, as its only VST effect;
#   2. every factory program, applied in Audacity as the effect's preset, gives exactly
#      kiv-render's output under the conditions Audacity gives the plug-in (check.py says
#      which), and the tempo-locked programs swing at the tempo's period, not at Audacity's
#      block rate;
#   3. the editor opens inside Audacity's effect dialog and shows its artwork.
#
# Usage: run-audacity-test.sh PATH/TO/KIV-Filter.so PATH/TO/kiv-render
# Environment: AUDACITY (default: audacity on PATH), KIV_AUDACITY_TIMEOUT (seconds allowed for
# each Audacity run, default 120), KIV_AUDACITY_KEEP=1 keeps the work folder for inspection.
set -euo pipefail

started_ns=$(date +%s%N)
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

fail() {
    echo "audacity test: FAILED: $*" >&2
    exit 1
}

[ $# -eq 2 ] || { echo "usage: $0 PATH/TO/KIV-Filter.so PATH/TO/kiv-render" >&2; exit 2; }
plugin="$(realpath "$1")"
kiv_render="$(realpath "$2")"
[ -f "$plugin" ] || fail "no plug-in file at '$1'"
[ -x "$kiv_render" ] || fail "no kiv-render at '$2'"

audacity="${AUDACITY:-$(command -v audacity || true)}"
[ -n "$audacity" ] && [ -x "$audacity" ] || fail "audacity not found (install the Debian package 'audacity')"
script_module="$(dpkg -L audacity 2> /dev/null | grep '/mod-script-pipe.so$' | head -n 1 || true)"
[ -n "$script_module" ] && [ -f "$script_module" ] || fail "Audacity's scripting module mod-script-pipe.so not found"
for tool in python3 Xvfb xwininfo import convert; do
    command -v "$tool" > /dev/null || fail "$tool not found"
done
# The scripting pipes are named after the user alone: another Audacity of this user would
# have its pipes taken over.
if pgrep -u "$(id -u)" -x audacity > /dev/null; then
    fail "another Audacity runs as this user; its scripting pipe would be taken over (stop it first)"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/kiv-audacity.XXXXXX")"
groups=()

cleanup() {
    local rc=$?
    local g
    for g in "${groups[@]}"; do
        kill -KILL -- "-$g" 2> /dev/null || true
        { wait "$g"; } 2> /dev/null || true
    done
    rm -f "/tmp/audacity_script_pipe.to.$(id -u)" "/tmp/audacity_script_pipe.from.$(id -u)"
    if [ "${KIV_AUDACITY_KEEP:-0}" = 1 ]; then
        echo "audacity test: work folder kept in $work" >&2
    else
        rm -rf "$work"
    fi
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Starts a command with a time limit in its own process group (timeout makes one) and
# remembers the group, so that cleanup can end it and everything it started.
started_pid=""
start_bounded() {
    local name="$1" limit="$2"
    shift 2
    timeout -k 5 "$limit" "$@" > "$work/$name.log" 2>&1 &
    started_pid=$!
    groups+=("$started_pid")
}

# Runs a command to its end within a time limit; shows its output when it fails.
bounded() {
    local name="$1" limit="$2"
    shift 2
    local rc=0
    start_bounded "$name" "$limit" "$@"
    wait "$started_pid" || rc=$?
    kill -KILL -- "-$started_pid" 2> /dev/null || true
    if [ "$rc" -ne 0 ]; then
        echo "---- $name output (last 40 lines) ----" >&2
        tail -n 40 "$work/$name.log" >&2
        echo "----" >&2
        case "$rc" in
            124|137) fail "$name did not finish within $limit s" ;;
            *) fail "$name ended with status $rc" ;;
        esac
    fi
}

# A private virtual X server; it picks a free display number and writes it to the file once
# it accepts clients.
exec 3> "$work/display"
start_bounded xvfb 600 Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp
exec 3>&-
display_number=""
for _ in $(seq 100); do
    display_number="$(tr -d '[:space:]' < "$work/display")"
    [ -z "$display_number" ] || break
    sleep 0.1
done
[ -n "$display_number" ] || fail "the virtual X server did not start"
export DISPLAY=":$display_number"
unset WAYLAND_DISPLAY

# A private home and configuration, and a plug-in folder that holds only ours.
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$XDG_CONFIG_HOME/audacity" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$work/vst" "$work/none" \
    "$work/projects" "$work/audacity" "$work/reference"
cp "$plugin" "$work/vst/KIV-Filter.so"
export VST_PATH="$work/vst" VST3_PATH="$work/none" LADSPA_PATH="$work/none"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
# drive.py imports check.py; keep the source tree free of compiled files.
export PYTHONDONTWRITEBYTECODE=1

# Audacity's settings for an unattended run:
# - the scripting module enabled, with its file and date, else Audacity asks in a dialog;
# - a version section, else Audacity takes the file for an old version's and drops settings
#   (the splash screen's among them);
# - no splash screen, English menus, effects grouped by kind (the editor check opens the
#   effect from the menu), 32-bit float WAV export;
# - projects' temporary files in a folder of the run's own: Audacity is ended by a kill, which
#   leaves its unsaved project there, and the next Audacity that finds one in its folder offers
#   to recover it in a dialog (and may take long to start). Each run gets an empty folder, and
#   they all go with the work folder.
module_date="$(date -r "$script_module" +%Y-%m-%dT%H:%M:%S)"
write_config() {
    local projects="$1"
    cat > "$XDG_CONFIG_HOME/audacity/audacity.cfg" << EOF
PrefsVersion=1.1.1r1
[Version]
Major=3
Minor=2
Micro=4
[GUI]
ShowSplashScreen=0
[Locale]
Language=en
[Directories]
TempDir=$projects
[Module]
mod-script-pipe=1
[ModulePath]
mod-script-pipe=$script_module
[ModuleDateTime]
mod-script-pipe=$module_date
[Effects]
GroupBy=groupby:type
[FileFormats/ExportFormat_SF1_Type]
WAV_10000=6
EOF
}

# Runs Audacity with fresh settings and one driver step against it, then ends Audacity by
# killing it (its quit command would ask to save).
audacity_run=0
with_audacity() {
    local name="$1"
    shift
    audacity_run=$((audacity_run + 1))
    mkdir -p "$work/projects/$audacity_run"
    write_config "$work/projects/$audacity_run"
    start_bounded "audacity-$audacity_run" "${KIV_AUDACITY_TIMEOUT:-120}" "$audacity"
    local audacity_group="$started_pid"
    bounded "$name" "${KIV_AUDACITY_TIMEOUT:-120}" python3 "$here/drive.py" "$@"
    kill -KILL -- "-$audacity_group" 2> /dev/null || true
    { wait "$audacity_group"; } 2> /dev/null || true
}

input="$work/kiv-audacity-input.wav"
python3 "$here/check.py" signal "$input"

echo "audacity test: rendering every factory program with kiv-render"
bounded references 300 python3 "$here/check.py" references "$kiv_render" "$work/vst/KIV-Filter.so" \
    "$input" "$work/reference"

# Programs whose LFO draws from rand() each get a fresh Audacity (see check.py).
read -r -a plain_programs <<< "$(python3 "$here/check.py" programs plain)"
read -r -a random_programs <<< "$(python3 "$here/check.py" programs random)"

echo "audacity test: Audacity scans the plug-in; programs ${plain_programs[*]} applied in one session"
with_audacity render-plain render "$work/plain.facts" "$input" "$work/audacity" "${plain_programs[@]}"
python3 "$here/check.py" identity "$XDG_CONFIG_HOME/audacity/pluginregistry.cfg" "$work/vst" "$work/plain.facts"
python3 "$here/check.py" sound "$work/plain.facts" "$work/reference" "${plain_programs[@]}"

echo "audacity test: programs ${random_programs[*]}, each the first effect of a fresh Audacity"
for program in "${random_programs[@]}"; do
    with_audacity "render-$program" render "$work/program-$program.facts" "$input" "$work/audacity" "$program"
    python3 "$here/check.py" sound "$work/program-$program.facts" "$work/reference" "$program"
done

echo "audacity test: the editor in Audacity's effect dialog"
with_audacity editor editor "$work/editor.facts" "$input" "$work/editor.png"
python3 "$here/check.py" editor "$work/editor.facts" \
    "$root/editor/images/resource_NewJucerComponent_bmp00128.png" "$root/editor/EditorLayout.h"

# Each killed Audacity left its unsaved project for crash recovery: in the work folder, which
# goes, and not in the user's temporary folder, where a later Audacity would offer it.
leftovers="$(find "$work/projects" -name '*.aup3unsaved' | wc -l)"
[ "$leftovers" -eq "$audacity_run" ] ||
    fail "$leftovers of $audacity_run Audacity runs left their project in the configured folder"
echo "audacity test: $audacity_run Audacity runs ended; their unsaved projects go with the work folder"

elapsed_ms=$(( ($(date +%s%N) - started_ns) / 1000000 ))
printf 'audacity test: passed in %d.%01d s\n' $((elapsed_ms / 1000)) $((elapsed_ms % 1000 / 100))
