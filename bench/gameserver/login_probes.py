#!/usr/bin/env python3
"""Logins under attack, against a real gameserver of their own (a fresh database, CA and
process for each probe), from many loopback source addresses (127.0.0.0/8), as a guesser
would send them:

  batch   one address opens 40 connections and pipelines 8 logins on each for one agent,
          one of the 320 with the right password: how many were checked (answered
          "Invalid username or password" or "success"), what the others were answered, what
          the right one was answered, and whether it then logs in from that address;
  flood   600 addresses each keep 8 wrong logins in flight for 40 s while the agent logs in
          from its own address once a second: the agent's answers and their times, the
          flood's answers by kind and its rate;
  timing  from the agent's own address, 200 logins with names that do not exist beside 200
          with the agent's name and a wrong password, in random order on one kept-alive
          connection: their medians and a Mann-Whitney U test of the difference.

usage: bench/gameserver/login_probes.py [BUILD_DIR] [batch|flood|timing ...]
env:   GAMESERVER (the binary; default BUILD_DIR/gameserver/gameserver), ADDRESSES (600),
       IN_FLIGHT (8), DURATION (40 s), SAMPLES (200), PROCESSES (4, flood clients)
"""
import asyncio
import math
import multiprocessing
import os
import random
import re
import ssl
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.dirname(os.path.dirname(HERE))
BAD = "Invalid username or password"


class Server:
    """gameserver serve on a free port over a database and CA of its own."""

    def __init__(self, binary, test_clock=False):
        self.binary = binary
        self.dir = tempfile.TemporaryDirectory(prefix="login-probe.")
        self.db = os.path.join(self.dir.name, "probe.db")
        self.env = dict(os.environ)
        if test_clock:
            self.env["GAMESERVER_TEST_COMMANDS"] = "1"
        subprocess.run([os.path.join(SRC, "scripts", "make-certs"), self.dir.name], check=True,
                       stdout=subprocess.DEVNULL)
        self.ca = os.path.join(self.dir.name, "ca.pem")
        if test_clock:
            self.admin("clock", "set", "@%d" % int(time.time()))
        self.proc = None

    def admin(self, *args, password=None):
        cmd = [self.binary, "admin", "--db", self.db, *args]
        if password is not None:
            cmd += ["--password", password]
        return subprocess.run(cmd, check=True, env=self.env, capture_output=True, text=True).stdout

    def start(self):
        log = open(os.path.join(self.dir.name, "server.log"), "w")
        self.proc = subprocess.Popen(
            [self.binary, "serve", "--db", self.db, "--cert", os.path.join(self.dir.name, "server.pem"),
             "--key", os.path.join(self.dir.name, "server.key"), "--port", "0", "--interval", "3600"],
            stdout=subprocess.PIPE, stderr=log, env=self.env, text=True)
        line = self.proc.stdout.readline()
        m = re.search(r":(\d+)/cp/api/", line)
        if not m:
            raise RuntimeError("no listening line: %r" % line)
        self.port = int(m.group(1))
        return self

    def stop(self):
        if self.proc:
            self.proc.terminate()
            self.proc.wait(30)
            self.proc = None

    def served_ms(self, source, target_start):
        """The server's own time for each request from source whose target starts so (its log)."""
        pattern = re.compile(r"^%s GET %s.* -> \d+ .* (\d+) us$" % (re.escape(source), re.escape(target_start)))
        with open(os.path.join(self.dir.name, "server.log")) as log:
            return [int(m.group(1)) / 1000.0 for m in map(pattern.match, log) if m]

    def close(self):
        self.stop()
        self.dir.cleanup()


def context(ca):
    c = ssl.create_default_context(cafile=ca)
    c.minimum_version = ssl.TLSVersion.TLSv1_2
    return c


def login(name, password, device="probe"):
    return ("GET /cp/api/login.php?method=login&uname=%s&pass=%s&deviceid=%s&devicetype=Phone HTTP/1.1\r\n"
            "Host: 127.0.0.1\r\n\r\n" % (name, password, device)).encode()


async def connect(port, ca, source):
    return await asyncio.open_connection("127.0.0.1", port, ssl=context(ca), server_hostname="127.0.0.1",
                                         local_addr=(source, 0))


async def answer(reader):
    """The next answer's status and message, read by its Content-Length."""
    head = await reader.readuntil(b"\r\n\r\n")
    length = int(re.search(rb"(?i)\r\ncontent-length: *(\d+)", head).group(1))
    body = await reader.readexactly(length)
    m = re.search(rb'"message":"([^"]*)"', body)
    return int(head[9:12]), (m.group(1).decode() if m else "")


async def once(port, ca, source, request):
    reader, writer = await connect(port, ca, source)
    writer.write(request)
    status, message = await answer(reader)
    writer.close()
    return message


def percentile(values, p):
    if not values:
        return float("nan")
    s = sorted(values)
    return s[min(len(s) - 1, int(p / 100.0 * len(s)))]


def counted(messages):
    out = {}
    for m in messages:
        out[m] = out.get(m, 0) + 1
    return ", ".join("%d %s" % (n, m) for m, n in sorted(out.items(), key=lambda x: -x[1]))


# ---- batch --------------------------------------------------------------------------------
async def batch_run(port, ca):
    guesser = "127.0.9.1"
    connections, each = 40, 8
    right_at = random.randrange(connections * each)
    streams = [await connect(port, ca, guesser) for _ in range(connections)]
    started = time.monotonic()
    for c, (reader, writer) in enumerate(streams):
        writer.write(b"".join(login("al", "secret1" if c * each + k == right_at else "guess%d" % (c * each + k))
                              for k in range(each)))
    answers = []
    for c, (reader, writer) in enumerate(streams):
        for k in range(each):
            answers.append((await answer(reader))[1])
        writer.close()
    elapsed = time.monotonic() - started
    checked = sum(1 for m in answers if m in (BAD, "success"))
    others = [m for m in answers if m not in (BAD, "success")]
    print("batch: %d connections x %d pipelined logins for one agent from one address, the right one at %d"
          % (connections, each, right_at))
    print("  answered in %.2f s: %s" % (elapsed, counted(answers)))
    print("  checked: %d; the right password was answered %r; the others not checked: %s"
          % (checked, answers[right_at], sorted(set(others)) or "none"))
    print("  afterwards the right password from the guessing address: %r; from the agent's own address: %r"
          % (await once(port, ca, guesser, login("al", "secret1")), await once(port, ca, "127.0.0.1", login("al", "secret1"))))


def batch(binary):
    s = Server(binary)
    s.admin("add-agent", "al", "100", password="secret1")
    s.start()
    try:
        asyncio.run(once(s.port, s.ca, "127.0.0.1", login("al", "secret1")))
        asyncio.run(batch_run(s.port, s.ca))
    finally:
        s.close()


# ---- flood --------------------------------------------------------------------------------
def flood_client(port, ca, sources, in_flight, seconds, out):
    async def lane(source, tally, stop_at):
        try:
            reader, writer = await connect(port, ca, source)
        except OSError:
            tally["no connection"] = tally.get("no connection", 0) + 1
            return
        n = 0

        def send():
            nonlocal n
            n += 1
            writer.write(login("ghost-%s-%d" % (source, n), "wrong"))

        for _ in range(in_flight):
            send()
        try:
            while time.monotonic() < stop_at:
                _, message = await answer(reader)
                tally[message] = tally.get(message, 0) + 1
                send()
        except (asyncio.IncompleteReadError, ConnectionError):
            tally["connection closed"] = tally.get("connection closed", 0) + 1
        writer.close()

    async def run():
        tally = {}
        stop_at = time.monotonic() + seconds
        await asyncio.gather(*(lane(s, tally, stop_at) for s in sources))
        return tally

    out.put(asyncio.run(run()))


async def agent_logins(port, ca, seconds, name="al", fresh=False):
    """The agent's logins once a second: from its own address, or each from an address of
    its own that has never logged in (a terminal new to the server)."""
    results = []
    stop_at = time.monotonic() + seconds
    while time.monotonic() < stop_at:
        t0 = time.monotonic()
        source = "127.2.0.%d" % (len(results) + 1) if fresh else "127.0.0.1"
        reader, writer = await connect(port, ca, source)
        t1 = time.monotonic()
        writer.write(login(name, "secret1"))
        _, message = await answer(reader)
        t2 = time.monotonic()
        writer.close()
        results.append((message, t2 - t0, t2 - t1))
        await asyncio.sleep(max(0.0, 1.0 - (t2 - t0)))
    return results


def flood(binary):
    addresses = int(os.environ.get("ADDRESSES", 600))
    in_flight = int(os.environ.get("IN_FLIGHT", 8))
    seconds = float(os.environ.get("DURATION", 40))
    processes = int(os.environ.get("PROCESSES", 4))
    s = Server(binary)
    s.admin("add-agent", "al", "100", password="secret1")
    s.admin("add-agent", "bo", "100", password="secret1")
    s.start()
    try:
        asyncio.run(once(s.port, s.ca, "127.0.0.1", login("al", "secret1")))
        # The floor: the same logins on the idle server.
        idle = asyncio.run(agent_logins(s.port, s.ca, 5.0))
        print("flood: the floor, the agent's logins before the flood: ms from connecting to the answer p50 %.0f,"
              " from the request to the answer p50 %.0f"
              % (statistics.median(t * 1000 for m, t, r in idle), statistics.median(r * 1000 for m, t, r in idle)))
        sources = ["127.1.%d.%d" % (i // 250, i % 250 + 1) for i in range(addresses)]
        out = multiprocessing.Queue()
        clients = [multiprocessing.Process(target=flood_client,
                                           args=(s.port, s.ca, sources[p::processes], in_flight, seconds, out))
                   for p in range(processes)]
        for c in clients:
            c.start()
        time.sleep(1.0)  # the flood is under way before the agent's first login

        async def both():
            return await asyncio.gather(agent_logins(s.port, s.ca, seconds - 2.0),
                                        agent_logins(s.port, s.ca, seconds - 2.0, "bo", fresh=True))

        agent, newcomer = asyncio.run(both())
        tally = {}
        for _ in clients:
            for k, v in out.get().items():
                tally[k] = tally.get(k, 0) + v
        for c in clients:
            c.join()

        print("flood: %d addresses x %d wrong logins in flight for %.0f s, the agent logging in from its own address once a second"
              % (addresses, in_flight, seconds))
        for who, results in (("agent at its own address", agent), ("a terminal new to the server", newcomer)):
            times = [t * 1000 for m, t, r in results]
            asked = [r * 1000 for m, t, r in results]
            print("  %s: %s; ms from connecting to the answer p50 %.0f, p90 %.0f, max %.0f;"
                  " from the request to the answer p50 %.0f, p90 %.0f, max %.0f"
                  % (who, counted(m for m, t, r in results), percentile(times, 50), percentile(times, 90),
                     max(times), percentile(asked, 50), percentile(asked, 90), max(asked)))
        total = sum(tally.values())
        print("  flood: %d answers (%.0f/s): %s" % (total, total / seconds, counted(
            m for m, n in tally.items() for _ in range(n))))
        shown = s.admin("show", "al")
        print("  agent afterwards: locked_until %s" % re.search(r'"locked_until":\s*(\d+)', shown).group(1))
        s.stop()
        served = s.served_ms("127.0.0.1", "/cp/api/login.php?method=login&uname=al&")[1 + len(idle):]
        print("  the agent's logins in the server, from request to answer, ms: p50 %.0f, p90 %.0f, max %.0f"
              % (percentile(served, 50), percentile(served, 90), max(served)))
    finally:
        s.close()


# ---- timing -------------------------------------------------------------------------------
def mann_whitney(a, b):
    """U of a against b and its z (normal approximation with the tie correction)."""
    both = sorted([(v, 0) for v in a] + [(v, 1) for v in b])
    ranks = [0.0] * len(both)
    ties = 0.0
    i = 0
    while i < len(both):
        j = i
        while j + 1 < len(both) and both[j + 1][0] == both[i][0]:
            j += 1
        for k in range(i, j + 1):
            ranks[k] = (i + j) / 2.0 + 1
        t = j - i + 1
        ties += t ** 3 - t
        i = j + 1
    n1, n2 = len(a), len(b)
    r1 = sum(r for r, (v, g) in zip(ranks, both) if g == 0)
    u = r1 - n1 * (n1 + 1) / 2.0
    n = n1 + n2
    sigma = math.sqrt(n1 * n2 / 12.0 * ((n + 1) - ties / (n * (n - 1))))
    z = (u - n1 * n2 / 2.0) / sigma
    return u, z, math.erfc(abs(z) / math.sqrt(2))


async def timing_run(s, samples):
    reader, writer = await connect(s.port, s.ca, "127.0.0.1")

    async def ask(request):
        t0 = time.perf_counter()
        writer.write(request)
        _, message = await answer(reader)
        return message, (time.perf_counter() - t0) * 1000

    kinds = ["unknown"] * samples + ["wrong"] * samples
    random.shuffle(kinds)
    times = {"unknown": [], "wrong": []}
    messages = {"unknown": set(), "wrong": set()}
    failures = 0
    for i, kind in enumerate(kinds):
        name = "nobody-%d" % i if kind == "unknown" else "al"
        message, ms = await ask(login(name, "wrong%d" % i))
        times[kind].append(ms)
        messages[kind].add(message)
        failures += 1
        # Neither lock may start: the agent's own count is cleared by a right login, the
        # address's window by moving the test clock past it.
        if failures % 4 == 0:
            await ask(login("al", "secret1"))
        if failures % 16 == 0:
            s.admin("clock", "advance", "301")
    writer.close()
    return times, messages


def timing(binary):
    samples = int(os.environ.get("SAMPLES", 200))
    s = Server(binary, test_clock=True)
    s.admin("add-agent", "al", "100", password="secret1")
    s.start()
    try:
        asyncio.run(once(s.port, s.ca, "127.0.0.1", login("al", "secret1")))
        times, messages = asyncio.run(timing_run(s, samples))
        u, z, p = mann_whitney(times["unknown"], times["wrong"])
        mu, mw = statistics.median(times["unknown"]), statistics.median(times["wrong"])
        print("timing: from the agent's own address, %d unknown names beside %d wrong passwords" % (samples, samples))
        print("  answers: unknown %s, wrong %s" % (sorted(messages["unknown"]), sorted(messages["wrong"])))
        print("  median ms: unknown %.3f, wrong %.3f, difference %.3f; Mann-Whitney U %.0f, z %.2f, p %.3f"
              % (mu, mw, mw - mu, u, z, p))
    finally:
        s.close()


def main():
    args = sys.argv[1:]
    build = args.pop(0) if args and args[0] not in ("batch", "flood", "timing") else os.path.join(SRC, "build")
    binary = os.environ.get("GAMESERVER", os.path.join(build, "gameserver", "gameserver"))
    for probe in args or ["batch", "flood", "timing"]:
        {"batch": batch, "flood": flood, "timing": timing}[probe](binary)


if __name__ == "__main__":
    main()
