#!/usr/bin/env python3
"""Test signal, reference renders and checks for the Audacity host test (standard library only).

  check.py programs plain|random          the numbers of the programs whose LFO draws
                                           nothing, or draws, from rand()
  check.py signal WAV                      write the test signal
  check.py references KIV_RENDER PLUGIN INPUT OUTDIR
                                           render every factory program with kiv-render under
                                           the conditions Audacity gives the plug-in
  check.py identity REGISTRY VST_DIR FACTS what Audacity registered and lists
  check.py sound FACTS REFDIR PROGRAM...   Audacity's renders against the references, and the
                                           period of the tempo-locked modulation
  check.py editor FACTS BACKGROUND LAYOUT  the editor's pixels inside Audacity's dialog

Every check prints one line; a failed check ends with exit status 1.

The conditions Audacity gives the plug-in, and what follows for the comparisons:
- 8192-frame blocks, a tempo of 120 and "playing", but no song position. A host that gives
  no position leaves tempo-locked LFOs running on their own increment from the start of the
  render. kiv-render always gives a position and the plug-in aligns the LFOs to it at every
  block; rendered as one single block, that alignment happens once, at position 0, so the
  LFOs then run exactly as they should in Audacity. Programs with a free-running LFO are
  rendered in Audacity's 8192-frame blocks.
- Audacity starts each effect from a fresh state, so every program's render starts at phase 0.
- The engine adds a dither from the C library's rand() to every input sample. It is below half
  a step of a float of magnitude 0.5 or more, so with every input sample at least that loud
  the dither cannot change a bit, and the process's random state does not matter to programs
  whose LFO draws nothing from rand().
- The sample-and-hold and noise waveforms draw from rand(), whose state belongs to the whole
  process: each of those programs is applied as the first effect of a fresh Audacity, where the
  state is the C library's unseeded start, as in a fresh kiv-render (Audacity 3.2 neither
  seeds nor draws before that).
Under these conditions every program must match kiv-render bit for bit.
"""
import configparser
import math
import os
import random
import re
import struct
import subprocess
import sys
from array import array

RATE = 44100
FRAMES = 65536            # the largest block kiv-render takes, so one block can cover the signal
AUDACITY_BLOCK = 8192     # frames per process call in Audacity 3.2
TEMPO_BPM = 120.0         # Audacity's tempo
SIGNAL_SEED = 20261213

EFFECT_NAME = "KIV-Filter"
VENDOR = "KIV-Velmora"
PROGRAM_NAMES = ["Clean Set Up", "Lfo Sine 1/4 LP", "Lfo 2/1 BP", "Fast Env Guitar", "Random Lfo  HP",
                 "Inverted  BP Env", "Noisy Mod BP", "SQ Lfo 1/16 LP", "Digital Artefacts HP",
                 "Lfo Reso  1/1 BP"]
# Beats per LFO cycle of each program whose LFO is locked to the tempo (its sync setting),
# and the programs whose LFO waveform draws from rand() (sample-and-hold, noise).
TEMPO_LOCKED_BEATS = {0: 1.0, 1: 1.0, 2: 8.0, 4: 0.375, 5: 1.0, 7: 0.25, 9: 4.0}
RANDOM_WAVEFORM = {4, 6, 8}
# Tempo-locked programs whose modulation period is measured on Audacity's render: a table
# waveform, at least two cycles within the signal, and a level swing that stands out from the
# slow drift of the envelope follower settling.
PERIOD_PROGRAMS = [1, 7]

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import host_check  # noqa: E402
from host_check import check, read_wav, write_wav  # noqa: E402,F401


def finish(stage):
    host_check.finish("audacity test", stage)


def read_facts(path):
    return host_check.read_facts(path, "audacity test: the driver reported: ")


def stage_signal(path):
    # Broadband noise whose every sample lies between 0.5 and 0.9 in magnitude: loud enough
    # that the engine's dither cannot change a bit, different in the two channels.
    rng = random.Random(SIGNAL_SEED)
    values = [(0.5 + 0.4 * rng.random()) * (1.0 if rng.random() < 0.5 else -1.0) for _ in range(2 * FRAMES)]
    write_wav(path, RATE, 2, values)
    print(f"  test signal: {FRAMES} stereo frames at {RATE} Hz ({FRAMES / RATE:.2f} s), "
          f"noise with every sample between 0.5 and 0.9 in magnitude")


def reference_block(number):
    return FRAMES if number in TEMPO_LOCKED_BEATS else AUDACITY_BLOCK


def stage_references(kiv_render, plugin, input_path, out_dir):
    for number in range(len(PROGRAM_NAMES)):
        out_path = os.path.join(out_dir, f"program-{number}.wav")
        command = [kiv_render, input_path, "-o", out_path, "--plugin", plugin, "--program", str(number),
                   "--block", str(reference_block(number)), "--tempo", f"{TEMPO_BPM:g}"]
        result = subprocess.run(command, capture_output=True, text=True, timeout=120)
        if result.returncode != 0:
            print(f"audacity test: kiv-render failed for program {number}:\n{result.stderr}", file=sys.stderr)
            sys.exit(1)


def stage_identity(registry_path, vst_dir, facts):
    registry = configparser.ConfigParser(interpolation=None, strict=False)
    registry.optionxform = str
    with open(registry_path, encoding="utf-8") as f:
        registry.read_string("[top]\n" + f.read())
    vst = [registry[s] for s in registry.sections()
           if registry[s].get("ProviderID", "").endswith("VST Effects_")]
    check(len(vst) == 1, f"Audacity registered {len(vst)} VST effect(s), expected exactly ours")
    if vst:
        entry = vst[0]
        expected_path = os.path.join(vst_dir, "KIV-Filter.so") + ";0"
        check(entry.get("Path") == expected_path, f"its file is {entry.get('Path')}")
        check(entry.get("Name") == EFFECT_NAME and entry.get("Symbol") == EFFECT_NAME,
              f"its name is '{entry.get('Name')}'")
        check(entry.get("Vendor") == VENDOR, f"its vendor is '{entry.get('Vendor')}'")
        check(entry.get("EffectType") == "Process", f"it is an effect of type {entry.get('EffectType')}")
        check(entry.get("Valid") == "1" and entry.get("Enabled") == "1",
              f"it is valid ({entry.get('Valid')}) and enabled ({entry.get('Enabled')})")
    check(facts.get("command.name") == EFFECT_NAME,
          f"Audacity's command list has '{facts.get('command.id')}' named '{facts.get('command.name')}'")


def envelope(samples, channels, frame):
    """RMS of the left channel over consecutive frames."""
    left = samples[0::channels]
    return [math.sqrt(sum(v * v for v in left[i:i + frame]) / frame)
            for i in range(0, len(left) - frame + 1, frame)]


def modulation_period(samples, channels):
    """The period of the strongest level modulation, in seconds, among periods from 0.05 s to
    half the signal's length: the peak of the Hann-windowed spectrum of the output's 5 ms level
    envelope, in steps of 0.01 Hz."""
    frame = RATE // 200
    env = envelope(samples, channels, frame)
    mean = sum(env) / len(env)
    n = len(env)
    window = [0.5 - 0.5 * math.cos(2 * math.pi * k / (n - 1)) for k in range(n)]
    centred = [(e - mean) * w for e, w in zip(env, window)]
    step = frame / RATE
    best, best_hz = -1.0, 0.0
    hz = 2.0 * RATE / FRAMES
    while hz <= 20.0:
        w = 2 * math.pi * hz * step
        re = sum(c * math.cos(w * k) for k, c in enumerate(centred))
        im = sum(c * math.sin(w * k) for k, c in enumerate(centred))
        power = re * re + im * im
        if power > best:
            best, best_hz = power, hz
        hz += 0.01
    return 1.0 / best_hz


def compare(number, audacity_path, reference_path):
    rate_a, ch_a, a = read_wav(audacity_path)
    rate_r, ch_r, r = read_wav(reference_path)
    name = f"program {number} '{PROGRAM_NAMES[number]}'"
    if not check(rate_a == RATE and ch_a == 2 and len(a) == 2 * FRAMES,
                 f"{name}: Audacity exported {len(a) // max(ch_a, 1)} frames, {ch_a} channels at {rate_a} Hz",
                 quiet=True):
        return
    same = a.tobytes() == r.tobytes()
    if same:
        conditions = []
        if number in TEMPO_LOCKED_BEATS:
            conditions.append("tempo-locked LFO, reference in one block")
        else:
            conditions.append(f"reference in {AUDACITY_BLOCK}-frame blocks")
        if number in RANDOM_WAVEFORM:
            conditions.append("first effect of a fresh Audacity")
        check(True, f"{name}: Audacity's render matches kiv-render bit for bit ({', '.join(conditions)})")
        return
    first = next(i for i in range(len(a)) if a[i] != r[i]) // 2
    worst = max(abs(x - y) for x, y in zip(a, r))
    block = first // AUDACITY_BLOCK
    where = "the first frame of" if first % AUDACITY_BLOCK == 0 else "within"
    check(False, f"{name}: Audacity's render differs from kiv-render from frame {first}, {where} "
                 f"Audacity's block {block} (largest difference {worst:.3g})")


def stage_sound(facts, reference_dir, programs):
    for number in programs:
        compare(number, facts[f"render.{number}"], os.path.join(reference_dir, f"program-{number}.wav"))
    for number in PERIOD_PROGRAMS:
        if f"render.{number}" not in facts:
            continue
        _, channels, samples = read_wav(facts[f"render.{number}"])
        # One LFO cycle takes 256/255 of the nominal time (the increment is scaled by 255/256).
        expected = TEMPO_LOCKED_BEATS[number] * 60.0 / TEMPO_BPM * 256.0 / 255.0
        measured = modulation_period(samples, channels)
        check(abs(measured - expected) < 0.05 * expected,
              f"program {number} '{PROGRAM_NAMES[number]}': its level swings with a period of "
              f"{measured:.3f} s in Audacity, the tempo's {expected:.3f} s (Audacity's block lasts "
              f"{AUDACITY_BLOCK / RATE:.3f} s)")


def layout_boxes(layout_path):
    """The control boxes of the editor's layout header, with its named sizes resolved."""
    with open(layout_path, encoding="utf-8") as f:
        text = f.read()
    sizes = {m.group(1): int(m.group(2)) for m in re.finditer(r"constexpr int (\w+) = (\d+);", text)}
    boxes = {}
    for m in re.finditer(r"constexpr Box (\w+)\{([^}]*)\}", text):
        fields = [v.strip() for v in m.group(2).split(",")]
        boxes[m.group(1)] = [int(v) if v.isdigit() else sizes[v] for v in fields]
    return sizes, boxes


def rgb_pixels(path, width, height):
    data = subprocess.run(["convert", path, "-background", "black", "-alpha", "remove", "-alpha", "off",
                           "-depth", "8", "rgb:-"], capture_output=True, timeout=60, check=True).stdout
    if len(data) != 3 * width * height:
        raise ValueError(f"{path}: {len(data)} bytes of pixels, expected {3 * width * height}")
    return data


def stage_editor(facts, background_path, layout_path):
    sizes, boxes = layout_boxes(layout_path)
    width, height = sizes["editorWidth"], sizes["editorHeight"]
    check(facts.get("editor.size") == f"{width}x{height}",
          f"Audacity's '{EFFECT_NAME}' dialog holds a {facts.get('editor.size')} window "
          f"(the editor is {width}x{height})")
    if "editor.shot" not in facts:
        return
    shot = rgb_pixels(facts["editor.shot"], width, height)
    art = rgb_pixels(background_path, width, height)
    inside = [False] * (width * height)
    for x0, y0, w, h in boxes.values():
        for y in range(y0, min(y0 + h, height)):
            for x in range(x0, min(x0 + w, width)):
                inside[y * width + x] = True
    knob_pixels = set()
    for key, (x0, y0, w, h) in boxes.items():
        if key.endswith("Knob"):
            knob_pixels.update(y * width + x for y in range(y0, y0 + h) for x in range(x0, x0 + w))
    background_total = background_same = knob_changed = 0
    for i in range(width * height):
        same = max(abs(shot[3 * i + k] - art[3 * i + k]) for k in range(3)) <= 8
        if not inside[i]:
            background_total += 1
            background_same += same
        elif i in knob_pixels:
            knob_changed += not same
    share = background_same / background_total
    check(share >= 0.99, f"outside the controls, {100 * share:.2f}% of the window's pixels are the "
                         f"background art's (within 8 levels)")
    knob_share = knob_changed / len(knob_pixels)
    check(knob_share >= 0.2, f"the knobs are drawn over the art: {100 * knob_share:.1f}% of the pixels in "
                             f"their boxes differ from it")


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    stage = argv[1]
    if stage == "programs":
        numbers = [n for n in range(len(PROGRAM_NAMES)) if (n in RANDOM_WAVEFORM) == (argv[2] == "random")]
        print(" ".join(map(str, numbers)))
    elif stage == "signal":
        stage_signal(argv[2])
    elif stage == "references":
        stage_references(argv[2], argv[3], argv[4], argv[5])
    elif stage == "identity":
        stage_identity(argv[2], argv[3], read_facts(argv[4]))
    elif stage == "sound":
        stage_sound(read_facts(argv[2]), argv[3], [int(p) for p in argv[4:]])
    elif stage == "editor":
        stage_editor(read_facts(argv[2]), argv[3], argv[4])
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    finish(stage)


if __name__ == "__main__":
    main(sys.argv)
