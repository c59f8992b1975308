#!/usr/bin/env python3
"""Stands in for the window process: speaks the frames on descriptor 3,
writes each frame it reads to the file named first, one a line, and
answers as the real one would. The second argument, if any, names a way
to misbehave, and the third the launches that do (counted in the file
named first plus ".launches", as "1,3"; every one unless given):

  silent           answers no ping once it has shown a window
  quits-first      the first window ever asked of it (by the file) meets
                   a process that has just decided to end
  zero-flood       writes zero bytes without end: empty frames
  made-up-labels   says where 100 windows that are none of the program's
                   are, a MiB each
  over-limit       starts a frame longer than the channel allows
  says-one-thing   says one thing and exits
  stops            stops itself before it has said anything
"""
import json
import os
import signal
import struct
import sys

channel = os.fdopen(3, "r+b", buffering=0)
heard = open(sys.argv[1], "a", buffering=1)
with open(sys.argv[1] + ".launches", "a+") as launches:
    launches.write("launch\n")
    launches.seek(0)
    launch = len(launches.readlines())
when = sys.argv[3] if len(sys.argv) > 3 else "all"
misbehaves = when == "all" or str(launch) in when.split(",")
mode = sys.argv[2] if len(sys.argv) > 2 and misbehaves else ""
goes_silent = mode == "silent"
silent = False


def read_exactly(size):
    data = b""
    while len(data) < size:
        try:
            chunk = channel.read(size - len(data))
        except ConnectionResetError:
            chunk = b""
        if not chunk:
            sys.exit(0)  # the core has gone
        data += chunk
    return data


def send(message):
    text = json.dumps(message).encode()
    channel.write(struct.pack(">I", len(text)) + text)


PLACE = {"x": 10, "y": 20, "width": 380, "height": 520, "above": True, "resume": "view=widget"}

if mode == "stops":
    os.kill(os.getpid(), signal.SIGSTOP)
if mode == "zero-flood":
    zeros = bytes(64 * 1024)
    while True:
        channel.write(zeros)
if mode == "over-limit":
    channel.write(struct.pack(">I", (8 << 20) + 1) + b"{")
    while True:
        signal.pause()  # ended by the core, not by the channel's end

while True:
    (size,) = struct.unpack(">I", read_exactly(4))
    frame = read_exactly(size).decode()
    heard.write(frame + "\n")
    message = json.loads(frame)
    kind = message["type"]
    if kind == "start" and mode == "says-one-thing":
        send({"type": "gone", "label": "main"})
        sys.exit(1)
    if kind == "start" and mode == "made-up-labels":
        huge = dict(PLACE, resume="view=" + "x" * (1 << 20))
        send({"type": "window", "label": "main", "shown": False, "place": huge})
        for i in range(100):
            send({"type": "window", "label": "made-up-%d" % i, "shown": True, "place": huge})
    if kind == "start" and mode == "quits-first":
        send({"type": "log", "line": "ready"})
    if kind == "show" and mode == "quits-first" and open(sys.argv[1]).read().count('"show"') == 1:
        sys.exit(0)
    if kind == "ping" and not silent:
        send({"type": "pong", "seq": message["seq"]})
    elif kind == "show":
        label = message["label"]
        send({"type": "log", "line": "shown: " + label + "\n[forged]"})
        send({"type": "window", "label": label, "shown": True, "place": PLACE})
        silent = goes_silent
        send({"type": "call", "call": 1, "label": label, "uri": "calmora://app/index.html",
              "message": '{"id":1,"cmd":"get_version"}'})
    elif kind == "act" and message["action"] == "Close":
        send({"type": "gone", "label": message["label"]})
    elif kind == "choose_path":
        send({"type": "chosen", "request": message["request"], "path": "/tmp/chosen.csv"})
    elif kind == "event" and message["name"] == "end":
        sys.exit(int(message["payload"]))
