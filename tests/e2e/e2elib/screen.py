"""The terminal's window as a person and a screen reader see it: controls found by their
accessible names in the accessibility tree, pressed and typed into with real X input
events at their screen extents, texts read back from the tree, screenshots of the
display."""

import os
import re
import struct
import subprocess
import time
import zlib

pyatspi = None  # imported once the session's accessibility bus runs (see Screen)


class ScreenError(AssertionError):
    pass


def _safe(fn, default=None):
    try:
        return fn()
    except Exception:
        return default


class Control:
    """A snapshot of one accessible: what it is called, where it is, what state it is in."""

    def __init__(self, acc):
        self.acc = acc
        self.name = _safe(lambda: acc.name, "") or ""
        self.role = _safe(lambda: acc.getRoleName(), "") or ""
        states = _safe(lambda: acc.getState(), None)
        self._states = states

    def has(self, state):
        return bool(self._states and self._states.contains(state))

    @property
    def showing(self):
        # The extents are asked of the application every time, while a state set can be
        # a stale copy: an item that grew from nothing keeps "not showing" in the cache.
        return self.extents is not None

    @property
    def enabled(self):
        return self.has(pyatspi.STATE_ENABLED) or self.has(pyatspi.STATE_SENSITIVE)

    @property
    def checked(self):
        return self.has(pyatspi.STATE_CHECKED)

    @property
    def extents(self):
        ext = _safe(lambda: self.acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS))
        if ext is None or ext.width <= 0 or ext.height <= 0:
            return None
        return (ext.x, ext.y, ext.width, ext.height)

    @property
    def text(self):
        """What the control shows: the content of a text field, else its name (labels are
        named by the text they show)."""
        content = _safe(lambda: self.acc.queryText().getText(0, -1))
        if content and self.role in ("text", "password text", "entry", "editbar"):
            return content
        if self.role in ("text", "password text", "entry"):
            return content or ""
        return self.name

    def children(self):
        n = _safe(lambda: self.acc.childCount, 0) or 0
        out = []
        for i in range(n):
            c = _safe(lambda: self.acc.getChildAtIndex(i))
            if c is not None:
                out.append(Control(c))
        return out

    def __repr__(self):
        return f"<{self.role} {self.name!r} {self.extents}>"


class Screen:
    def __init__(self, session, pid, step_timeout=20):
        self.session = session
        self.pid = pid
        self.env = session.env
        self.timeout = step_timeout
        self._app = None
        global pyatspi
        if pyatspi is None:
            # The driver joins the run's own session bus and display before it asks the
            # accessibility bus for anything.
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = session.env["DBUS_SESSION_BUS_ADDRESS"]
            os.environ["DISPLAY"] = session.env["DISPLAY"]
            import pyatspi as module
            pyatspi = module
            # A terminal busy for a moment (printing blocks it) must not make the calls
            # fail: libatspi gives up on an application after a short default wait.
            from gi.repository import Atspi
            Atspi.set_timeout(10000, 30000)

    # -- the tree --------------------------------------------------------------------

    def app(self, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(_safe(lambda: desktop.childCount, 0) or 0):
                a = _safe(lambda: desktop.getChildAtIndex(i))
                if a is not None and _safe(lambda: a.get_process_id()) == self.pid:
                    from gi.repository import Atspi
                    _safe(lambda: a.set_cache_mask(Atspi.Cache.NONE))
                    self._app = a
                    return a
            if time.monotonic() > deadline:
                raise ScreenError("the terminal never appeared in the accessibility tree")
            time.sleep(0.3)

    def controls(self, showing_only=True, _again=True):
        """Every control of the window, depth first; hidden subtrees are left out."""
        app = self._app or self.app()
        if _again and not (_safe(lambda: app.childCount, 0) or 0):
            # The application's entry went stale (its window was rebuilt): look it up anew.
            self._app = None
            return self.controls(showing_only, _again=False)
        _safe(lambda: app.clear_cache())
        out = []
        stack = [Control(app)]
        while stack:
            c = stack.pop()
            # A window is walked even when its extents do not answer in time.
            if c.acc is not app and showing_only and c.role != "frame" and not c.showing:
                continue
            out.append(c)
            stack.extend(reversed(c.children()))
        return out[1:]

    def query(self, name=None, role=None, showing_only=True):
        rx = re.compile(name) if isinstance(name, str) else name
        out = []
        for c in self.controls(showing_only):
            if role and c.role != role:
                continue
            if rx is not None and not rx.fullmatch(c.name):
                continue
            out.append(c)
        return out

    def find(self, name=None, role=None, timeout=None, showing_only=True, what=None):
        """The one shown control whose accessible name matches the regular expression."""
        found = self.wait(lambda: self.query(name, role, showing_only) or None, timeout,
                          what or f"a control named {name!r}" + (f" ({role})" if role else ""))
        return found[0]

    def absent(self, name, timeout=None, what=None):
        self.wait(lambda: not self.query(name), timeout, what or f"{name!r} to go away")

    def wait(self, predicate, timeout=None, what="the screen", interval=0.15):
        timeout = self.timeout if timeout is None else timeout
        deadline = time.monotonic() + timeout
        last_exc = None
        while True:
            try:
                value = predicate()
                if value:
                    return value
            except ScreenError as exc:
                last_exc = exc
            if time.monotonic() > deadline:
                msg = f"timed out after {timeout:.0f} s waiting for {what}"
                if last_exc:
                    msg += f" ({last_exc})"
                raise ScreenError(msg)
            time.sleep(interval)

    def dump(self, showing_only=True):
        return "\n".join(f"{c.role:14} {c.name!r} {c.extents} "
                         f"{'enabled' if c.enabled else 'disabled'}"
                         for c in self.controls(showing_only))

    # -- input -----------------------------------------------------------------------

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True, timeout=15,
                       stdout=subprocess.DEVNULL)

    def click(self, control, button=1):
        if isinstance(control, str):
            control = self.find(control)
        ext = control.extents
        if ext is None:
            raise ScreenError(f"{control!r} is not on the screen")
        x, y, w, h = ext
        self.xdotool("mousemove", "--sync", x + w // 2, y + h // 2)
        self.xdotool("click", button)

    def keys(self, *names):
        """Presses and releases keys, one after the other, as the keyboard does (X key names:
        "F3", "k", "Return", "KP_Enter"); they go to the window that has the keyboard."""
        for name in names:
            self.xdotool("key", "--clearmodifiers", name)

    def type_into(self, control, text):
        self.click(control)
        self.xdotool("key", "--clearmodifiers", "ctrl+a")
        self.xdotool("key", "BackSpace")
        if text:
            self.xdotool("type", "--delay", "15", "--clearmodifiers", text)

    # -- screenshots -----------------------------------------------------------------

    def screenshot(self, path):
        xwd = subprocess.run(["xwd", "-root", "-silent"], env=self.env, check=True,
                             stdout=subprocess.PIPE, timeout=30).stdout
        with open(path, "wb") as f:
            f.write(xwd_to_png(xwd))


def xwd_to_png(data):
    """A 24/32-bit TrueColor XWD dump (what xwd writes for an Xvfb screen) as a PNG."""
    hdr = struct.unpack(">25I", data[:100])
    header_size, _, _, depth, width, height = hdr[:6]
    byte_order, bpp, bytes_per_line, ncolors = hdr[7], hdr[11], hdr[12], hdr[19]
    if bpp not in (24, 32):
        raise ValueError(f"unsupported XWD pixel size {bpp}")
    step = bpp // 8
    pixels = data[header_size + ncolors * 12:]
    rows = []
    for y in range(height):
        row = pixels[y * bytes_per_line: y * bytes_per_line + width * step]
        rgb = bytearray(width * 3)
        if byte_order == 0:  # LSBFirst: B G R [X]
            rgb[0::3], rgb[1::3], rgb[2::3] = row[2::step], row[1::step], row[0::step]
        else:  # MSBFirst: [X] R G B
            o = step - 3
            rgb[0::3], rgb[1::3], rgb[2::3] = row[o::step], row[o + 1::step], row[o + 2::step]
        rows.append(b"\x00" + bytes(rgb))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 6))
            + chunk(b"IEND", b""))
