"""Starts and stops the services the road needs, each in its own process group, all
under one private temporary folder, so that nothing outside it is touched and nothing
outlives the run (even when a step fails or the run is interrupted)."""

import json
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time


class ServiceError(RuntimeError):
    pass


def wait_until(predicate, timeout, what, interval=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise ServiceError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


class Session:
    """One run: a temporary root, the environment every child sees, and every process
    started for the run (stopped in reverse order by stop())."""

    def __init__(self, keep=False):
        self.root = tempfile.mkdtemp(prefix="terminal-e2e-")
        os.chmod(self.root, 0o755)  # the CUPS filters run as an unprivileged user
        self.keep = keep
        self.procs = []  # (name, Popen)
        self.cleanups = []  # callables run after the processes are gone
        home = self.path("home")
        runtime = self.path("run")
        os.makedirs(runtime, mode=0o700)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "LANG": "C.UTF-8",
            "TZ": os.environ.get("TZ", "UTC"),
        }
        for d in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
            os.makedirs(self.env[d], exist_ok=True)
        self._start_reaper()

    def _start_reaper(self):
        """A watcher that outlives a driver killed hard (a crash skips every finally): when
        the driver's process is gone it ends the process groups and removes the files
        listed in the run folder."""
        self.groups_file = self.path("groups")
        self.files_file = self.path("outside-files")
        open(self.groups_file, "w").close()
        open(self.files_file, "w").close()
        script = (
            'while kill -0 "$1" 2>/dev/null; do sleep 1; done; '
            'while read -r g; do kill -9 "-$g" 2>/dev/null; done < "$2/groups"; '
            'while read -r f; do rm -f -- "$f"; done < "$2/outside-files"; '
            '[ -e "$2/keep" ] || rm -rf -- "$2"')
        self._reaper = subprocess.Popen(["sh", "-c", script, "reaper", str(os.getpid()), self.root],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
        if self.keep:
            open(self.path("keep"), "w").close()

    def _note(self, listfile, value):
        with open(listfile, "a") as f:
            f.write(f"{value}\n")

    def path(self, *parts):
        p = os.path.join(self.root, *parts)
        return p

    def logfile(self, name):
        os.makedirs(self.path("logs"), exist_ok=True)
        return open(self.path("logs", name + ".log"), "ab")

    # -- processes -------------------------------------------------------------------

    def spawn(self, name, argv, stdout=None, stdin=subprocess.DEVNULL, env=None):
        log = self.logfile(name)
        proc = subprocess.Popen(
            argv,
            stdin=stdin,
            stdout=stdout if stdout is not None else log,
            stderr=log,
            env=env or self.env,
            start_new_session=True,
            cwd=self.root,
        )
        log.close()
        self.procs.append((name, proc))
        self._note(self.groups_file, proc.pid)
        return proc

    def run(self, name, argv, input=None, timeout=60, check=True, env=None):
        """A short command of the run, waited for."""
        with self.logfile(name) as log:
            res = subprocess.run(argv, input=input, stdout=subprocess.PIPE, stderr=log,
                                 env=env or self.env, timeout=timeout, cwd=self.root)
        if check and res.returncode != 0:
            raise ServiceError(f"{name}: {' '.join(argv)} exited with {res.returncode}; "
                               f"see {self.path('logs', name + '.log')}")
        return res.stdout.decode(errors="replace")

    def alive(self, proc):
        return proc.poll() is None

    def stop(self):
        for name, proc in reversed(self.procs):
            self._end(proc)
        self.procs.clear()
        for fn in reversed(self.cleanups):
            try:
                fn()
            except Exception as exc:  # cleanup goes on whatever one step does
                print(f"e2e: cleanup: {exc}")
        self.cleanups.clear()
        if not self.keep:
            shutil.rmtree(self.root, ignore_errors=True)
        # Everything is down: the watcher has nothing left to do.
        if self._reaper.poll() is None:
            os.killpg(self._reaper.pid, signal.SIGKILL)
            self._reaper.wait()

    @staticmethod
    def _end(proc):
        if proc.poll() is not None:
            return
        # The process and whatever it forked share its own process group.
        for sig, wait in ((signal.SIGTERM, 5), (signal.SIGKILL, 5)):
            try:
                os.killpg(proc.pid, sig)
            except ProcessLookupError:
                return
            try:
                proc.wait(wait)
                break
            except subprocess.TimeoutExpired:
                continue
        # Children that left the group (daemons) are still in it by pgid; a last sweep.
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    # -- display, session bus, keyring, accessibility -------------------------------

    def start_display(self, geometry="1280x800x24"):
        r, w = os.pipe()
        proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", geometry, "-nolisten", "tcp",
             "-noreset", "-auth", self.path("xauth")],
            stdin=subprocess.DEVNULL, stdout=self.logfile("xvfb"), stderr=subprocess.STDOUT,
            pass_fds=(w,), env=self.env, start_new_session=True, cwd=self.root)
        os.close(w)
        self.procs.append(("xvfb", proc))
        self._note(self.groups_file, proc.pid)
        # Xvfb writes the number and then a newline, and dies when the second write finds
        # the pipe closed: read through the newline (or to its end) before closing it.
        got = b""
        deadline = time.monotonic() + 20
        while b"\n" not in got:
            ready, _, _ = select.select([r], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                break
            chunk = os.read(r, 64)
            if not chunk:
                break
            got += chunk
        os.close(r)
        number = got.decode().strip() if b"\n" in got else ""
        if not number:
            raise ServiceError("Xvfb did not report its display")
        self.env["DISPLAY"] = ":" + number
        return self.env["DISPLAY"]

    def start_session_bus(self):
        address = "unix:path=" + self.path("run", "bus")
        proc = self.spawn("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                   "--address=" + address])
        wait_until(lambda: os.path.exists(self.path("run", "bus")) or not self.alive(proc),
                   10, "the session bus")
        if not self.alive(proc):
            raise ServiceError("dbus-daemon did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        return address

    def bus_names(self):
        out = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.env, timeout=10)
        return re.findall(r'string "([^"]+)"', out.stdout.decode())

    def start_keyring(self):
        """A Secret Service with an unlocked login keyring of an empty password."""
        proc = self.spawn("keyring", ["gnome-keyring-daemon", "--foreground", "--unlock",
                                      "--components=secrets"],
                          stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
        proc.stdin.write(b"\n")
        proc.stdin.close()
        wait_until(lambda: "org.freedesktop.secrets" in self.bus_names() or not self.alive(proc),
                   15, "the Secret Service on the session bus")
        if not self.alive(proc):
            raise ServiceError("gnome-keyring-daemon did not start")

    def start_accessibility(self):
        launcher = "/usr/libexec/at-spi-bus-launcher"
        proc = self.spawn("atspi", [launcher, "--launch-immediately"])
        wait_until(lambda: "org.a11y.Bus" in self.bus_names() or not self.alive(proc),
                   15, "the accessibility bus")
        if not self.alive(proc):
            raise ServiceError("at-spi-bus-launcher did not start")
        self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        self.env["QT_ACCESSIBILITY"] = "1"
        self.env["NO_AT_BRIDGE"] = "0"

    # -- printing --------------------------------------------------------------------

    def start_cups(self, sandbox):
        """A private CUPS scheduler whose default printer is a cups-pdf queue, set up by
        the project's scripts/cups-sandbox under the run folder."""
        base = self.path("cups")
        res = subprocess.run([sandbox, "start", base], stdout=subprocess.PIPE,
                             stderr=self.logfile("cups-sandbox"), env=self.env, timeout=60)
        pidfile = os.path.join(base, "cupsd.pid")
        if os.path.exists(pidfile):
            # cupsd leads its own session: the watcher ends it by its group.
            with open(pidfile) as f:
                self._note(self.groups_file, f.read().strip())
        self.cleanups.append(lambda: subprocess.run([sandbox, "stop", base], env=self.env,
                                                    timeout=30, stdout=subprocess.DEVNULL,
                                                    stderr=subprocess.DEVNULL))
        if res.returncode != 0:
            raise ServiceError(f"cups-sandbox start exited with {res.returncode}; see "
                               + self.path("logs", "cups-sandbox.log"))
        exported = dict(re.findall(r"^export (\w+)=(.*)$", res.stdout.decode(), re.M))
        self.env["CUPS_SERVER"] = exported["CUPS_SERVER"]
        self.env.pop("PRINTER", None)
        self.env.pop("LPDEST", None)
        self.cups_pdf_dir = exported["CUPS_PDF_OUT"]
        self.cups_log_dir = os.path.join(base, "log")
        for name in os.listdir("/etc/cups"):
            # The queue's own settings file, which the sandbox removes when it stops; noted
            # for the watcher in case the driver dies before that.
            if name.startswith("cups-pdf-sandbox"):
                conf = os.path.join("/etc/cups", name)
                with open(conf, errors="replace") as f:
                    if base in f.read():
                        self._note(self.files_file, conf)

    def printed_pdfs(self):
        """The PDFs the queue has written so far, oldest first."""
        out = []
        for dirpath, _, files in os.walk(self.cups_pdf_dir):
            for name in files:
                if name.lower().endswith(".pdf"):
                    p = os.path.join(dirpath, name)
                    out.append((os.path.getmtime(p), p))
        return [p for _, p in sorted(out)]

    # -- gameserver and terminal ----------------------------------------------------

    def gameserver_env(self):
        """The gameserver's and its admin's environment: the test commands on, so the road
        can move the clock every process on the database reads."""
        return dict(self.env, GAMESERVER_TEST_COMMANDS="1")

    def start_gameserver(self, gameserver, make_certs, interval):
        certs = self.path("certs")
        self.run("make-certs", [make_certs, certs], timeout=120)
        db = self.path("games.db")
        out = self.path("logs", "gameserver.out")
        with open(out, "wb") as f:
            proc = self.spawn("gameserver", [gameserver, "serve", "--db", db,
                                             "--cert", os.path.join(certs, "server.pem"),
                                             "--key", os.path.join(certs, "server.key"),
                                             "--bind", "127.0.0.1", "--port", "0",
                                             "--interval", str(interval)], stdout=f,
                              env=self.gameserver_env())

        def url():
            if not self.alive(proc):
                raise ServiceError("gameserver exited; see " + self.path("logs", "gameserver.log"))
            with open(out) as f:
                m = re.search(r"gameserver listening on (https://\S+)", f.read())
            return m.group(1) if m else None

        self.gameserver_url = wait_until(url, 30, "the gameserver's address")
        self.gameserver_db = db
        self.ca_file = os.path.join(certs, "ca.pem")
        self.gameserver_bin = gameserver
        return self.gameserver_url

    def admin(self, *args, input=None):
        return self.run("gameserver-admin", [self.gameserver_bin, "admin", "--db",
                                             self.gameserver_db, *args], input=input,
                        env=self.gameserver_env())

    def clock(self, *args):
        """Runs a clock command ("show", "advance 12.5", "run", "freeze", ...); returns the
        clock as it prints it (mode, now_ms) with the moment it was read here."""
        out = self.admin("clock", *map(str, args))
        state = json.loads(out.strip().splitlines()[-1])
        state["read_at"] = time.time()
        return state

    def add_agent(self, name, balance, password):
        # The password goes on standard input, never on a command line others can read.
        self.admin("add-agent", name, str(balance), input=(password + "\n").encode())

    def start_terminal(self, terminal, base_url, ca_file=None):
        argv = [terminal, "--base-url", base_url, "--data-dir", self.path("terminal-data")]
        if ca_file:
            argv += ["--ca-file", ca_file]
        env = dict(self.env)
        env.pop("QT_QPA_PLATFORM", None)
        env["QT_QPA_PLATFORM"] = "xcb"
        self.terminal = self.spawn("terminal", argv, env=env)
        self.terminal_data = self.path("terminal-data")
        return self.terminal
