#!/usr/bin/env python3
"""Bounded write load for the fault runs: THREADS accounts, each posting run results (Game_End) one
after the other for SECONDS, each run with its own distance (its sequence number), a few milliseconds
apart. Every acknowledged run (status 200, no rejection marker) is logged; at the end the stored runs
are read through --sql and every acknowledged run must be there.

  scripts/faultload.py URL --sql "scripts/fleet.sh psql -tA -F ' ' -c" [--threads 16] [--seconds 12]

Prints one line: requests, acknowledged, lost (acknowledged but not stored), stored without an
acknowledgement (applied, reply lost with the connection), errors by kind, and the longest time during
which no write was acknowledged. Exits 1 when any acknowledged write is lost.
"""
import argparse
import http.client
import shlex
import subprocess
import sys
import threading
import time
import urllib.parse


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("url")
    ap.add_argument("--sql", required=True)
    ap.add_argument("--threads", type=int, default=16)
    ap.add_argument("--seconds", type=float, default=12)
    ap.add_argument("--pause", type=float, default=0.005, help="seconds between two requests of a thread")
    ap.add_argument("--tag", default="f%d" % int(time.time()))
    ap.add_argument("--ack-log", default="")
    a = ap.parse_args()
    u = urllib.parse.urlparse(a.url)
    host, port = u.hostname, u.port or 80

    lock = threading.Lock()
    acked = []          # (code, score, time)
    errors = {}
    requests = [0]
    ack_times = []
    stop_at = time.time() + a.seconds

    def count_error(kind):
        with lock:
            errors[kind] = errors.get(kind, 0) + 1

    def worker(t):
        code = "%s-%d" % (a.tag, t)
        conn = None
        seq = 0
        logged_in = False
        while time.time() < stop_at:
            if conn is None:
                conn = http.client.HTTPConnection(host, port, timeout=10)
            if not logged_in:
                path, fields = "/datas/zb_userdata.aspx", {"User_Code": code, "Auth_Type": "0"}
            else:
                seq += 1
                path = "/ZB_User/Game_End"
                fields = {"User_Code": code, "Quest_Info": '{"Quests":[]}', "Gold": "1", "Score": str(seq),
                          "Theme": "1", "Auth_Type": "0", "Nick": "dummy", "Id": "1", "Char_Id": "0"}
            try:
                conn.request("POST", path, urllib.parse.urlencode(fields),
                             {"Content-Type": "application/x-www-form-urlencoded"})
                r = conn.getresponse()
                body = r.read().decode("utf-8", "replace")
                with lock:
                    requests[0] += 1
                if r.status == 200 and "#HERDHOP-REJECT" not in body:
                    if logged_in:
                        with lock:
                            acked.append((code, seq))
                            ack_times.append(time.time())
                    logged_in = True
                else:
                    count_error("status %d" % r.status)
                if r.getheader("Connection", "").lower() == "close":
                    conn.close()
                    conn = None
            except (OSError, http.client.HTTPException) as e:
                with lock:
                    requests[0] += 1
                count_error(type(e).__name__)
                conn.close()
                conn = None
                time.sleep(0.05)
            time.sleep(a.pause)

    start = time.time()
    threads = [threading.Thread(target=worker, args=(t,)) for t in range(a.threads)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()

    if a.ack_log:
        with open(a.ack_log, "w") as f:
            for code, seq in acked:
                f.write("%s %d\n" % (code, seq))

    q = ("SELECT a.user_code, r.score FROM runs r JOIN accounts a ON a.id = r.account_id "
         "WHERE a.user_code LIKE '%s-%%'" % a.tag)
    res = None
    for _ in range(50):  # the database may still be coming back
        res = subprocess.run(shlex.split(a.sql) + [q], capture_output=True, text=True)
        if res.returncode == 0:
            break
        time.sleep(0.2)
    if res.returncode != 0:
        sys.exit("faultload: cannot read the stored runs: " + res.stderr.strip())
    stored = set()
    for line in res.stdout.split("\n"):
        parts = line.replace("|", " ").split()
        if len(parts) == 2:
            stored.add((parts[0], int(parts[1])))
    ackset = set(acked)
    lost = len(ackset - stored)
    unacked = len(stored - ackset)
    times = [start] + sorted(ack_times) + [max(ack_times[-1] if ack_times else start, start)]
    gap = max(b - a2 for a2, b in zip(times, times[1:]))
    errs = ", ".join("%s %d" % kv for kv in sorted(errors.items())) or "none"
    print("requests %d, acknowledged %d, lost %d, stored without acknowledgement %d, errors %d (%s), "
          "longest time without an acknowledged write %.2f s"
          % (requests[0], len(acked), lost, unacked, sum(errors.values()), errs, gap))
    sys.exit(1 if lost else 0)


if __name__ == "__main__":
    main()
