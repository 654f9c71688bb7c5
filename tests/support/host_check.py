"""What the real-host checkers share: recording checks, the facts file a host driver writes,
and 32-bit float WAV files."""

import struct
import sys
from array import array

failures = []


def check(ok, text, quiet=False):
    """Records one check; a quiet check prints only when it fails."""
    if not ok or not quiet:
        print(("  ok    " if ok else "  FAIL  ") + text)
    if not ok:
        failures.append(text)
    return ok


def finish(test, stage):
    """Ends the run when any check failed; `test` names it, e.g. "ardour test"."""
    if failures:
        print(f"{test}, {stage}: {len(failures)} check(s) failed", file=sys.stderr)
        sys.exit(1)


def read_facts(path, error_prefix):
    """Key<TAB>value lines; an "error" key ends the run, its text after `error_prefix`."""
    facts = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("\t")
            facts[key] = value
    if "error" in facts:
        print(f"{error_prefix}{facts['error']}", file=sys.stderr)
        sys.exit(1)
    return facts


def read_wav(path):
    """32-bit float WAV -> (rate, channels, interleaved samples)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAV file")
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body)
        elif cid == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError(f"{path}: no fmt or data chunk")
    tag, channels, rate, _, _, bits = fmt
    if tag not in (3, 0xFFFE) or bits != 32:
        raise ValueError(f"{path}: not 32-bit float (format {tag}, {bits} bits)")
    values = array("f")
    values.frombytes(samples[:len(samples) // 4 * 4])
    return rate, channels, values


def write_wav(path, rate, channels, values):
    payload = array("f", values).tobytes()
    fmt = struct.pack("<HHIIHH", 3, channels, rate, rate * 4 * channels, 4 * channels, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(payload)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(payload)) + payload)

