#!/usr/bin/env python3
"""Drives a running Audacity for the Audacity host test (standard library only).

  drive.py render FACTS INPUT OUTDIR PROGRAM...
      waits until Audacity answers on its scripting pipe, lists its commands, then for each
      factory program number: a fresh copy of INPUT in an empty project, the effect applied
      with the program as its preset, the result exported to OUTDIR/program-N.wav
  drive.py editor FACTS INPUT SHOT
      imports INPUT, opens the effect from Audacity's Effect menu with the keyboard (a script
      command applies an effect without its dialog), and saves the editor's window to SHOT

Facts go to FACTS as "key<TAB>value" lines for check.py. Every wait has a deadline; a failure
writes an "error" fact and ends with exit status 1. Audacity itself is left running: the caller
ends it by killing its process group (quitting through the menu asks to save the project).
"""
import ctypes
import errno
import os
import re
import select
import subprocess
import sys
import time

from check import PROGRAM_NAMES

TO_PIPE = f"/tmp/audacity_script_pipe.to.{os.getuid()}"
FROM_PIPE = f"/tmp/audacity_script_pipe.from.{os.getuid()}"
COMMAND_ID = "Kiv-filter"   # the script id Audacity derives from the effect's name
DIALOG_TITLE = "KIV-Filter"
EDITOR_SIZE = "520x480"
START_SECONDS = 60          # until Audacity answers its first command
COMMAND_SECONDS = 60        # for each command
WINDOW_SECONDS = 20         # for a menu or dialog window to appear

# The Effect menu's mnemonic in Audacity 3.2's English menus ("Effe&ct").
EFFECT_MENU_KEYS = "Alt_L+c"


class Failure(Exception):
    pass


class Facts:
    def __init__(self, path):
        self.file = open(path, "w", encoding="utf-8")

    def add(self, key, value):
        self.file.write(f"{key}\t{value}\n")
        self.file.flush()


class ScriptPipe:
    """Audacity's scripting pipe: one command line out, its reply back up to the line
    "BatchCommand finished: ..." and an empty line."""

    def __init__(self):
        self.to_fd = None
        self.from_fd = None
        self.pending = b""

    def open(self, deadline):
        # The server opens its command pipe for reading first. A non-blocking open for writing
        # fails until it does, so a missing or hung Audacity cannot block this script.
        while True:
            try:
                self.to_fd = os.open(TO_PIPE, os.O_WRONLY | os.O_NONBLOCK)
                break
            except OSError as e:
                if e.errno not in (errno.ENXIO, errno.ENOENT) or time.monotonic() > deadline:
                    raise Failure(f"Audacity's scripting pipe {TO_PIPE} did not open ({e.strerror})")
                time.sleep(0.1)
        os.set_blocking(self.to_fd, True)
        self.from_fd = os.open(FROM_PIPE, os.O_RDONLY | os.O_NONBLOCK)
        self.pending = b""

    def close(self):
        for fd in (self.to_fd, self.from_fd):
            if fd is not None:
                os.close(fd)
        self.to_fd = self.from_fd = None

    def send(self, command, seconds):
        """The reply's text, or None when none came within the time."""
        os.write(self.to_fd, (command + "\n").encode())
        deadline = time.monotonic() + seconds
        while True:
            end = self.pending.find(b"BatchCommand finished")
            if end >= 0:
                blank = self.pending.find(b"\n\n", end)
                if blank >= 0:
                    reply, self.pending = self.pending[:blank], self.pending[blank + 2:]
                    return reply.decode("utf-8", "replace")
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.from_fd], [], [], left)
            if ready:
                # Before Audacity opens its end for writing, a read finds no data and no writer.
                data = os.read(self.from_fd, 65536)
                if data:
                    self.pending += data
                else:
                    time.sleep(0.05)

    def connect(self):
        # A command sent while Audacity is still starting is lost without a reply, and the pipe
        # stays silent; an Audacity that sees its pipe closed opens it anew, and a client that
        # came in between finds the old one closed. Ask a harmless question, and reconnect
        # until one is answered.
        deadline = time.monotonic() + START_SECONDS
        while True:
            self.open(deadline)
            try:
                if self.send("Help: Command=Help", 3) is not None:
                    return
            except BrokenPipeError:
                time.sleep(0.2)
            self.close()
            if time.monotonic() > deadline:
                raise Failure(f"Audacity did not answer on its scripting pipe within {START_SECONDS} s")

    def run(self, command):
        reply = self.send(command, COMMAND_SECONDS)
        if reply is None:
            raise Failure(f"no reply to '{command}' within {COMMAND_SECONDS} s (a dialog may be open)")
        if not reply.rstrip().endswith("BatchCommand finished: OK"):
            raise Failure(f"'{command}' failed: {reply.strip()}")
        return reply


def fresh_copy(pipe, input_path):
    """An empty project holding only INPUT, all of it selected."""
    pipe.run("SelectAll:")
    pipe.run("RemoveTracks:")
    pipe.run(f'Import2: Filename="{input_path}"')
    pipe.run("SelectAll:")


def render(facts, input_path, out_dir, programs):
    pipe = ScriptPipe()
    pipe.connect()
    listing = pipe.run("GetInfo: Type=Commands Format=JSON")
    match = re.search(r'\{ *"id":"' + re.escape(COMMAND_ID) + r'", *"name":"([^"]*)"', listing)
    facts.add("command.id", COMMAND_ID if match else "")
    facts.add("command.name", match.group(1) if match else "")
    for number in programs:
        name = PROGRAM_NAMES[number]
        out_path = os.path.join(out_dir, f"program-{number}.wav")
        fresh_copy(pipe, input_path)
        pipe.run(f'{COMMAND_ID}: Use_Preset="Factory Preset:{name}"')
        pipe.run(f'Export2: Filename="{out_path}" NumChannels=2')
        facts.add(f"render.{number}", out_path)
    pipe.close()


class Keyboard:
    """Key presses through the X server's test extension, into a window given the focus."""

    def __init__(self):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            raise Failure("cannot open the X display")

    def focus(self, window_id):
        revert_to_parent = 2
        self.x11.XSetInputFocus(self.display, int(window_id, 16), revert_to_parent, 0)
        self.x11.XFlush(self.display)
        time.sleep(0.3)

    def press(self, keys):
        """Presses "A+B" as a chord: each key down in turn, then up in reverse order."""
        codes = [self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(k.encode()))
                 for k in keys.split("+")]
        if 0 in codes:
            raise Failure(f"the X server has no key for '{keys}'")
        for down in (True, False):
            for code in codes if down else reversed(codes):
                self.xtst.XTestFakeKeyEvent(self.display, code, down, 0)
                self.x11.XFlush(self.display)
                time.sleep(0.02)
        time.sleep(0.3)


WINDOW_LINE = re.compile(r'^\s*(0x[0-9a-f]+) (.*?)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$')


def windows(tree=False):
    """(id, name, width, height, x, y) of the root's children, or of every window."""
    text = subprocess.run(["xwininfo", "-root", "-tree" if tree else "-children"],
                          capture_output=True, text=True, timeout=10, check=True).stdout
    result = []
    for line in text.splitlines():
        m = WINDOW_LINE.match(line)
        if m:
            result.append((m.group(1), m.group(2), int(m.group(3)), int(m.group(4)),
                           int(m.group(5)), int(m.group(6)), len(line) - len(line.lstrip())))
    return result


def wait_for(what, find):
    deadline = time.monotonic() + WINDOW_SECONDS
    while time.monotonic() < deadline:
        found = find()
        if found:
            return found
        time.sleep(0.2)
    raise Failure(f"{what} did not appear within {WINDOW_SECONDS} s")


def editor_window():
    """The innermost window of exactly the editor's size inside the effect's dialog."""
    tree = windows(tree=True)
    for i, (wid, name, w, h, x, y, depth) in enumerate(tree):
        if name.startswith(f'"{DIALOG_TITLE}"'):
            found = None
            for inner in tree[i + 1:]:
                if inner[6] <= depth:
                    break
                if f"{inner[2]}x{inner[3]}" == EDITOR_SIZE:
                    found = (wid, inner)
            if found:
                return found
    return None


def editor(facts, input_path, shot_path):
    pipe = ScriptPipe()
    pipe.connect()
    fresh_copy(pipe, input_path)
    project = os.path.splitext(os.path.basename(input_path))[0]
    main = wait_for("Audacity's project window",
                    lambda: [w for w in windows() if w[1].startswith(f'"{project}"')])[0]
    keyboard = Keyboard()
    before = {w[0] for w in windows()}
    keyboard.focus(main[0])
    keyboard.press(EFFECT_MENU_KEYS)
    wait_for("the Effect menu", lambda: [w for w in windows() if w[0] not in before and w[2] > 50 and w[3] > 50])
    # With the effects grouped by kind, a kind with a single effect is listed as that effect,
    # and VST comes last: the menu's last item, the first one upwards, opens our dialog.
    keyboard.press("Up")
    keyboard.press("Return")
    dialog, inner = wait_for(f"the '{DIALOG_TITLE}' dialog with a {EDITOR_SIZE} editor", editor_window)
    facts.add("dialog.id", dialog)
    facts.add("editor.id", inner[0])
    facts.add("editor.size", f"{inner[2]}x{inner[3]}")
    facts.add("editor.position", f"{inner[4]},{inner[5]}")
    # Let the editor paint, then take its window's pixels.
    time.sleep(1.5)
    subprocess.run(["import", "-window", inner[0], shot_path], timeout=30, check=True)
    facts.add("editor.shot", shot_path)
    # The dialog is modal and holds the pipe's next reply; the caller ends Audacity.


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    facts = Facts(argv[2])
    try:
        if argv[1] == "render":
            render(facts, argv[3], argv[4], [int(p) for p in argv[5:]])
        elif argv[1] == "editor":
            editor(facts, argv[3], argv[4])
        else:
            print(__doc__, file=sys.stderr)
            sys.exit(2)
    except (Failure, OSError, subprocess.SubprocessError) as e:
        facts.add("error", str(e))
        print(f"audacity test: {e}", file=sys.stderr)
        # What the screen showed, for whoever looks into it (a dialog, a menu, nothing).
        shot = os.path.join(os.path.dirname(os.path.abspath(argv[2])), f"failed-{argv[1]}.png")
        subprocess.run(["import", "-window", "root", shot], timeout=30, check=False)
        print(f"audacity test: the screen at the failure: {shot}", file=sys.stderr)
        sys.exit(1)
    facts.add("done", argv[1])


if __name__ == "__main__":
    main(sys.argv)
