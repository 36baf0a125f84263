#!/usr/bin/env python3
"""Loads a running local bot API from outside, to 127.0.0.1 only, bounded in count and time.

  api_load.py PORT throughput N CLIENTS   N GET /health on fresh connections by CLIENTS threads
  api_load.py PORT halfopen N SECONDS     N connections that send part of a head and hold it for
                                          SECONDS, probing /health once a second meanwhile, then
                                          closed: prints how soon /health answers again

Run the program with `ulimit -n 1024` to see it keep its descriptors.
"""
import resource
import socket
import sys
import threading
import time

REQUEST = b"GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"


def health(port, timeout=2.0):
    started = time.perf_counter()
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(REQUEST)
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    if not data.startswith(b"HTTP/1.1 200"):
        raise RuntimeError(repr(data[:40]))
    return (time.perf_counter() - started) * 1000


def throughput(port, count, clients):
    times, lock, taken, failures = [], threading.Lock(), [0], [0]

    def worker():
        while True:
            with lock:
                if taken[0] >= count:
                    return
                taken[0] += 1
            try:
                value = health(port, 5.0)
            except Exception:
                failures[0] += 1
                continue
            with lock:
                times.append(value)

    started = time.perf_counter()
    threads = [threading.Thread(target=worker) for _ in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    elapsed = time.perf_counter() - started
    times.sort()
    print(f"health clients={clients} requests={count} req/s={len(times) / elapsed:.0f} "
          f"p50={times[len(times) // 2]:.1f} ms p99={times[int(len(times) * 0.99)]:.1f} ms failures={failures[0]}")


def halfopen(port, count, seconds):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    held, refused, started = [], 0, time.time()
    for i in range(count):
        if time.time() - started > 30:
            refused += count - i
            break
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=0.05)
            s.sendall(b"GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n")
            held.append(s)
        except Exception:
            refused += 1
    print(f"halfopen opened={len(held)} not-accepted={refused}")
    ok = failed = 0
    started = time.time()
    while time.time() - started < seconds:
        try:
            health(port)
            ok += 1
        except Exception:
            failed += 1
        time.sleep(1)
    closed = 0
    for s in held:
        try:
            s.setblocking(False)
            s.recv(4096)
            closed += 1  # an answer (408) or the end of the stream
        except BlockingIOError:
            pass
        except Exception:
            closed += 1
    print(f"halfopen during {seconds:.0f} s: health answered {ok}, failed {failed}; "
          f"{closed}/{len(held)} held connections already ended by the server")
    for s in held:
        s.close()
    released = time.time()
    while True:
        try:
            health(port)
            break
        except Exception:
            time.sleep(0.2)
        if time.time() - released > 60:
            print("halfopen health did not answer within 60 s")
            sys.exit(1)
    print(f"halfopen health answers {time.time() - released:.2f} s after the connections closed")


if __name__ == "__main__":
    port, mode = int(sys.argv[1]), sys.argv[2]
    if mode == "throughput":
        throughput(port, int(sys.argv[3]), int(sys.argv[4]))
    else:
        halfopen(port, int(sys.argv[3]), float(sys.argv[4]))
