"""The 52-card leg of the road: from the lobby the agent opens the 52-card game, composes a
ticket from a random pick of 12, a single card, a row, a rank column, a row removal and a
double, buys it and gets it printed (bet lines in the board's row order: spades, hearts,
clubs, diamonds), watches the wheel land on the server's result, finds the ticket in the
history with its result and win, cancels a second ticket while its draw is open, and reads
today's 52-card report. The road takes the leg with one line:

    Road = leg_52card.with_leg(Road)
"""

import os
import re
import shutil

from e2elib.documents import barcodes, pdf_text
from e2elib.screen import ScreenError

GAME = "52card"
SUITS = [("s", "spades", "S"), ("h", "hearts", "H"), ("c", "clubs", "C"), ("d", "diamonds", "D")]  # board rows
RANKS = ["A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"]
RANK_NAMES = ["ace", "2", "3", "4", "5", "6", "7", "8", "9", "10", "jack", "queen", "king"]
# Board order (spades, hearts, clubs, diamonds), each with its card name and its card code.
SUIT_BASE = {"s": 0, "d": 13, "c": 26, "h": 39}
POSITIONS = [f"{s}{r}" for s, _, _ in SUITS for r in range(1, 14)]
CARD_NAME = {f"{s}{r}": RANKS[r - 1] + letter for s, _, letter in SUITS for r in range(1, 14)}
CARD_CODE = {p: SUIT_BASE[p[0]] + int(p[1:]) for p in POSITIONS}
NAME_OF_CODE = {code: CARD_NAME[p] for p, code in CARD_CODE.items()}

STEPS = [
    ("52card-open", "open the 52-card game; the countdown and the strip of sixteen follow the server"),
    ("52card-stake", "a random pick of 12, a card, a row, a rank column, a row removal, double"),
    ("52card-buy", "buy: total first, the ticket printed in row order with its barcode, the board cleared"),
    ("52card-draw", "the wheel lands on the server's result; the strip and the balance follow"),
    ("52card-history", "the history lists the ticket with its result and win; a second one is cancelled"),
    ("52card-report", "today's 52-card report counts the ticket; the report prints"),
]


def with_leg(road):
    """The road with this leg's steps after its own."""
    class Road(Card52Leg, road):
        pass
    first = len(road.STEPS) + 1
    Road.STEPS = road.STEPS + [(f"{first + i:02d}-{name}", what) for i, (name, what) in enumerate(STEPS)]
    return Road


class Card52Leg:
    # -- reading the 52-card screen -------------------------------------------------------

    def board52(self):
        """Every card's stake as the board shows it (position -> stake)."""
        out = {}
        rx = r"(ace|\d+|jack|queen|king) of (spades|hearts|clubs|diamonds), stake (-?\d+)"
        for c in self.screen.query(rx):
            m = re.fullmatch(rx, c.name)
            out[m.group(2)[0] + str(RANK_NAMES.index(m.group(1)) + 1)] = int(m.group(3))
        self.check(len(out) == 52, f"the board shows {len(out)} cards, not 52")
        return out

    def card52(self, pos):
        suit = {s: name for s, name, _ in SUITS}[pos[0]]
        return self.screen.find(rf"{RANK_NAMES[int(pos[1:]) - 1]} of {suit}, stake -?\d+")

    def expect_board52(self, expected, after):
        want = {p: expected.get(p, 0) for p in POSITIONS}
        want_price = "$ " + str(sum(want.values()))
        try:
            self.screen.wait(lambda: self.board52() == want and self.price() == want_price, 8,
                             f"the board after {after}")
        except ScreenError:
            shown = {p: v for p, v in self.board52().items() if v}
            raise self.failure(f"after {after} the board shows {shown} priced {self.price()!r}; "
                               f"expected {({p: v for p, v in want.items() if v})} priced {want_price!r}")

    def chip52(self, value):
        """Selects the chip of that value, unless it is selected already."""
        if not self.screen.query(f"Chip {value}, selected"):
            self.press(f"Chip {value}")
        self.screen.find(f"Chip {value}, selected", timeout=5)

    def drawn52(self, game_id):
        for r in self.server.get(GAME + "api.php", method="getallresult").get("results", []):
            if str(r.get("game_id")) == str(game_id):
                return int(str(r["result"])), int(str(r["ratio"]))
        return None

    def server_balance52(self):
        ans = self.server.balance(self.agent, game=GAME)
        self.check(ans.get("message") == "success", f"balance request refused: {ans}")
        return int(str(ans["balance"]))

    # The road's own helpers, by the names this leg uses.
    @property
    def agent(self):
        import road_steps
        return road_steps.AGENT

    def check(self, cond, message):
        import road_steps
        road_steps.check(cond, message)

    def failure(self, message):
        import road_steps
        return road_steps.StepFailed(message)

    # -- the steps ---------------------------------------------------------------------

    def step_52card_open(self):
        sc = self.screen
        if not sc.query("52 Card", role="push button"):
            if sc.query("Close history", role="push button"):
                self.press("Close history")
            self.press("\u2190 Lobby")
        # The draw the leg buys for, 70 s away as the screen opens, the clock running.
        self.place_next_draw(70)
        self.clock("run")
        self.press("52 Card", timeout=15)
        sc.find(r"timer: \d\d:\d\d", timeout=20, what="the 52-card countdown")
        sc.absent("Loading", timeout=20, what="the loading overlay to lift after the first result")
        # Reading the 52 cards' tree takes a while on a loaded machine: the shared check
        # compares the countdown with the server's time on both sides of the reading.
        self.countdown_follows_server(GAME)
        # The strip: sixteen slots, each the rank text and caption of the server's result.
        latest = self.server.results(game=GAME)
        want = set()
        for k in range(1, 17):
            want.add(f"v{k}: {NAME_OF_CODE[int(str(latest[f'r{k}']))][:-1]}")
            want.add(f"t{k}: {latest[f't{k}']}")
        def strip():
            return {c.name for c in sc.query(r"[vt]\d+: .*")}
        try:
            sc.wait(lambda: want <= strip(), 5, "the strip of sixteen")
        except ScreenError:
            raise self.failure(f"the strip lacks {sorted(want - strip())}")
        self.check(self.screen_balance() == self.server_balance52(), "the screen's balance is not the server's")
        # Stopped 40 s before the draw while the agent stakes and buys, as on the 12-card leg.
        self.clock("freeze")
        if self.seconds_to_draw() > 40:
            self.clock("advance", f"{self.seconds_to_draw() - 40:.3f}")
        self.t52 = {"game_id": self.game_id()}

    def step_52card_stake(self):
        sc = self.screen
        self.check((self.countdown() or 0) > 11, f"betting is closed: the countdown shows {self.countdown()}")
        self.chip52(5)
        self.press("Random 12 cards")
        sc.wait(lambda: sum(self.board52().values()) == 60, 8, "the random pick to stake 60")
        stakes = self.board52()
        self.check(sorted(stakes.values()) == [0] * 40 + [5] * 12, f"random pick of 12: {stakes}")
        self.chip52(10)
        sc.click(self.card52("s1"))
        stakes["s1"] += 10
        self.expect_board52(stakes, "a click on AS")
        self.press("All hearts")
        for r in range(1, 14):
            stakes[f"h{r}"] += 10
        self.expect_board52(stakes, "the hearts row")
        self.press("All 7s")
        for s, _, _ in SUITS:
            stakes[f"{s}7"] += 10
        self.expect_board52(stakes, "the sevens")
        # A right click on the row button takes a chip off every heart (the ace holds one).
        sc.click(self.button("All hearts"), button=3)
        for r in range(1, 14):
            stakes[f"h{r}"] = max(0, stakes[f"h{r}"] - 10)
        self.expect_board52(stakes, "a right click on the hearts row")
        self.press("Double")
        stakes = {p: v * 2 for p, v in stakes.items()}
        self.expect_board52(stakes, "double")
        self.check(all(v >= 0 for v in stakes.values()), f"a negative stake: {stakes}")
        self.t52["stakes"] = stakes
        self.t52["total"] = sum(stakes.values())

    def step_52card_buy(self):
        sc = self.screen
        t = self.t52
        self.check((self.countdown() or 0) > 14, f"only {self.countdown()} s left to buy in")
        before = self.server_balance52()
        old_id = [c.name for c in sc.query(r"Ticket ID:\S+")]
        self.press("BUY")
        label = sc.wait(lambda: next((c.name for c in sc.query(r"Ticket ID:\S+") if c.name not in old_id), None),
                        20, "the new ticket's id")
        ticket_id = label.split(":", 1)[1]
        after = self.server_balance52()
        self.check(after == before - t["total"], f"the server's balance went {before} -> {after}, the ticket cost {t['total']}")
        sold = [x for x in self.server.tickets(self.agent, game=GAME).get("tickets", []) if str(x.get("id")) == ticket_id]
        self.check(len(sold) == 1, f"the server does not hold ticket {ticket_id}")
        for p, v in t["stakes"].items():
            got = int(str(sold[0][f"no{CARD_CODE[p]}"]))
            self.check(got == v, f"the server holds {got} on {CARD_NAME[p]} (no{CARD_CODE[p]}), the board had {v}")
        t.update(id=ticket_id, balance_after=after)
        (pdf,) = self.new_printouts(1)
        shutil.copy(pdf, os.path.join(self.shots, "52card-ticket.pdf"))
        text = pdf_text(pdf)
        flat = " ".join(text.split())
        for want in ("Game : 52CARD", f"Game ID : {t['game_id']}", f"Total : {t['total']}"):
            self.check(want in flat, f"the ticket lacks {want!r}:\n{text}")
        self.check(re.search(rf"TID : {re.escape(ticket_id)}\s+Agent:{self.agent}", text), f"no TID line in:\n{text}")
        lines = re.findall(r"\b(10|[A2-9JQK])([SHCD])\s+Pt\s*:\s*(\d+)", text)
        printed = [(rank + suit, int(v)) for rank, suit, v in lines]
        want = [(CARD_NAME[p], v) for p, v in ((p, t["stakes"][p]) for p in POSITIONS) if v]
        self.check(printed == want, f"bet lines {printed}, expected in row order {want}")
        self.check("," not in flat.split("Total :", 1)[1], "the 52-card bet lines carry commas")
        codes = barcodes(pdf)
        self.check(("CODE-128", ticket_id) in codes, f"the barcode decodes to {codes}, not {ticket_id}")
        self.expect_board52({}, "the purchase")

    def step_52card_draw(self):
        sc = self.screen
        t = self.t52
        self.check(self.game_id() == t["game_id"], "the ticket's draw is no longer the open one")
        shown = self.countdown()
        self.check(shown is not None and shown > 11, f"betting closed before the draw step: {shown}")
        start = max(31.0, shown - 13.0)
        if self.seconds_to_draw() > start:
            self.clock("advance", f"{self.seconds_to_draw() - start:.3f}")
        self.clock("run")
        sc.wait(lambda: self.countdown() is None, start + 25, "the draw moment")
        code, ratio = sc.wait(lambda: self.drawn52(t["game_id"]), 30, f"the server's result of draw {t['game_id']}")
        want = f"resultText: {NAME_OF_CODE[code]}\n{ratio}X"
        # Three seconds after the draw moment the results come; the wheel turns for five.
        sc.wait(lambda: self.countdown() is not None and sc.query(re.escape(want)), 30,
                f"the wheel to stop on {want!r}")
        latest = self.server.results(game=GAME)
        self.check(int(str(latest["r1"])) == code, f"the server's newest result is not draw {t['game_id']}")
        sc.find(re.escape(f"v1: {NAME_OF_CODE[code][:-1]}"), timeout=5, what="the strip's newest rank")
        sc.find(re.escape(f"t1: {latest['t1']}"), timeout=5, what="the strip's newest caption")
        mine = [x for x in self.server.tickets(self.agent, game=GAME)["tickets"] if str(x["id"]) == t["id"]]
        self.check(mine, f"the server no longer lists ticket {t['id']}")
        win = int(str(mine[0]["win_amount"]))
        pos = next(p for p, c in CARD_CODE.items() if c == code)
        self.check(win == t["stakes"][pos] * 50 * ratio,
                   f"won {win}: {t['stakes'][pos]} on {NAME_OF_CODE[code]} at 50 x {ratio}")
        balance = self.server_balance52()
        self.check(balance == t["balance_after"] + win, f"the server's balance {balance} is not {t['balance_after']} + {win}")
        sc.find(re.escape(f"balance: Point: {balance}"), timeout=10, what=f"the balance {balance}")
        if win:
            try:
                sc.find(re.escape(f"boxwintext: WON:{win}"), timeout=10, what=f"'WON:{win}'")
            except ScreenError as exc:
                self.soft_failures.append(str(exc))
        t.update(win=win, result=NAME_OF_CODE[code], ratio=ratio)
        self.clock("freeze")

    def step_52card_history(self):
        sc = self.screen
        t = self.t52
        self.open_history("Tickets")
        texts = self.ticket_row(f"id: {t['id']}")
        result = "Result: " + t["result"] + (f" {t['ratio']}X" if t["ratio"] > 1 else "")
        wants = [f"id: {t['id']}", result, f"Total: {t['total']}", f"Won: {t['win']}"]
        wants += [f"{CARD_NAME[p]}: {v}" for p, v in t["stakes"].items() if v]
        for want in wants:
            self.check(want in texts, f"the history row of ticket {t['id']} lacks {want!r}: {' | '.join(texts)}")
        self.press("Close history")
        sc.absent("Close history", timeout=5)

        # A second ticket, cancelled while its draw is open: the points come back.
        self.betting_time(60)
        before = self.server_balance52()
        self.chip52(50)
        sc.click(self.card52("d13"))
        self.expect_board52({"d13": 50}, "a chip of 50 on KD")
        self.press("BUY")
        label = sc.find(r"Ticket ID:(?!%s$)\S+" % re.escape(t["id"]), timeout=20, what="the second ticket's id").name
        second = label.split(":", 1)[1]
        self.new_printouts(1)
        self.check(self.server_balance52() == before - 50, "the second ticket did not cost 50")
        self.open_history("Tickets")
        self.ticket_row(f"id: {second}")
        self.check((self.countdown() or 0) > 11, "the draw closed before the cancellation")
        self.cancel_confirmed(second, 50, shown_id=f"id: {second}")
        sc.absent(re.escape(f"Ticket id: {second}"), timeout=15, what="the cancelled ticket to leave the list")
        self.check(self.server_balance52() == before, "the server did not give back the 50 points")
        sc.find(re.escape(f"balance: Point: {before}"), timeout=10, what=f"the balance back at {before}")

    def step_52card_report(self):
        sc = self.screen
        t = self.t52
        self.open_history("Report")
        sales, win = str(t["total"]), str(t["win"])
        sc.find(re.escape(f"Sales {sales}"), timeout=15, what=f"52-card sales of {sales}")
        sc.find(re.escape(f"Win {win}"), timeout=5, what=f"52-card wins of {win}")
        self.press("Print report")
        (pdf,) = self.new_printouts(1)
        shutil.copy(pdf, os.path.join(self.shots, "52card-report.pdf"))
        flat = " ".join(pdf_text(pdf).split())
        for want in ("Veziriv", f"Agent Name: {self.agent}", f"Sales: {sales}", f"Win: {win}"):
            self.check(want in flat, f"the printed report lacks {want!r}: {flat}")
        self.press("Close history")
