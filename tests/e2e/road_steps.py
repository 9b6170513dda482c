"""The steps of the road, in the order an agent walks them."""

import datetime
import os
import re
import secrets
import shutil
import time
import traceback

from e2elib.api import GameServer
from e2elib.documents import barcodes, pdf_text
from e2elib.screen import Screen, ScreenError
from e2elib.services import ServiceError, Session, wait_until

AGENT = "agent1"
START_BALANCE = 10000

# Board positions in the board's order, with the card names the ticket prints.
POSITIONS = ["sj", "sq", "sk", "dj", "dq", "dk", "cj", "cq", "ck", "hj", "hq", "hk"]
CARD_CODE = {p: p[1].upper() + p[0].upper() for p in POSITIONS}  # sj -> JS
CARD_NAMES = {1: "JS", 2: "QS", 3: "KS", 4: "JD", 5: "QD", 6: "KD", 7: "JC", 8: "QC", 9: "KC",
              10: "JH", 11: "QH", 12: "KH"}


class StepFailed(AssertionError):
    pass


def check(cond, message):
    if not cond:
        raise StepFailed(message)


class Road:
    STEPS = [
        ("01-login", "log in with remember on; the lobby greets the agent and shows the allowed games"),
        ("02-open-game", "open the 12-card game; the countdown follows the server"),
        ("03-stake", "chips, single cards, a group, a random pick, double, a right-click removal"),
        ("04-buy", "buy: ticket id and balance shown, the ticket printed, the board cleared"),
        ("05-reprint", "reprint: the duplicate printed and matching the ticket"),
        ("06-draw", "betting closes at 11 s; the wheel lands on the server's result; a win shows"),
        ("07-history-cancel", "the history lists the ticket; a second ticket is cancelled"),
        ("08-report", "today's report shows sales and wins; the report is printed"),
        ("09-logout", "log out; the login screen has the remembered password filled in"),
    ]

    def __init__(self, args):
        self.args = args
        self.shots = os.path.join(args.build, "e2e-screenshots")
        shutil.rmtree(self.shots, ignore_errors=True)
        os.makedirs(self.shots)
        self.session = None
        self.screen = None
        self.current = None
        self.password = "pw-" + secrets.token_hex(6)
        self.printed_seen = 0
        self.ticket = {}  # what the road learns about the first ticket
        if args.only:
            self.last = max(int(n) for n in args.only.split(","))
        else:
            self.last = len(self.STEPS)

    # -- running ---------------------------------------------------------------------

    def run(self):
        started = time.monotonic()
        print(f"e2e: run folder {self.session_root()}", flush=True)
        self.current = "00-services"
        try:
            self.setup()
        except Exception as exc:
            print(f"e2e: the services did not come up: {exc}")
            self.keep_logs()
            return 1
        passed = 0
        for number, (name, what) in enumerate(self.STEPS, start=1):
            if number > self.last:
                break
            self.current = name
            t0 = time.monotonic()
            print(f"e2e: step {name}: {what}", flush=True)
            fn = getattr(self, "step_" + name.split("-", 1)[1].replace("-", "_"))
            try:
                fn()
            except Exception as exc:
                shot = self.shoot(name)
                print(f"e2e: step {name} FAILED: {exc}")
                if not isinstance(exc, (StepFailed, ScreenError, ServiceError)):
                    traceback.print_exc()
                print(f"e2e: screenshot {shot}")
                try:
                    print("e2e: controls on the screen:\n" + self.screen.dump())
                except Exception:
                    pass
                self.keep_logs()
                print(f"e2e: {passed} of {self.last} steps passed; failed at {name}")
                return 1
            self.shoot(name)
            passed += 1
            print(f"e2e: step {name} passed ({time.monotonic() - t0:.1f} s)", flush=True)
        print(f"e2e: {passed} of {self.last} steps passed in {time.monotonic() - started:.0f} s")
        return 0

    def session_root(self):
        if self.session is None:
            self.session = Session(keep=self.args.keep)
        return self.session.root

    def setup(self):
        s = self.session
        s.start_display()
        s.start_session_bus()
        s.start_keyring()
        s.start_accessibility()
        s.start_cups(os.path.join(self.args.source, "scripts", "cups-sandbox"))
        url = s.start_gameserver(self.args.gameserver, self.args.make_certs, self.args.interval)
        s.add_agent(AGENT, START_BALANCE, self.password)
        # The 16-card game is barred for this agent: the lobby must hide its button.
        s.admin("set-games", AGENT, "16card=1")
        self.server = GameServer(url, s.ca_file)
        proc = s.start_terminal(self.args.terminal, url, s.ca_file)
        self.screen = Screen(s, proc.pid)
        self.screen.app(timeout=30)

    def shoot(self, name):
        path = os.path.join(self.shots, name + ".png")
        try:
            self.screen.screenshot(path)
        except Exception as exc:
            print(f"e2e: no screenshot for {name}: {exc}")
        return path

    def keep_logs(self):
        if self.session is None:
            return
        dest = os.path.join(self.shots, "logs")
        os.makedirs(dest, exist_ok=True)
        for src in (self.session.path("logs"), self.session.path("cups", "log")):
            if os.path.isdir(src):
                for name in os.listdir(src):
                    p = os.path.join(src, name)
                    if os.path.isfile(p):
                        shutil.copy(p, os.path.join(dest, os.path.basename(os.path.dirname(p)) + "-" + name))
        tlog = self.session.path("terminal-data", "terminal.log")
        if os.path.exists(tlog):
            shutil.copy(tlog, os.path.join(dest, "terminal.log"))
        print(f"e2e: logs kept in {dest}")

    def shutdown(self):
        if self.session is not None:
            self.session.stop()

    # -- helpers ---------------------------------------------------------------------

    def label(self, pattern, timeout=None):
        """The text of the one shown label matching the pattern (names are the texts)."""
        return self.screen.find(pattern, timeout=timeout).name

    def button(self, name, timeout=None):
        return self.screen.find(name, role="push button", timeout=timeout)

    def press(self, name, timeout=None):
        b = self.screen.wait(lambda: next((c for c in self.screen.query(name, "push button")
                                           if c.enabled), None),
                             timeout, f"the button {name!r} to be usable")
        self.screen.click(b)
        return b

    def server_balance(self):
        ans = self.server.balance(AGENT)
        check(ans.get("message") == "success", f"balance request refused: {ans}")
        return int(str(ans["balance"]))

    def new_printouts(self, count, timeout=60):
        """Waits for count more PDFs from the printer than seen so far; returns them."""
        s = self.session
        pdfs = wait_until(lambda: (lambda p: p if len(p) >= self.printed_seen + count else None)(
            s.printed_pdfs()), timeout, f"{count} document(s) from the printer")
        # A file the backend still writes is complete once its size stops changing.
        fresh = pdfs[self.printed_seen:self.printed_seen + count]
        for p in fresh:
            last = -1
            for _ in range(50):
                size = os.path.getsize(p)
                if size == last and size > 0:
                    break
                last = size
                time.sleep(0.2)
        self.printed_seen += count
        return fresh

    # -- the steps -------------------------------------------------------------------

    def step_login(self):
        sc = self.screen
        user = sc.find("User name", role="text", timeout=30)
        sc.type_into(user, AGENT)
        pw = sc.find(None, role="password text")
        sc.type_into(pw, self.password)
        remember = sc.find("Remember password", role="check box")
        if not remember.checked:
            sc.click(remember)
            sc.wait(lambda: sc.find("Remember password", role="check box").checked, 5,
                    "the remember box to be ticked")
        self.press("Log in")
        greeting = sc.find(r"Welcome .*", timeout=20, what="the lobby's greeting").name
        check(greeting == "Welcome " + AGENT, f"the lobby greets {greeting!r}")
        # The game switches settle some seconds after the lobby opens.
        sc.find("Vodev 12", timeout=30, what="the 12-card game button")
        sc.find("Number", timeout=10, what="the Number game button")
        sc.find("52 Card", timeout=5, what="the 52-card game button")
        sc.absent("16 Card", timeout=15, what="the barred 16-card game's button to be hidden")
