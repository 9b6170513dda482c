#!/usr/bin/env python3
"""Agents polling the balance as idle 16-card screens do: each agent asks getbalance, waits
for the answer, pauses, asks again, over a fresh TLS connection per request (as the terminal
sends every request). Prints the requests made, their rate and latencies when done.

The agents must have logged in from this address first (the server answers an agent only
there).

usage: poll_agents.py PORT CAFILE AGENTS PAUSE SECONDS [PREFIX]
"""
import socket
import ssl
import sys
import threading
import time


def read_answer(s):
    """The answer's body, read by its Content-Length (the server may keep the connection)."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = s.recv(4096)
        if not chunk:
            return data
        data += chunk
    head, body = data.split(b"\r\n\r\n", 1)
    length = 0
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":", 1)[1])
    while len(body) < length:
        chunk = s.recv(4096)
        if not chunk:
            break
        body += chunk
    return body


def main():
    port, cafile = int(sys.argv[1]), sys.argv[2]
    agents, pause, seconds = int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
    prefix = sys.argv[6] if len(sys.argv) > 6 else "agent"
    context = ssl.create_default_context(cafile=cafile)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    latencies, failures = [], [0]
    lock = threading.Lock()
    stop_at = time.monotonic() + seconds
    start = threading.Barrier(agents + 1)

    def agent(n):
        request = ("GET /cp/api/16cardapi.php?method=getbalance&uname=%s%d HTTP/1.1\r\n"
                   "Host: 127.0.0.1\r\nConnection: close\r\n\r\n" % (prefix, n)).encode()
        start.wait()
        # Spread the first requests over one pause, as screens opened at different moments.
        time.sleep(pause * n / agents)
        while time.monotonic() < stop_at:
            t0 = time.monotonic()
            ok = False
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=10) as raw:
                    with context.wrap_socket(raw, server_hostname="127.0.0.1") as s:
                        s.sendall(request)
                        data = read_answer(s)
                        ok = b'"success"' in data
            except OSError:
                ok = False
            t1 = time.monotonic()
            with lock:
                if ok:
                    latencies.append(t1 - t0)
                else:
                    failures[0] += 1
            if pause:
                time.sleep(pause)

    threads = [threading.Thread(target=agent, args=(n,), daemon=True) for n in range(agents)]
    for t in threads:
        t.start()
    began = time.monotonic()
    start.wait()
    for t in threads:
        t.join(seconds + 30)
    took = time.monotonic() - began
    latencies.sort()

    def pct(p):
        return latencies[min(len(latencies) - 1, int(len(latencies) * p))] * 1000 if latencies else float("nan")

    print("pollers: %d agents, pause %.1f s: %d answers in %.1f s (%.1f/s), %d failed, p50 %.1f ms, p99 %.1f ms"
          % (agents, pause, len(latencies), took, len(latencies) / took, failures[0], pct(0.50), pct(0.99)))


if __name__ == "__main__":
    main()
