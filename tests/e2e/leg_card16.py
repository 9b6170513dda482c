"""The 16-card leg of the road, walked before the agent logs out: the game is allowed for
the agent and opens from the lobby; its countdown follows the server; a random pick of 12,
the ace group and single cards are staked and bought, the ticket printed and reprinted
(the first document's bet lines without commas, the duplicate's with them); the wheel
turns onto the server's ace of hearts (the road sets that draw's card ahead on its test
database) and the win shows; the history lists the ticket with its result and win, a
second ticket is cancelled while its draw is open, and today's 16-card report counts
them. The leg ends with the history window open, as the road's last step expects.

road_steps.py joins it with `leg_card16.with_leg(Road)`."""

import os
import re
import shutil

from e2elib.documents import barcodes, pdf_text
from e2elib.screen import ScreenError

GAME = "16card"
AGENT = "agent1"
PAYOUT = 14  # the gameserver's default payout per point on the drawn 16-card card
RANKS = {"j": "jack", "q": "queen", "k": "king", "a": "ace"}
SUITS = {"s": "spades", "d": "diamonds", "c": "clubs", "h": "hearts"}
# The board's positions in its order (the request's, the stored keys', the bet lines').
POSITIONS = [s + r for s in "sdch" for r in "jqk"] + [s + "a" for s in "sdch"]
CARD_CODE = {p: p[1].upper() + p[0].upper() for p in POSITIONS}  # sa -> AS
DRAWN = (16, 2)  # the draw the leg counts down to: the ace of hearts, doubled

STEPS = [
    ("16a-card16-open", "the 16-card game, allowed now, opens from the lobby; its countdown follows the server"),
    ("16b-card16-sale", "a random pick of 12, the aces and single cards; bought, printed and reprinted"),
    ("16c-card16-draw", "betting closes at 11 s; the wheel lands on the server's ace; the win shows"),
    ("16d-card16-history", "the history lists the ticket and its win; a second ticket is cancelled; the report"),
]


def check(cond, message):
    if not cond:
        from road_steps import StepFailed
        raise StepFailed(message)


class Card16Leg:
    # -- the 16-card board as a screen reader reads it -------------------------------

    def c16_card(self, pos):
        return self.screen.find(rf"{RANKS[pos[1]]} of {SUITS[pos[0]]}, stake -?\d+")

    def c16_stakes(self):
        out = {}
        for c in self.screen.query(r"(jack|queen|king|ace) of (spades|diamonds|clubs|hearts), stake -?\d+"):
            m = re.fullmatch(r"(\w+) of (\w+), stake (-?\d+)", c.name)
            out[m.group(2)[0] + m.group(1)[0]] = int(m.group(3))
        check(len(out) == 16, f"the board shows {len(out)} cards, not 16")
        return out

    def c16_expect(self, expected, after):
        want = {p: expected.get(p, 0) for p in POSITIONS}
        want_price = "$ " + str(sum(want.values()))
        try:
            self.screen.wait(lambda: self.c16_stakes() == want and self.price() == want_price, 5,
                             f"the board after {after}")
        except ScreenError:
            check(False, f"after {after} the board shows {self.c16_stakes()} priced "
                         f"{self.price()!r}; expected {want} priced {want_price!r}")

    def c16_document(self, path, ticket_id, game_id, stakes, duplicate):
        text = pdf_text(path)
        flat = " ".join(text.split())
        check("Game : 16 CARD" in flat, f"{path}: no 'Game : 16 CARD' line in:\n{text}")
        check(re.search(rf"TID : {re.escape(ticket_id)}\s+Agent:{AGENT}", text),
              f"{path}: no 'TID : {ticket_id}  Agent:{AGENT}' line in:\n{text}")
        check(f"Game ID : {game_id}" in flat, f"{path}: no 'Game ID : {game_id}' in:\n{text}")
        check(f"Total : {sum(stakes.values())}" in flat, f"{path}: wrong total in:\n{text}")
        check(("Duplicate Copy" in flat) == duplicate,
              f"{path}: 'Duplicate Copy' {'missing' if duplicate else 'present'} in:\n{text}")
        entries = re.findall(r"\b([JQKA][SDCH])\s+Pt\s*:\s*(-?\d+)(,?)", text)
        lines = {code: value for code, value, _ in entries}
        want = {CARD_CODE[p]: str(v) for p, v in stakes.items() if v}
        check(lines == want, f"{path}: bet lines {lines}, expected {want}")
        # The first document's entries end without a comma, the duplicate's with one.
        commas = {comma for _, _, comma in entries}
        check(commas == ({","} if duplicate else {""}),
              f"{path}: the bet lines {'lack' if duplicate else 'have'} their trailing commas:\n{text}")
        codes = barcodes(path)
        check(("CODE-128", ticket_id) in codes, f"{path}: the barcode decodes to {codes}, not {ticket_id}")
        return text

    def c16_drawn(self, game_id):
        for r in self.server.get(GAME + "api.php", method="getallresult").get("results", []):
            if str(r.get("game_id")) == str(game_id):
                return int(str(r["result"])), int(str(r["ratio"]))
        return None

    # -- the steps -------------------------------------------------------------------

    def step_card16_open(self):
        sc = self.screen
        if sc.query("Close history", role="push button"):
            self.press("Close history")
        # The game is allowed for the agent now: the lobby shows it when it opens.
        self.session.admin("set-games", AGENT, "16card=0")
        self.press("\u2190 Lobby")
        sc.find("16 Card", role="push button", timeout=30, what="the allowed 16-card game's button")
        # The draw the leg buys for: 70 s away as the screen opens, the clock running; the
        # server will draw it as the ace of hearts with a multiplier of 2.
        self.place_next_draw(70)
        self.c16 = {"game_id": str(self.next_draw())}
        self.session.admin("draw-result", GAME, self.c16["game_id"], str(DRAWN[0]), str(DRAWN[1]))
        self.clock("run")
        self.press("16 Card")
        sc.find(r"timer: \d\d:\d\d", timeout=20, what="the 16-card countdown")
        sc.absent("Loading", timeout=20, what="the loading overlay to lift after the first result")
        sc.find(r"ace of hearts, stake 0", timeout=5, what="the board's ace of hearts")
        # The countdown runs to the server's draw, to the second (the screen counts the
        # fractions and shows the whole seconds, one more than are left).
        for look in range(3):
            shown = self.countdown_follows_server(GAME)
            check(self.game_id() == self.c16["game_id"], f"the screen shows draw {self.game_id()}, "
                                                         f"not the draw placed, {self.c16['game_id']}")
            if look < 2:
                sc.wait(lambda: self.countdown() not in (None, shown), 5, "the countdown to move on")
        check(self.screen_balance() == self.server_balance(),
              f"the screen's balance {self.screen_balance()} is not the server's")
        # Stopped 40 s before the draw while the agent stakes and buys (see the 12-card road).
        self.clock("freeze")
        if self.seconds_to_draw() > 40:
            self.clock("advance", f"{self.seconds_to_draw() - 40:.3f}")
        check(self.seconds_to_draw() > 33, f"the screen took until {self.seconds_to_draw():.0f} s before the draw to open")

    def step_card16_sale(self):
        sc = self.screen
        t = self.c16
        check((self.countdown() or 0) > 14, f"betting is closed: the countdown shows {self.countdown()}")
        # A new board starts with the chip of 5 selected.
        self.press(r"Chip 5(, selected)?")
        sc.find("Chip 5, selected", timeout=5)
        # Random 12 cards: every card staked but one in each suit.
        self.press("Random 12 cards")
        sc.wait(lambda: sum(self.c16_stakes().values()) == 60, 5, "the random pick to stake 60")
        picked = self.c16_stakes()
        for s in "sdch":
            free = [p for p in POSITIONS if p[0] == s and picked[p] == 0]
            check(len(free) == 1, f"random pick of 12 left {free} free in {SUITS[s]}")
        self.press("Clear")
        self.c16_expect({}, "clear")
        # The ace group, one more chip on the ace of hearts, and ten on the king of spades.
        self.press("All A")
        stakes = {p: 5 for p in ("sa", "da", "ca", "ha")}
        self.c16_expect(stakes, "All A")
        sc.click(self.c16_card("ha"))
        stakes["ha"] += 5
        self.c16_expect(stakes, "a click on AH")
        self.press("Chip 10")
        sc.find("Chip 10, selected", timeout=5)
        sc.click(self.c16_card("sk"))
        stakes["sk"] = 10
        self.c16_expect(stakes, "a click on KS")
        total = sum(stakes.values())

        before = self.server_balance()
        self.press("BUY")
        ticket_id = sc.find(r"Ticket ID:\S+", timeout=20, what="the ticket's id").name.split(":", 1)[1]
        after = self.server_balance()
        check(after == before - total, f"the server's balance went {before} -> {after}, the ticket cost {total}")
        sold = [x for x in self.server.tickets(AGENT, game=GAME).get("tickets", []) if str(x.get("id")) == ticket_id]
        check(len(sold) == 1, f"the server does not hold 16-card ticket {ticket_id}")
        for p, n in (("sk", 3), ("sa", 13), ("da", 14), ("ca", 15), ("ha", 16)):
            check(str(sold[0][f"no{n}"]) == str(stakes[p]), f"the server holds no{n}={sold[0][f'no{n}']}, not {stakes[p]}")
        check(int(str(sold[0]["total"])) == total, f"the server's ticket total is {sold[0]['total']}")
        t.update(id=ticket_id, stakes=stakes, total=total, balance_after=after)
        (pdf,) = self.new_printouts(1)
        shutil.copy(pdf, os.path.join(self.shots, "16b-ticket.pdf"))
        first = self.c16_document(pdf, ticket_id, t["game_id"], stakes, duplicate=False)
        self.c16_expect({}, "the purchase")

        check((self.countdown() or 0) > 11, "the draw closed before the reprint")
        self.press("Reprint")
        (pdf,) = self.new_printouts(1)
        shutil.copy(pdf, os.path.join(self.shots, "16b-duplicate.pdf"))
        dup = self.c16_document(pdf, ticket_id, t["game_id"], stakes, duplicate=True)

        def fixed(text):
            return [l.strip() for l in text.splitlines() if l.strip()
                    and "Duplicate Copy" not in l and "Time :" not in l and " Pt " not in l]
        check(fixed(dup) == fixed(first), f"the duplicate differs from the ticket:\n{fixed(dup)}\n{fixed(first)}")

    def step_card16_draw(self):
        sc = self.screen
        t = self.c16
        check(self.game_id() == t["game_id"], "the ticket's draw is no longer the open one")
        shown = self.countdown()
        check(shown is not None and shown > 11, f"betting closed before the draw step: {shown}")
        # As on the 12-card screen: the clock runs from where the screen's next 30-second
        # mark brings it in step with at least 17 s left.
        start = max(31.0, shown - 13.0)
        if self.seconds_to_draw() > start:
            self.clock("advance", f"{self.seconds_to_draw() - start:.3f}")
        self.clock("run")
        (seen_at,) = sc.wait(lambda: (lambda c: (c,) if c is not None and c <= 11 else None)(self.countdown()),
                             start + 20, "the 11-second mark")
        if seen_at >= 10:
            sc.find("Betting closed", role="alert", timeout=3, what="the betting-closed notice")
        # A stake put on now cannot be bought: a press on BUY sends nothing. The right click
        # after it, once it has taken the chip off, shows the press on BUY was handled.
        tickets_before = len(self.server.tickets(AGENT, game=GAME).get("tickets", []))
        sc.click(self.c16_card("sa"))
        sc.wait(lambda: self.countdown() is None or self.c16_stakes()["sa"] > 0, 10, "the stake on AS")
        sc.click(self.screen.find("BUY", role="push button"))
        sc.click(self.c16_card("sa"), button=3)
        sc.wait(lambda: self.countdown() is None or self.c16_stakes()["sa"] == 0, 10,
                "the right click after BUY to take the chip off")
        check(len(self.server.tickets(AGENT, game=GAME).get("tickets", [])) == tickets_before,
              "a 16-card ticket was bought after betting closed")
        sc.wait(lambda: self.countdown() is None, 20, "the draw moment")
        result = sc.wait(lambda: self.c16_drawn(t["game_id"]), 30, f"the server's result of draw {t['game_id']}")
        check(result == DRAWN, f"the server drew {result}, not the ace of hearts doubled it was given")
        win = t["stakes"]["ha"] * PAYOUT * DRAWN[1]
        want = f"resultText: AH\n{DRAWN[1]}X"
        won_seen = []

        def landed():
            shown_won = self.top_alert(r"You Won .*")
            if shown_won:
                won_seen.append(shown_won)
            return self.countdown() is not None and sc.query(re.escape(want))

        sc.wait(landed, 30, f"the wheel to stop on {want!r}", interval=0.05)
        latest = self.server.results(game=GAME)
        check(int(str(latest["r1"])) == DRAWN[0], "the server's newest 16-card result is not the leg's draw")
        sc.find(re.escape(f"x1: {DRAWN[1]} X"), timeout=5, what="the strip's newest multiplier")
        mine = [x for x in self.server.tickets(AGENT, game=GAME)["tickets"] if str(x["id"]) == t["id"]]
        check(mine and int(str(mine[0]["win_amount"])) == win, f"the server's win on ticket {t['id']}: {mine}")
        balance = self.server_balance()
        check(balance == t["balance_after"] + win, f"the server's balance {balance} is not {t['balance_after']} + {win}")
        sc.find(re.escape(f"balance: Point: {balance}"), timeout=10, what=f"the balance {balance}")
        sc.find(re.escape(f"boxwontext: WON:{win}"), timeout=10, what=f"'WON:{win}'")
        if won_seen:
            check(won_seen[0] == f"You Won {win}", f"the won window showed {won_seen[0]!r}, not 'You Won {win}'")
        t.update(win=win)
        self.clock("freeze")

    def step_card16_history(self):
        sc = self.screen
        t = self.c16
        self.open_history("Tickets")
        texts = self.ticket_row(t["id"])
        joined = " | ".join(texts)
        for want in (t["id"], "AH", f"{DRAWN[1]} X", f"TOTAL: {t['total']}", f"WON: {t['win']}"):
            check(want in texts, f"the history row of ticket {t['id']} lacks {want!r}: {joined}")
        for p, v in t["stakes"].items():
            check(f"{CARD_CODE[p]}: {v}" in texts,
                  f"the history row of ticket {t['id']} lacks its stake on {CARD_CODE[p]}: {joined}")
        self.press("Close history")
        sc.absent("Close history", timeout=5)

        # A second ticket, cancelled while its draw is open: its points come back.
        self.betting_time(60)
        before = self.server_balance()
        self.press("Chip 50")
        sc.click(self.c16_card("dq"))
        self.c16_expect({"dq": 50}, "a chip of 50 on QD")
        self.press("BUY")
        second = sc.find(r"Ticket ID:(?!%s$)\S+" % re.escape(t["id"]), timeout=20,
                         what="the second ticket's id").name.split(":", 1)[1]
        self.new_printouts(1)
        check(self.server_balance() == before - 50, "the second ticket did not cost 50")
        self.open_history("Tickets")
        self.ticket_row(second)
        check((self.countdown() or 0) > 11, "the draw closed before the cancellation")
        self.cancel_confirmed(second, 50)
        sc.absent(re.escape(f"Ticket {second}"), timeout=15, what="the cancelled ticket to leave the list")
        check(self.server_balance() == before, "the server did not give back the 50 points")
        sc.find(re.escape(f"balance: Point: {before}"), timeout=10, what=f"the screen's balance back at {before}")

        # Today's 16-card report: the ticket sold and its win, not the cancelled one.
        self.open_history("Report")
        sc.find(re.escape(f"Sales {t['total']}"), timeout=15, what=f"16-card sales of {t['total']}")
        sc.find(re.escape(f"Win {t['win']}"), timeout=5, what=f"16-card wins of {t['win']}")
        sc.find(re.escape(f"Claim {t['win']}"), timeout=5, what=f"16-card claims of {t['win']}")


def with_leg(road):
    """The road with the leg's steps before its logout."""
    for name, value in vars(Card16Leg).items():
        if name.startswith(("step_card16_", "c16_")):
            setattr(road, name, value)
    steps = list(road.STEPS)
    at = next(i for i, step in enumerate(steps) if step[0].endswith("-logout"))
    road.STEPS = steps[:at] + STEPS + steps[at:]
    return road
