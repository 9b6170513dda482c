"""The steps of the road, in the order an agent walks them."""

import datetime
import os
import re
import secrets
import shutil
import time
import traceback

import leg_number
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


class LaterStepsCanRun(StepFailed):
    """A step that failed after it had done its part of the road: the failure counts, and
    the steps after it still run, so one run tells which of them pass."""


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
        ("07-history-cancel", "the history lists the ticket and finds its scan; a second ticket, sold by keyboard, is found and cancelled"),
        ("08-report", "today's report shows sales and wins; the report is printed"),
        ("09-logout", "log out; the login screen has the remembered password filled in"),
        ("10-number", "the Number game: a ticket bought and printed, betting closed, the wheel, history, report", leg_number.run),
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
        failed = []
        for number, step in enumerate(self.STEPS, start=1):
            if number > self.last:
                break
            name, what = step[0], step[1]
            self.current = name
            t0 = time.monotonic()
            print(f"e2e: step {name}: {what}", flush=True)
            # A game's leg lives in a file of its own and takes the road.
            fn = (lambda leg=step[2]: leg(self)) if len(step) > 2 else \
                getattr(self, "step_" + name.split("-", 1)[1].replace("-", "_"))
            try:
                self.soft_failures = []
                fn()
                if self.soft_failures:
                    raise LaterStepsCanRun("; ".join(self.soft_failures))
            except Exception as exc:
                shot = self.shoot(name)
                print(f"e2e: step {name} FAILED: {exc}")
                if not isinstance(exc, (StepFailed, ScreenError, ServiceError)):
                    traceback.print_exc()
                print(f"e2e: screenshot {shot}")
                try:
                    print("e2e: controls on the screen:\n" + self.screen.dump())
                    if os.environ.get("E2E_DUMP_ALL"):
                        print("e2e: every control, shown or not:\n" + self.screen.dump(False))
                except Exception as dump_exc:
                    print(f"e2e: the controls could not be listed: {dump_exc}")
                self.keep_logs()
                failed.append(name)
                if os.environ.get("E2E_HOLD_ON_FAILURE"):
                    # For a developer: look at the live session before it goes down.
                    print(f"e2e: holding for {os.environ['E2E_HOLD_ON_FAILURE']} s; "
                          f"DISPLAY={self.session.env['DISPLAY']} "
                          f"DBUS_SESSION_BUS_ADDRESS={self.session.env['DBUS_SESSION_BUS_ADDRESS']}",
                          flush=True)
                    time.sleep(float(os.environ["E2E_HOLD_ON_FAILURE"]))
                if isinstance(exc, LaterStepsCanRun):
                    continue
                print(f"e2e: {passed} of {self.last} steps passed; failed: {', '.join(failed)}; "
                      f"the steps after {name} did not run")
                return 1
            self.shoot(name)
            passed += 1
            print(f"e2e: step {name} passed ({time.monotonic() - t0:.1f} s)", flush=True)
        took = time.monotonic() - started
        if failed:
            print(f"e2e: {passed} of {self.last} steps passed in {took:.0f} s; failed: {', '.join(failed)}")
            return 1
        print(f"e2e: {passed} of {self.last} steps passed in {took:.0f} s")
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
        self.clock("show")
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

    # -- the server's clock --------------------------------------------------------------
    # The road places its draw with the gameserver's test clock: running while the screen
    # and the server are compared and while the draw comes, stopped while the agent stakes,
    # buys and prints, so those take as long as the machine needs without betting closing.

    def clock(self, *args):
        self.clock_state = self.session.clock(*args)
        return self.clock_state

    def server_now(self):
        """The server's time in Unix seconds: the clock as last read, plus what has passed
        since while it runs."""
        st = self.clock_state
        now = st["now_ms"] / 1000
        if st["mode"] != "frozen":
            now += time.time() - st["read_at"]
        return now

    def next_draw(self):
        """The draw open for betting on the server's clock (its time is its id)."""
        interval = self.args.interval
        return (int(self.server_now()) // interval + 1) * interval

    def place_next_draw(self, ahead):
        """Moves the clock forward until the open draw is `ahead` seconds away."""
        now = self.clock("show")["now_ms"] / 1000
        target = self.next_draw() - ahead
        if target < now:
            target += self.args.interval
        if target > now:
            self.clock("advance", f"{target - now:.3f}")

    def seconds_to_draw(self):
        return self.next_draw() - self.server_now()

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

    # -- the 12-card screen ------------------------------------------------------------

    def countdown(self):
        """Seconds the screen's countdown shows, or None while it is hidden."""
        found = self.screen.query(r"timer: (\d\d):(\d\d)")
        if not found:
            return None
        m = re.fullmatch(r"timer: (\d\d):(\d\d)", found[0].name)
        return int(m.group(1)) * 60 + int(m.group(2))

    def countdown_follows_server(self, game="12card", ahead=(-1.5, 2)):
        """The countdown shows the server's open draw, `ahead` seconds (low, high) ahead of
        the time actually left. The reading takes its time on a loaded machine: the screen
        showed it at some moment between the server times taken before and after it."""
        ans = self.server.details(AGENT, game=game)
        check(ans.get("message") == "success", f"details refused: {ans}")
        gid = int(ans.get("gameid", 0))
        before = self.server_now()
        shown = self.countdown()
        after = self.server_now()
        check(shown is not None, "the countdown is not shown")
        check(shown - (gid - after) >= ahead[0] and shown - (gid - before) <= ahead[1],
              f"the countdown shows {shown} s, the server's draw is {gid - before:.1f} to "
              f"{gid - after:.1f} s away")
        check(self.game_id() == str(gid), f"the screen shows draw {self.game_id()}, the server {gid}")
        return shown

    def game_id(self):
        return self.label(r"gameid: \d+").split(": ", 1)[1]

    def screen_balance(self):
        return int(self.label(r"balance: Point: -?\d+").rsplit(" ", 1)[1])

    def betting_time(self, needed):
        """Waits until the countdown (hidden while the wheel turns) shows at least `needed`
        seconds of betting left in the open draw."""
        self.screen.wait(lambda: (self.countdown() or 0) >= needed, 30,
                         f"a countdown with at least {needed} s left")

    def stakes(self):
        out = {}
        for c in self.screen.query(r"(jack|queen|king) of (spades|diamonds|clubs|hearts), stake -?\d+"):
            m = re.fullmatch(r"(\w+) of (\w+), stake (-?\d+)", c.name)
            out[m.group(2)[0] + m.group(1)[0]] = int(m.group(3))
        check(len(out) == 12, f"the board shows {len(out)} cards, not 12")
        return out

    def card(self, pos):
        rank = {"j": "jack", "q": "queen", "k": "king"}[pos[1]]
        suit = {"s": "spades", "d": "diamonds", "c": "clubs", "h": "hearts"}[pos[0]]
        return self.screen.find(rf"{rank} of {suit}, stake -?\d+")

    def price(self):
        return self.label(r"Ticket price .*").split("Ticket price ", 1)[1]

    def expect_board(self, expected, after):
        """The cards and the price show `expected` (position -> stake)."""
        want_price = "$ " + str(sum(expected.values()))
        def matches():
            return self.stakes() == expected and self.price() == want_price
        try:
            self.screen.wait(matches, 5, f"the board after {after}")
        except ScreenError:
            raise StepFailed(f"after {after} the board shows {self.stakes()} priced "
                             f"{self.price()!r}; expected {expected} priced {want_price!r}")

    def step_open_game(self):
        sc = self.screen
        # The draw the road buys for, 70 s away as the screen opens, the clock running.
        self.place_next_draw(70)
        self.press("Vodev 12")
        sc.find(r"timer: \d\d:\d\d", timeout=20, what="the countdown")
        sc.absent("Loading", timeout=20, what="the loading overlay to lift after the first result")
        # The countdown runs to the draw the server has scheduled: the draw id is its
        # time in Unix seconds, and the screen shows the draw the server has open. Looked
        # at three times, each after the countdown has moved on.
        # The screen is read between two looks at the server's clock, so that the time the
        # details request takes does not count against the screen.
        for look in range(3):
            shown = self.countdown_follows_server()
            if look < 2:
                sc.wait(lambda: self.countdown() not in (None, shown), 5, "the countdown to move on")
        check(self.label(r"username: .*") == "username: " + AGENT, "the screen names another agent")
        check(self.screen_balance() == self.server_balance(),
              f"the screen's balance {self.screen_balance()} is not the server's")
        # Stopped 40 s before the draw until the draw step. The screen counts on meanwhile;
        # at its 30-second mark it asks the server and counts again from 41: betting stays
        # open however long the next steps take.
        self.clock("freeze")
        if self.seconds_to_draw() > 40:
            self.clock("advance", f"{self.seconds_to_draw() - 40:.3f}")
        check(self.seconds_to_draw() > 33,
              f"the screen took until {self.seconds_to_draw():.0f} s before the draw to open")

    def step_stake(self):
        sc = self.screen
        # Staking takes 15-20 s here and longer on a loaded machine; the server's clock
        # stands still meanwhile, so betting stays open for the purchase and the reprint.
        check((self.countdown() or 0) > 11, f"betting is closed: the countdown shows {self.countdown()}")
        self.press("Chip 10")
        sc.find("Chip 10, selected", timeout=5)
        # Random 8 cards: the board clears, then stakes every card but one drawn from each
        # of its four pick groups.
        self.press("Random 8 cards")
        sc.wait(lambda: sum(self.stakes().values()) == 80, 5, "the random pick to stake 80")
        stakes = self.stakes()
        check(sorted(stakes.values()) == [0] * 4 + [10] * 8, f"random pick of 8: {stakes}")
        for group in (("dk", "sk", "ck"), ("cq", "hk", "hq", "sq"), ("dq", "dj", "sj"), ("cj", "hj")):
            left = [p for p in group if stakes[p] == 0]
            check(len(left) == 1, f"random pick of 8 left {left} of the group {group} unstaked")
        self.expect_board(stakes, "a random pick of 8")
        # Groups: every king, queen and jack gets one more chip of 10.
        for button, rank in (("All K", "k"), ("All Q", "q"), ("All J", "j")):
            self.press(button)
            for p in POSITIONS:
                if p[1] == rank:
                    stakes[p] += 10
            self.expect_board(stakes, button)
        # Single cards with chip 5.
        self.press("Chip 5")
        sc.find("Chip 5, selected", timeout=5)
        for p in ("sj", "hq"):
            sc.click(self.card(p))
            stakes[p] += 5
            self.expect_board(stakes, f"a click on {CARD_CODE[p]}")
        self.press("Double")
        stakes = {p: v * 2 for p, v in stakes.items()}
        self.expect_board(stakes, "double")
        # A right click takes one chip off.
        sc.click(self.card("sj"), button=3)
        stakes["sj"] -= 5
        self.expect_board(stakes, "a right click on JS")
        check(all(v > 0 for v in stakes.values()), f"every card should hold a stake: {stakes}")
        self.ticket["stakes"] = stakes
        self.ticket["total"] = sum(stakes.values())

    def check_ticket_document(self, path, ticket_id, game_id, stakes, duplicate):
        text = pdf_text(path)
        flat = " ".join(text.split())
        check(re.search(rf"TID : {re.escape(ticket_id)}\s+Agent:{AGENT}", text),
              f"{path}: no 'TID : {ticket_id}  Agent:{AGENT}' line in:\n{text}")
        check(f"Game ID : {game_id}" in flat, f"{path}: no 'Game ID : {game_id}' in:\n{text}")
        check(f"Total : {sum(stakes.values())}" in flat, f"{path}: wrong total in:\n{text}")
        check(("Duplicate Copy" in flat) == duplicate,
              f"{path}: 'Duplicate Copy' {'missing' if duplicate else 'present'} in:\n{text}")
        lines = dict(re.findall(r"\b([JQK][SDCH])\s+Pt\s*:\s*(-?\d+),", text))
        want = {CARD_CODE[p]: str(v) for p, v in stakes.items() if v != 0}
        check(lines == want, f"{path}: bet lines {lines}, expected {want}")
        codes = barcodes(path)
        check(("CODE-128", ticket_id) in codes,
              f"{path}: the barcode decodes to {codes}, not the ticket id {ticket_id}")
        return text

    def step_buy(self):
        sc = self.screen
        check(self.countdown() > 14, f"only {self.countdown()} s left to buy in")
        game_id = self.game_id()
        before = self.server_balance()
        self.press("BUY")
        tid_label = sc.find(r"Ticket ID:\S+", timeout=20, what="the new ticket's id").name
        ticket_id = tid_label.split(":", 1)[1]
        total = self.ticket["total"]
        after = self.server_balance()
        check(after == before - total, f"the server's balance went {before} -> {after}, "
                                       f"the ticket cost {total}")
        sc.find(rf"Balance {after}", timeout=10, what=f"the board's new balance {after}")
        sold = [t for t in self.server.tickets(AGENT).get("tickets", []) if str(t.get("id")) == ticket_id]
        check(len(sold) == 1 and int(str(sold[0]["total"])) == total,
              f"the server does not hold ticket {ticket_id} of {total}: {sold}")
        self.ticket.update(id=ticket_id, game_id=game_id, balance_after=after)
        # Printed, then the board clears itself.
        (pdf,) = self.new_printouts(1)
        shutil.copy(pdf, os.path.join(self.shots, "04-ticket.pdf"))
        self.ticket["document"] = self.check_ticket_document(pdf, ticket_id, game_id,
                                                             self.ticket["stakes"], duplicate=False)
        self.expect_board({p: 0 for p in POSITIONS}, "the purchase")

    def step_reprint(self):
        t = self.ticket
        check(self.countdown() > 11, "the draw closed before the reprint")
        self.press("Reprint")
        (pdf,) = self.new_printouts(1)
        shutil.copy(pdf, os.path.join(self.shots, "05-duplicate.pdf"))
        dup = self.check_ticket_document(pdf, t["id"], self.game_id(), t["stakes"], duplicate=True)
        # Beside the duplicate line and the times, the copy is the ticket it copies.
        def fixed(text):
            return [l.strip() for l in text.splitlines() if l.strip()
                    and "Duplicate Copy" not in l and "Time :" not in l and " Pt " not in l]
        check(fixed(dup) == fixed(t["document"]),
              f"the duplicate differs from the ticket:\n{fixed(dup)}\n{fixed(t['document'])}")

    # -- the draw, the history, the report, the way out ------------------------------

    def top_alert(self, pattern):
        """A notice on top of the screen, looked for one level down only: fast enough to
        catch one that shows for a second."""
        rx = re.compile(pattern)
        app = self.screen.app() if self.screen._app is None else self.screen._app
        from e2elib.screen import Control
        for frame in Control(app).children():
            for c in frame.children():
                if c.role == "alert" and rx.fullmatch(c.name) and c.showing:
                    return c.name
        return None

    def drawn(self, game_id):
        """The server's decided result of one draw: (card code, multiplier), or None."""
        for r in self.server.get("12cardapi.php", method="getallresult").get("results", []):
            if str(r.get("game_id")) == str(game_id):
                return int(str(r["result"])), int(str(r["ratio"]))
        return None

    def step_draw(self):
        sc = self.screen
        t = self.ticket
        game_id = t["game_id"]
        check(self.game_id() == game_id, "the ticket's draw is no longer the open one")
        check(str(self.next_draw()) == game_id, "the server's open draw is not the ticket's")
        # The clock runs again from `start` s before the draw: the screen's countdown, c as
        # read here (or 41, just reset by the server), reaches its 30-second mark with
        # start - (c - 30) >= 17 s left on the server (two seconds allowed for the reading),
        # so the mark brings it in step, it closes betting at 11 s and draws with the server.
        shown = self.countdown()
        check(shown is not None and shown > 11, f"betting closed before the draw step: {shown}")
        start = max(31.0, shown - 13.0)
        if self.seconds_to_draw() > start:
            self.clock("advance", f"{self.seconds_to_draw() - start:.3f}")
        self.clock("run")
        (seen_at,) = sc.wait(lambda: (lambda c: (c,) if c is not None and c <= 11 else None)(self.countdown()),
                             start + 20, "the 11-second mark")
        # Betting is closed: the notice shows from 11 to 9 seconds, and a stake put on now
        # cannot be bought. A loaded machine can show the road the countdown only after the
        # notice has gone; the purchase that changes nothing is checked either way.
        if seen_at >= 10:
            sc.find("Betting closed", role="alert", timeout=3, what="the betting-closed notice")
        else:
            print(f"e2e: the countdown was first seen at {seen_at} s, after the betting-closed "
                  "notice's two seconds; it is not looked for", flush=True)
        tickets_before = len(self.server.tickets(AGENT).get("tickets", []))
        staked = self.stakes()["sj"]
        sc.click(self.card("sj"))
        sc.wait(lambda: self.countdown() is None or self.stakes()["sj"] > staked, 10, "the stake on JS")
        self.screen.click(self.screen.find("BUY", role="push button"))
        # A right click after it: once it has taken the chip off, the terminal has handled
        # the press on BUY before it (or the draw moment has cleared the board).
        sc.click(self.card("sj"), button=3)
        sc.wait(lambda: self.countdown() is None or self.stakes()["sj"] == staked, 10,
                "the right click after BUY to take the chip off")
        check(len(self.server.tickets(AGENT).get("tickets", [])) == tickets_before,
              "a ticket was bought after betting closed")
        check(self.label(r"Ticket ID:\S+") == "Ticket ID:" + t["id"],
              "the board shows a new ticket id after betting closed")
        # The draw moment: the countdown area goes while the wheel turns.
        sc.wait(lambda: self.countdown() is None, 20, "the draw moment")
        result = sc.wait(lambda: self.drawn(game_id), 30, f"the server's result of draw {game_id}")
        code, ratio = result
        want = f"resultText: {CARD_NAMES[code]}\n{ratio}X"
        won_seen = []
        # The won window shows for a second; the longest gap between two looks for it says
        # whether the road could have seen it at all.
        looks = {"last": None, "gap": 0.0}

        def look_for_won():
            now = time.monotonic()
            if looks["last"] is not None:
                looks["gap"] = max(looks["gap"], now - looks["last"])
            looks["last"] = now
            shown = self.top_alert(r"You Won .*")
            if shown:
                won_seen.append(shown)

        def landed():
            look_for_won()
            return self.countdown() is not None and sc.query(re.escape(want))

        try:
            sc.wait(landed, 30, f"the wheel to stop on {want!r}", interval=0.05)
        except ScreenError:
            # The countdown area comes back when the wheel stops; what it landed on counts
            # as this step's failure, and the rest of the road goes on from there.
            sc.wait(lambda: self.countdown() is not None, 20, "the wheel to stop")
            shown = [c.name for c in sc.query(r"resultText: .*")]
            self.soft_failures.append(
                f"the wheel stopped on {shown[0]!r}, the server drew {want!r}" if shown else
                f"the countdown came back without a result shown; the server drew {want!r}")
        # The two winnings answers after the stop each show the won window for a second.
        deadline = time.monotonic() + 4
        while not won_seen and time.monotonic() < deadline:
            look_for_won()
            time.sleep(0.05)
        # The strip starts with this draw, as the server lists it.
        latest = self.server.results()
        check(int(str(latest["r1"])) == code, f"the server's newest result is not draw {game_id}")
        sc.find(re.escape(f"t1: {latest['t1']}"), timeout=5, what="the strip's newest caption")
        x1 = "" if latest["x1"] == 1 else f"{latest['x1']} X"
        sc.find(re.escape(f"x1: {x1}"), timeout=5, what="the strip's newest multiplier")
        # Every card was staked, so the ticket wins; the balance follows the server's.
        mine = [x for x in self.server.tickets(AGENT)["tickets"] if str(x["id"]) == t["id"]]
        check(mine, f"the server no longer lists ticket {t['id']}")
        win = int(str(mine[0]["win_amount"]))
        check(win > 0, f"a ticket on all twelve cards won nothing: {mine[0]}")
        balance = self.server_balance()
        check(balance == t["balance_after"] + win,
              f"the server's balance {balance} is not {t['balance_after']} + the win {win}")
        sc.find(re.escape(f"balance: Point: {balance}"), timeout=10, what=f"the balance {balance}")
        t.update(win=win, result=CARD_NAMES[code], ratio=ratio, balance_after_draw=balance)
        # What the screen says about the win; the rest of the road does not depend on it.
        try:
            sc.find(re.escape(f"boxwintext: WON:{win}"), timeout=10, what=f"'WON:{win}'")
        except ScreenError as exc:
            self.soft_failures.append(str(exc))
        # Nothing more to draw: the clock stops for the rest of the road.
        self.clock("freeze")
        if won_seen and won_seen[0] != f"You Won {win}":
            self.soft_failures.append(f"the won window showed {won_seen[0]!r}, not 'You Won {win}'")
        elif not won_seen and looks["gap"] < 0.9:
            self.soft_failures.append(f"the won window did not show 'You Won {win}'")
        elif not won_seen:
            print(f"e2e: the won window was not seen, but the road looked only every "
                  f"{looks['gap']:.1f} s at worst (it shows for a second); 'WON:{win}' was checked", flush=True)

    def open_history(self, tab):
        sc = self.screen
        if not sc.query("Close history", role="push button"):
            self.press("History")
        sc.find("Close history", timeout=10, what="the history window")
        sc.click(sc.find(tab, role="push button"))

    def ticket_row(self, ticket_id, timeout=15):
        row = self.screen.find(re.escape(f"Ticket {ticket_id}"), role="list item", timeout=timeout,
                               what=f"ticket {ticket_id} in the history")
        texts = []
        stack = [row]
        while stack:
            c = stack.pop()
            texts.append(c.name)
            stack.extend(c.children())
        return texts

    def find_ticket(self, ticket_id, typed=None):
        """Types into the history's find field what a scanner sends for the ticket (its id, or
        `typed`, then Enter); the window then shows that ticket's row alone."""
        sc = self.screen
        field = sc.find("Find ticket", role="text", timeout=10, what="the history's find field")
        sc.type_into(field, ticket_id if typed is None else typed)
        sc.xdotool("key", "--clearmodifiers", "Return")
        sc.find(re.escape(f"Ticket {ticket_id} found.") + ".*", timeout=15, what=f"ticket {ticket_id} found")
        return self.ticket_row(ticket_id, timeout=5)

    def cancel_confirmed(self, ticket_id, total, shown_id=None):
        """The ticket's Cancel button, the question that names the ticket and its total, then
        Confirm cancellation (nothing is sent before it)."""
        self.press(re.escape(f"Cancel ticket {shown_id or ticket_id}"))
        self.screen.find(re.escape(f"Cancel ticket {ticket_id} with a total of {total}?"), timeout=10,
                         what=f"the question before cancelling ticket {ticket_id}")
        self.press("Confirm cancellation")

    def step_history_cancel(self):
        sc = self.screen
        t = self.ticket
        self.open_history("Tickets")
        texts = self.ticket_row(t["id"])
        joined = " | ".join(texts)
        result = t["result"] + (f" {t['ratio']}X" if t["ratio"] > 1 else "")
        for want in (t["id"], f"Draw {t['game_id']}", result, str(t["total"]), str(t["win"])):
            check(want in texts, f"the history row of ticket {t['id']} lacks {want!r}: {joined}")
        # The printed ticket scanned into the find field: its row, and no cancelling after its draw.
        scans = [data for kind, data in barcodes(os.path.join(self.shots, "04-ticket.pdf")) if kind == "CODE-128"]
        check(scans == [t["id"]], f"the printed ticket scans as {scans}, not {t['id']}")
        texts = self.find_ticket(t["id"], typed=f" {scans[0]} ")
        check(result in texts and str(t["win"]) in texts, f"the found ticket {t['id']} reads {' | '.join(texts)}")
        check(not sc.query(re.escape(f"Cancel ticket {t['id']}"), role="push button"),
              f"ticket {t['id']} of a decided draw is offered for cancelling")
        self.press("Show all tickets")
        self.press("Close history")
        sc.absent("Close history", timeout=5)

        # A second ticket, sold from the keyboard alone, found by its id and cancelled through
        # the question while its draw is open: the points come back (the clock stands still:
        # the next draw's minutes of betting stay minutes). The history window just closed
        # keeps the focus in its find field; the keys go to the board all the same.
        self.betting_time(60)
        before = self.server_balance()
        sc.keys("F12")
        sc.find("Keys", timeout=5, what="the list of keys (F12)")
        self.shoot("07-keys")
        sc.keys("F12")
        sc.absent("Keys", timeout=5, what="the list of keys to go (F12 again)")
        sc.keys("F3")
        sc.find("Chip 50, selected", timeout=5, what="chip 50 selected by F3")
        sc.keys("k", "h")
        self.expect_board({p: (50 if p == "hk" else 0) for p in POSITIONS}, "F3, then K and H")
        check(not sc.query(r"Ticket ID:(?!%s$)\S+" % re.escape(t["id"])), "a ticket was bought before Enter")
        sc.keys("Return")
        label = sc.find(r"Ticket ID:(?!%s$)\S+" % re.escape(t["id"]), timeout=20,
                        what="the second ticket's id").name
        second = label.split(":", 1)[1]
        self.new_printouts(1)
        check(self.server_balance() == before - 50, "the second ticket did not cost 50")
        sc.find(rf"Balance {before - 50}", timeout=10, what="the board's balance after the second ticket")
        self.open_history("Tickets")
        self.find_ticket(second)
        check((self.countdown() or 0) > 11, "the draw closed before the cancellation")
        # Kept first: nothing is cancelled.
        self.press(re.escape(f"Cancel ticket {second}"))
        self.press("Keep ticket")
        sc.absent(re.escape(f"Cancel ticket {second} with a total of 50?"), timeout=5, what="the question to go")
        check(self.server_balance() == before - 50, "keeping the ticket cancelled it")
        self.cancel_confirmed(second, 50)
        sc.absent(re.escape(f"Ticket {second}"), timeout=15, what="the cancelled ticket to leave the list")
        check(self.server_balance() == before, f"the server did not give back the 50 points")
        sc.find(re.escape(f"balance: Point: {before}"), timeout=10,
                what=f"the draw screen's balance back at {before}")
        self.ticket_row(t["id"], timeout=5)

    def step_report(self):
        sc = self.screen
        t = self.ticket
        self.open_history("Report")
        sales, win = str(t["total"]), str(t["win"])
        sc.find(re.escape(f"Agent {AGENT}"), timeout=15, what="the report's agent")
        sc.find(re.escape(f"Sales {sales}"), timeout=10, what=f"sales of {sales}")
        sc.find(re.escape(f"Win {win}"), timeout=5, what=f"wins of {win}")
        sc.find(re.escape(f"Claim {win}"), timeout=5, what=f"claims of {win}")
        self.press("Print report")
        (pdf,) = self.new_printouts(1)
        shutil.copy(pdf, os.path.join(self.shots, "08-report.pdf"))
        flat = " ".join(pdf_text(pdf).split())
        for want in (f"Agent Name: {AGENT}", f"Sales: {sales}", f"Win: {win}", f"Claim: {win}",
                     "Today Report: " + datetime.datetime.now().strftime("%d/%m/%y")):
            check(want in flat, f"the printed report lacks {want!r}: {flat}")

    def step_logout(self):
        sc = self.screen
        self.press("Close history")
        self.press("\u2190 Lobby")
        self.press("Log out", timeout=15)
        user = sc.find("User name", role="text", timeout=15, what="the login screen")
        pw = sc.find(None, role="password text")
        check(pw.text == self.password, "the login screen did not fill in the remembered password")
        check(user.text == "", f"the user name field holds {user.text!r} after the logout")
        # The remembered password is the one that logs in.
        sc.type_into(user, AGENT)
        self.press("Log in")
        sc.find(re.escape("Welcome " + AGENT), timeout=20, what="the lobby after logging in again")


# The 16-card and 52-card legs, each in a file of its own, join the road here: the 16-card
# leg before the logout, the 52-card leg after the road's own steps.
import leg_card16, leg_52card  # noqa: E402
Road = leg_52card.with_leg(leg_card16.with_leg(Road))
# Steps are numbered in the order they are walked (--only counts them so).
Road.STEPS = [(f"{n:02d}-{step[0].split('-', 1)[1]}",) + tuple(step[1:]) for n, step in enumerate(Road.STEPS, 1)]
