#!/usr/bin/env python3
"""Small X11 helper for the screenshot script, using only libX11 and libXtst.

  x11tool.py wait-window TITLE [SECONDS]   wait until a window titled TITLE exists
  x11tool.py focus TITLE                   give the keyboard focus to that window
  x11tool.py type TEXT                     type plain ASCII letters and digits
  x11tool.py key KEYSYM                    press one key (Tab, Return, ...)
  x11tool.py grab FILE.png                 save the whole screen as PNG
"""
import ctypes
import ctypes.util
import struct
import sys
import time
import zlib

xlib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
xtst = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xtst") or "libXtst.so.6")

Window = ctypes.c_ulong
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XDefaultRootWindow.restype = Window
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XDefaultScreen.argtypes = [ctypes.c_void_p]
xlib.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
xlib.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
xlib.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                            ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
xlib.XFetchName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_char_p)]
xlib.XFree.argtypes = [ctypes.c_void_p]
xlib.XSetInputFocus.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_ulong]
xlib.XRaiseWindow.argtypes = [ctypes.c_void_p, Window]
xlib.XFlush.argtypes = [ctypes.c_void_p]
xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xlib.XStringToKeysym.restype = ctypes.c_ulong
xlib.XStringToKeysym.argtypes = [ctypes.c_char_p]
xlib.XKeysymToKeycode.restype = ctypes.c_ubyte
xlib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


xlib.XGetImage.restype = ctypes.POINTER(XImage)
xlib.XGetImage.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                           ctypes.c_ulong, ctypes.c_int]

ZPixmap = 2
RevertToParent = 2
CurrentTime = 0


def open_display():
    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("x11tool: cannot open the X display")
    return display


def find_window(display, title):
    stack = [xlib.XDefaultRootWindow(display)]
    while stack:
        window = stack.pop()
        name = ctypes.c_char_p()
        if xlib.XFetchName(display, window, ctypes.byref(name)) and name.value is not None:
            found = name.value.decode("utf-8", "replace").startswith(title)
            xlib.XFree(name)
            if found:
                return window
        root, parent = Window(), Window()
        children = ctypes.POINTER(Window)()
        count = ctypes.c_uint()
        if xlib.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                           ctypes.byref(count)):
            stack.extend(children[i] for i in range(count.value))
            if children:
                xlib.XFree(children)
    return None


def press(display, keysym_name):
    code = xlib.XKeysymToKeycode(display, xlib.XStringToKeysym(keysym_name.encode()))
    if code == 0:
        sys.exit("x11tool: no key for " + keysym_name)
    xtst.XTestFakeKeyEvent(display, code, True, CurrentTime)
    xtst.XTestFakeKeyEvent(display, code, False, CurrentTime)
    xlib.XSync(display, False)
    time.sleep(0.02)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def grab(display, path):
    screen = xlib.XDefaultScreen(display)
    width, height = xlib.XDisplayWidth(display, screen), xlib.XDisplayHeight(display, screen)
    image = xlib.XGetImage(display, xlib.XDefaultRootWindow(display), 0, 0, width, height, 0xFFFFFFFF,
                           ZPixmap).contents
    if image.bits_per_pixel != 32:
        sys.exit("x11tool: only 24/32-bit screens are supported (start Xvfb with -screen 0 WxHx24)")
    raw = ctypes.string_at(image.data, image.bytes_per_line * height)
    rows = bytearray()
    for y in range(height):
        line = raw[y * image.bytes_per_line: y * image.bytes_per_line + width * 4]
        rgb = bytearray(width * 3)
        rgb[0::3] = line[2::4]
        rgb[1::3] = line[1::4]
        rgb[2::3] = line[0::4]
        rows += b"\0" + rgb
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header)
                  + png_chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + png_chunk(b"IEND", b""))


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    display = open_display()
    command, argument = argv[1], argv[2]
    if command == "wait-window":
        deadline = time.time() + (float(argv[3]) if len(argv) > 3 else 30)
        while find_window(display, argument) is None:
            if time.time() > deadline:
                sys.exit("x11tool: no window titled " + argument)
            time.sleep(0.2)
    elif command == "focus":
        window = find_window(display, argument)
        if window is None:
            sys.exit("x11tool: no window titled " + argument)
        xlib.XRaiseWindow(display, window)
        xlib.XSetInputFocus(display, window, RevertToParent, CurrentTime)
        xlib.XSync(display, False)
    elif command == "type":
        for ch in argument:
            press(display, ch)
    elif command == "key":
        press(display, argument)
    elif command == "grab":
        grab(display, argument)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
