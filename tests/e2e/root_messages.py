#!/usr/bin/env python3
"""A small X client for the tests: prints every client message sent to the
root window (what a program asks of the window manager, such as Wine's
_NET_WM_STATE for FlashWindowEx), one JSON line each, until a stop file
appears or the time runs out.

    root_messages.py <output file> <stop file> [seconds]

Each line: {"window": <id>, "type": <atom name>, "data": [<five longs>],
"names": [<atom name of each long, or null>]}. The first line is
{"ready": true}, written once the root window's events are selected, so a
test starts what it watches only after it.

Xlib through ctypes: nothing beyond Python's standard library and libX11.
"""
import ctypes
import ctypes.util
import json
import os
import sys
import time

CLIENT_MESSAGE = 33
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class ClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("l", ctypes.c_long * 5),
    ]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", ClientMessageEvent), ("pad", ctypes.c_long * 24)]


def main():
    out_path, stop_path = sys.argv[1], sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 120.0
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x.XPending.argtypes = [ctypes.c_void_p]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(Event)]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XGetAtomName.restype = ctypes.c_void_p
    x.XGetAtomName.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XFree.argtypes = [ctypes.c_void_p]
    # Asking the name of a long that is no atom is an X error: the default
    # handler would end the program, so a handler that ignores them.
    handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
    ignore = handler_type(lambda display, error: 0)
    x.XSetErrorHandler(ignore)

    display = x.XOpenDisplay(None)
    if not display:
        print("root_messages: no X display", file=sys.stderr)
        return 1

    def atom_name(atom):
        if atom <= 0 or atom > 0x1FFFFFFF:
            return None
        name = x.XGetAtomName(display, atom)
        if not name:
            return None
        text = ctypes.cast(name, ctypes.c_char_p).value.decode("latin-1")
        x.XFree(name)
        return text

    root = x.XDefaultRootWindow(display)
    x.XSelectInput(display, root, SUBSTRUCTURE_NOTIFY_MASK)
    x.XSync(display, 0)
    with open(out_path, "w", encoding="utf-8") as out:
        out.write(json.dumps({"ready": True}) + "\n")
        out.flush()
        deadline = time.monotonic() + seconds
        event = Event()
        while time.monotonic() < deadline and not os.path.exists(stop_path):
            if not x.XPending(display):
                time.sleep(0.02)
                continue
            x.XNextEvent(display, ctypes.byref(event))
            if event.type != CLIENT_MESSAGE:
                continue
            message = event.client
            data = [int(value) for value in message.l]
            line = {"window": message.window, "type": atom_name(message.message_type), "data": data,
                    "names": [atom_name(value) for value in data]}
            out.write(json.dumps(line) + "\n")
            out.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
