"""The Number game's leg of the road: from the lobby, a ticket of a random pick of 4, a single
number and the 0-3-6-9 group is bought, printed and reprinted, listed in the history,
counted in today's Number report and cancelled while its draw is open; a second ticket is
sold from the keyboard alone, found by its id and cancelled; betting closes at 11 s; the
one-ring wheel lands on the number the server draws. The leg ends back in the
lobby.

The draw is placed with the server's clock as the 12-card steps place theirs: the clock runs
while the screen and the server are compared and while the draw comes, and stands still
while the agent stakes, buys and prints."""

import os
import re
import shutil

from e2elib.documents import barcodes, pdf_text
from e2elib.screen import ScreenError

GAME = "number"
TILE = re.compile(r"number (\d), stake (-?\d+)")


def check(cond, message):
    # The road's own StepFailed, so a failure here reads as one of the road's.
    from road_steps import StepFailed
    if not cond:
        raise StepFailed(message)


def agent():
    from road_steps import AGENT
    return AGENT


def stakes(road):
    """The ten numbers' stakes as the board shows them."""
    out = {}
    for c in road.screen.query(TILE):
        m = TILE.fullmatch(c.name)
        out[int(m.group(1))] = int(m.group(2))
    check(sorted(out) == list(range(10)), f"the board shows the numbers {sorted(out)}, not 0 to 9")
    return out


def expect_board(road, expected, after):
    want_price = "$ " + str(sum(expected.values()))
    try:
        road.screen.wait(lambda: stakes(road) == expected and road.price() == want_price, 5, f"the board after {after}")
    except ScreenError:
        check(False, f"after {after} the board shows {stakes(road)} priced {road.price()!r}; "
                           f"expected {expected} priced {want_price!r}")


def tile(road, n):
    return road.screen.find(rf"number {n}, stake -?\d+")


def check_ticket(road, path, ticket_id, game_id, staked, duplicate):
    text = pdf_text(path)
    flat = " ".join(text.split())
    check(re.search(rf"TID : {re.escape(ticket_id)}\s+Agent:", text), f"{path}: no TID line for {ticket_id}:\n{text}")
    check("Game : Number Game" in flat, f"{path}: no 'Game : Number Game' title:\n{text}")
    check(f"Game ID : {game_id}" in flat, f"{path}: no 'Game ID : {game_id}':\n{text}")
    check(f"Total : {sum(staked.values())}" in flat, f"{path}: wrong total:\n{text}")
    check(("Duplicate Copy" in flat) == duplicate,
          f"{path}: 'Duplicate Copy' {'missing' if duplicate else 'present'}:\n{text}")
    lines = {int(n): int(v) for n, v in re.findall(r"No (\d)\s+Pt\s*:\s*(\d+),", text)}
    want = {n: v for n, v in staked.items() if v}
    check(lines == want, f"{path}: bet lines {lines}, expected {want}")
    check(("CODE-128", ticket_id) in barcodes(path), f"{path}: the barcode is not the ticket id {ticket_id}")
    return text


def drawn(road, game_id):
    for r in road.server.get("numberapi.php", method="getallresult").get("results", []):
        if str(r.get("game_id")) == str(game_id):
            return int(str(r["result"])), int(str(r["ratio"]))
    return None


def run(road):
    sc = road.screen
    # -- the screen, following the server -------------------------------------------------
    road.place_next_draw(70)
    road.clock("run")
    road.press("Number", timeout=15)
    sc.find(r"timer: \d\d:\d\d", timeout=20, what="the Number countdown")
    sc.absent("Loading", timeout=20, what="the loading overlay to lift after the first result")
    road.countdown_follows_server(GAME)
    road.clock("freeze")
    if road.seconds_to_draw() > 40:
        road.clock("advance", f"{road.seconds_to_draw() - 40:.3f}")
    check(road.seconds_to_draw() > 33, f"the screen took until {road.seconds_to_draw():.0f} s before the draw")
    game_id = road.game_id()

    # -- stakes: a random pick of 4, a single number, the 0-3-6-9 group, a right click ----
    road.press("Chip 10")
    sc.find("Chip 10, selected", timeout=5)
    road.press("Random 4 numbers")
    sc.wait(lambda: sum(stakes(road).values()) == 40, 5, "the random pick to stake 40")
    staked = stakes(road)
    check(sorted(staked.values()) == [0] * 6 + [10] * 4, f"random pick of 4: {staked}")
    road.press("Chip 5")
    sc.find("Chip 5, selected", timeout=5)
    sc.click(tile(road, 0))
    staked[0] += 5
    expect_board(road, staked, "a click on 0")
    road.press("Numbers 0, 3, 6, 9")
    for n in (0, 3, 6, 9):
        staked[n] += 5
    expect_board(road, staked, "the 0-3-6-9 group")
    sc.click(tile(road, 0), button=3)
    staked[0] -= 5
    expect_board(road, staked, "a right click on 0")

    # -- buy, print, reprint ----------------------------------------------------------------
    before = road.server_balance()
    total = sum(staked.values())
    road.press("BUY")
    ticket_id = sc.find(r"Ticket ID:\S+", timeout=20, what="the Number ticket's id").name.split(":", 1)[1]
    check(road.server_balance() == before - total, f"the Number ticket of {total} did not cost {total}")
    sold = [t for t in road.server.tickets(agent(), GAME).get("tickets", []) if str(t.get("id")) == ticket_id]
    check(len(sold) == 1, f"the server does not hold Number ticket {ticket_id}")
    held = {n: int(str(sold[0][f"no{n + 1}"])) for n in range(10)}
    check(held == staked and str(sold[0]["no11"]) == "0" and str(sold[0]["no12"]) == "0",
          f"the server holds {sold[0]}, the board sold {staked}")
    (pdf,) = road.new_printouts(1)
    shutil.copy(pdf, os.path.join(road.shots, "10-number-ticket.pdf"))
    first = check_ticket(road, pdf, ticket_id, game_id, staked, duplicate=False)
    expect_board(road, {n: 0 for n in range(10)}, "the purchase")
    road.press("Reprint")
    (pdf,) = road.new_printouts(1)
    shutil.copy(pdf, os.path.join(road.shots, "10-number-duplicate.pdf"))
    dup = check_ticket(road, pdf, ticket_id, game_id, staked, duplicate=True)

    def fixed(text):
        return [l.strip() for l in text.splitlines() if l.strip()
                and "Duplicate Copy" not in l and "Time :" not in l and " Pt " not in l]
    check(fixed(dup) == fixed(first), f"the duplicate differs from the ticket:\n{fixed(dup)}\n{fixed(first)}")

    # -- the history lists it, today's report counts it, and it is cancelled while open --
    road.open_history("Tickets")
    texts = road.ticket_row(ticket_id)
    for want in (ticket_id, f"Draw {game_id}", str(total), f"0: {staked[0]}", f"3: {staked[3]}"):
        check(want in texts, f"the history row of Number ticket {ticket_id} lacks {want!r}: {' | '.join(texts)}")
    road.open_history("Report")
    sc.find(re.escape(f"Sales {total}"), timeout=15, what=f"Number sales of {total}")
    road.open_history("Tickets")
    check((road.countdown() or 0) > 11, "the Number draw closed before the cancellation")
    road.cancel_confirmed(ticket_id, total)
    sc.absent(re.escape(f"Ticket {ticket_id}"), timeout=15, what="the cancelled Number ticket to leave the list")
    check(road.server_balance() == before, "the server did not give back the ticket's points")
    sc.find(re.escape(f"balance: Point: {before}"), timeout=10, what=f"the balance back at {before}")
    road.press("Close history")
    sc.absent("Close history", timeout=5)

    # -- a ticket sold from the keyboard alone: F2 the chip of 10, 7 twice and 3, the keypad's
    # Enter for BUY; found by typing its id into Find ticket and cancelled through the question
    before_keys = road.server_balance()
    sc.keys("F2")
    sc.find("Chip 10, selected", timeout=5, what="chip 10 selected by F2")
    sc.keys("7", "7", "3")
    keyed = {n: {7: 20, 3: 10}.get(n, 0) for n in range(10)}
    expect_board(road, keyed, "F2, then 7, 7 and 3")
    sc.keys("KP_Enter")
    keyed_id = sc.find(r"Ticket ID:(?!%s$)\S+" % re.escape(ticket_id), timeout=20,
                       what="the keyboard ticket's id").name.split(":", 1)[1]
    check(road.server_balance() == before_keys - 30, "the keyboard ticket did not cost 30")
    sold = [t for t in road.server.tickets(agent(), GAME).get("tickets", []) if str(t.get("id")) == keyed_id]
    check(len(sold) == 1 and {n: int(str(sold[0][f"no{n + 1}"])) for n in range(10)} == keyed,
          f"the server holds {sold}, the keys sold {keyed}")
    (pdf,) = road.new_printouts(1)
    shutil.copy(pdf, os.path.join(road.shots, "10-number-keyboard-ticket.pdf"))
    check_ticket(road, pdf, keyed_id, game_id, keyed, duplicate=False)
    expect_board(road, {n: 0 for n in range(10)}, "the keyboard purchase")
    road.open_history("Tickets")
    texts = road.find_ticket(keyed_id)
    check("7: 20" in texts and "3: 10" in texts, f"the found keyboard ticket reads {' | '.join(texts)}")
    check((road.countdown() or 0) > 11, "the Number draw closed before the keyboard ticket's cancellation")
    road.cancel_confirmed(keyed_id, 30)
    sc.absent(re.escape(f"Ticket {keyed_id}"), timeout=15, what="the cancelled keyboard ticket to go")
    check(road.server_balance() == before_keys, "the server did not give back the keyboard ticket's points")
    road.press("Close history")
    sc.absent("Close history", timeout=5)
    sc.keys("F1")  # the chip of 5 again, for the stakes around BUY below
    sc.find("Chip 5, selected", timeout=5, what="chip 5 selected by F1")

    # -- the draw: BUY closes at 11 s, the wheel lands on the server's number -------------
    # As in the 12-card draw step: the clock runs from where the screen's next 30-second
    # mark brings its countdown in step with the server, with betting still open.
    shown = road.countdown()
    start = max(31.0, shown - 13.0)
    if road.seconds_to_draw() > start:
        road.clock("advance", f"{road.seconds_to_draw() - start:.3f}")
    road.clock("run")
    sc.wait(lambda: (road.countdown() or 99) <= 11, start + 20, "the 11-second mark")
    # Screen readers hear an unusable button described so (a plain item's disabled state
    # does not reach them in Qt 6.4).
    buy = sc.wait(lambda: next((b for b in sc.query("BUY", "push button")
                                if (b.acc.description or "") == "unavailable"), None), 3,
                  "BUY to be unavailable from the 11-second mark")
    tickets_before = len(road.server.tickets(agent(), GAME).get("tickets", []))
    sc.click(tile(road, 5))
    sc.click(buy)
    # One more chip after it: once it is on, the terminal has handled the press on BUY
    # before it (or the draw moment has cleared the board).
    sc.click(tile(road, 5))
    sc.wait(lambda: road.countdown() is None or stakes(road)[5] == 10, 10, "the chips on 5 around BUY")
    check(len(road.server.tickets(agent(), GAME).get("tickets", [])) == tickets_before,
          "a Number ticket was bought after betting closed")
    sc.wait(lambda: road.countdown() is None, 20, "the draw moment")
    code, ratio = sc.wait(lambda: drawn(road, game_id), 30, f"the server's result of Number draw {game_id}")
    want = f"resultText: {code - 1}"
    sc.wait(lambda: road.countdown() is not None and sc.query(re.escape(want)), 30, f"the wheel to stop on {want!r}")
    latest = road.server.results(GAME)
    check(int(str(latest["r1"])) == code, "the server's newest Number result is not the ticket's draw")
    sc.find(re.escape(f"t1: {latest['t1']}"), timeout=5, what="the strip's newest caption")
    sc.find(re.escape(f"balance: Point: {road.server_balance()}"), timeout=10, what="the server's balance")
    road.clock("freeze")
    road.press("\u2190 Lobby")
    sc.find(r"Welcome .*", timeout=15, what="the lobby")

