#!/usr/bin/env python3
"""The road of a 12-card ticket, end to end, with everything real: a gameserver with a
fresh database on a loopback port behind a test CA, a Secret Service for the remembered
password, a private CUPS scheduler whose default printer is a cups-pdf queue, and the
terminal in a real window under Xvfb. The road is driven only as an agent drives it
(X input events at the controls' screen extents) and read as a screen reader reads it
(the accessibility tree).

    road.py --build BUILD_DIR [--source SOURCE_DIR] [--keep] [--only N[,N...]]

Every step leaves BUILD_DIR/e2e-screenshots/NN-step.png; a failing step is named, keeps
its screenshot, and the logs of the run are copied next to it. Exits 77 (skipped) when
a prerequisite is missing, except under CI=true, where that is a failure.
"""

import argparse
import datetime
import importlib.util
import os
import shutil
import signal
import sys
import time
import traceback

SKIP = 77
SYSTEM_PYTHON = "/usr/bin/python3"


def _reexec_with_system_python():
    """pyatspi and gi come as Debian packages; another python3 first on PATH lacks them."""
    if importlib.util.find_spec("pyatspi") is not None:
        return
    if os.path.exists(SYSTEM_PYTHON) and os.path.realpath(sys.executable) != os.path.realpath(SYSTEM_PYTHON) \
            and not os.environ.get("E2E_REEXEC"):
        os.environ["E2E_REEXEC"] = "1"
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON] + sys.argv)


_reexec_with_system_python()

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)


def missing_prerequisites(args):
    missing = []
    # Only looked up: importing it connects to an accessibility bus that is not there yet.
    if importlib.util.find_spec("pyatspi") is None:
        missing.append("python3-pyatspi (no module pyatspi for " + sys.executable + ")")
    for tool, package in (("Xvfb", "xvfb"), ("xdotool", "xdotool"), ("xwd", "x11-apps"),
                          ("dbus-daemon", "dbus"), ("dbus-send", "dbus"),
                          ("gnome-keyring-daemon", "gnome-keyring"), ("cupsd", "cups-daemon"),
                          ("lpadmin", "cups-client"), ("lpstat", "cups-client"),
                          ("zbarimg", "zbar-tools"), ("pdftoppm", "poppler-utils"),
                          ("pdftotext", "poppler-utils"), ("openssl", "openssl")):
        if shutil.which(tool) is None and not os.path.exists("/usr/sbin/" + tool):
            missing.append(f"{tool} (package {package})")
    for path, package in (("/usr/libexec/at-spi-bus-launcher", "at-spi2-core"),
                          ("/usr/lib/cups/backend/cups-pdf", "printer-driver-cups-pdf"),
                          ("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd", "printer-driver-cups-pdf")):
        if not os.path.exists(path):
            missing.append(f"{path} (package {package})")
    if os.geteuid() != 0:
        missing.append("root (the cups-pdf backend runs only under a scheduler started as root)")
    elif not os.access("/etc/cups", os.W_OK):
        missing.append("a writable /etc/cups (cups-pdf reads its queue settings only there)")
    for path, what in ((args.terminal, "the terminal binary"), (args.gameserver, "the gameserver binary"),
                       (args.make_certs, "scripts/make-certs"),
                       (os.path.join(args.source, "scripts", "cups-sandbox"), "scripts/cups-sandbox")):
        if not (path and os.access(path, os.X_OK)):
            missing.append(f"{what} ({path})")
    return missing


def pin_time_zone():
    """The road checks today's report on the tickets it buys, and the terminal asks for
    its own today: the road, the terminal and the gameserver run in a time zone where it is
    about noon now, so no run comes near a local midnight, however long it takes."""
    now = datetime.datetime.now(datetime.timezone.utc)
    offset = round(12 - (now.hour + now.minute / 60))  # hours east of UTC, -12..12
    os.environ["TZ"] = f"NOON{-offset:+d}"  # POSIX counts hours west of UTC
    time.tzset()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", required=True, help="the build folder")
    ap.add_argument("--source", default=os.path.dirname(os.path.dirname(HERE)))
    ap.add_argument("--terminal")
    ap.add_argument("--gameserver")
    ap.add_argument("--interval", type=int, default=300,
                    help="seconds between 12-card draws (the road places its draw with the server's clock)")
    ap.add_argument("--keep", action="store_true", help="keep the run's temporary folder")
    ap.add_argument("--only", help="run the road up to the highest of these step numbers")
    ap.add_argument("--budget", type=float, default=900,
                    help="seconds the whole road may take before it gives up")
    args = ap.parse_args()
    args.build = os.path.abspath(args.build)
    args.terminal = args.terminal or os.path.join(args.build, "client", "terminal")
    args.gameserver = args.gameserver or os.path.join(args.build, "gameserver", "gameserver")
    args.make_certs = os.path.join(args.source, "scripts", "make-certs")

    missing = missing_prerequisites(args)
    if missing:
        print("e2e: cannot run the ticket road here; missing:")
        for m in missing:
            print("  - " + m)
        if os.environ.get("CI", "").lower() == "true":
            print("e2e: under CI every prerequisite must be present: failing")
            return 1
        return SKIP

    pin_time_zone()
    from road_steps import Road
    road = Road(args)

    # ctest ends a test that runs out of time with SIGTERM: the services still go down.
    def interrupted(signum, frame):
        raise KeyboardInterrupt(f"signal {signum}")
    signal.signal(signal.SIGTERM, interrupted)
    signal.signal(signal.SIGHUP, interrupted)
    signal.signal(signal.SIGALRM, interrupted)
    signal.alarm(int(args.budget))
    try:
        return road.run()
    except KeyboardInterrupt as exc:
        print(f"e2e: interrupted ({exc}) during step {road.current or 'setup'}")
        return 1
    finally:
        signal.alarm(0)
        road.shutdown()


if __name__ == "__main__":
    sys.exit(main())
