#!/usr/bin/env python3
"""Races of the paying and spending commands: COPIES copies of one request of one account, released
at once, against a running server (or a fleet's load balancer). Each must pay or spend exactly once.

  scripts/race.py URL --sql "sqlite3 -cmd '.timeout 5000' DB" [--copies 50] [--tag NAME]
  scripts/race.py URL --sql "scripts/fleet.sh psql -tA -c"

--sql is the command that runs one SQL statement on the server's database (the statement is appended
as its last argument); the races use it to set up an account's state and to read it back. The server
must have been started with the load bench's tables (herdhop-loadbench --write-package DIR).
Prints one line per race and exits 1 when any race paid or spent other than once.
"""
import argparse
import http.client
import json
import shlex
import subprocess
import sys
import threading
import time
import urllib.parse

PATHS = {
    "User_Data": "/datas/zb_userdata.aspx",
    "L_Bonus": "/ZB_User/L_Bonus",
    "Gold_Buff": "/ZB_User/Gold_Buff",
    "Buy_Box": "/ZB_User/Box_Opens",
    "Box_Open": "/ZB_User/Box_Open",
    "Quest_Clear": "/ZB_User/Quest_Clear",
    "Game_End": "/ZB_User/Game_End",
}


def post(host, port, path, fields, timeout=30):
    body = urllib.parse.urlencode(fields)
    c = http.client.HTTPConnection(host, port, timeout=timeout)
    try:
        c.request("POST", path, body, {"Content-Type": "application/x-www-form-urlencoded"})
        r = c.getresponse()
        return r.status, r.read().decode("utf-8", "replace")
    except OSError as e:
        return 0, str(e)
    finally:
        c.close()


def race(host, port, copies, path, fields_of):
    """Sends `copies` requests released together; returns (status, body) of each."""
    barrier = threading.Barrier(copies)
    out = [None] * copies

    def one(i):
        barrier.wait()
        out[i] = post(host, port, path, fields_of(i))

    threads = [threading.Thread(target=one, args=(i,)) for i in range(copies)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return out


def paid(replies):
    """Replies that the server answered as done (200 without a rejection marker)."""
    return sum(1 for s, b in replies if s == 200 and "#HERDHOP-REJECT" not in b)


def errors(replies):
    return sum(1 for s, _ in replies if s != 200)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("url")
    ap.add_argument("--sql", required=True)
    ap.add_argument("--copies", type=int, default=50)
    ap.add_argument("--tag", default="")
    a = ap.parse_args()
    u = urllib.parse.urlparse(a.url)
    host, port = u.hostname, u.port or 80
    sql_cmd = shlex.split(a.sql)

    def sql(stmt):
        r = subprocess.run(sql_cmd + [stmt], capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit("race: SQL failed: %s: %s" % (stmt, r.stderr.strip()))
        return r.stdout.strip()

    code = "race-%s-%d" % (a.tag or "x", int(time.time() * 1000))
    acct = "(SELECT id FROM accounts WHERE user_code = '%s')" % code

    def gold():
        return int(sql("SELECT gold FROM accounts WHERE user_code = '%s'" % code))

    n = a.copies
    results = []

    def report(name, ok, detail):
        results.append(ok)
        print("%-42s %-4s %s" % (name, "ok" if ok else "FAIL", detail))
        sys.stdout.flush()

    # First login of one new account, many times at once.
    r = race(host, port, n, PATHS["User_Data"], lambda i: {"User_Code": code, "Auth_Type": "0"})
    accounts = int(sql("SELECT COUNT(*) FROM accounts WHERE user_code = '%s'" % code))
    slots = int(sql("SELECT COUNT(*) FROM quest_slots WHERE account_id = %s" % acct))
    report("first login (User_Data)", accounts == 1 and slots == 3 and paid(r) == n,
           "%d answered, %d errors; %d account, %d quest slots" % (paid(r), errors(r), accounts, slots))

    g0 = gold()
    r = race(host, port, n, PATHS["L_Bonus"], lambda i: {"User_Code": code})
    g1 = gold()
    report("daily bonus (L_Bonus)", g1 - g0 == 80, "%d answered, %d errors; gold %d -> %d (+%d, one bonus is 80)"
           % (paid(r), errors(r), g0, g1, g1 - g0))

    r = race(host, port, n, PATHS["Gold_Buff"], lambda i: {"User_Code": code})
    ends = {json.loads(b).get("Gold_Time") for s, b in r if s == 200}
    report("gold buff (Gold_Buff)", len(ends) == 1 and errors(r) == 0,
           "%d answered, %d errors; %d distinct buff end(s)" % (paid(r), errors(r), len(ends)))

    sql("UPDATE accounts SET gold = 300, box_count = 0 WHERE user_code = '%s'" % code)
    r = race(host, port, n, PATHS["Buy_Box"], lambda i: {"User_Code": code})
    boxes_owned = sql("SELECT COUNT(*) FROM owned_characters WHERE account_id = %s" % acct)
    report("box bought with gold for one (Buy_Box)", paid(r) == 1 and gold() == 0,
           "%d bought, %d refused, %d errors; gold 300 -> %d; characters owned %s"
           % (paid(r), n - paid(r) - errors(r), errors(r), gold(), boxes_owned))

    sql("UPDATE accounts SET box_count = 1 WHERE user_code = '%s'" % code)
    r = race(host, port, n, PATHS["Box_Open"], lambda i: {"User_Code": code})
    left = int(sql("SELECT box_count FROM accounts WHERE user_code = '%s'" % code))
    report("one box opened (Box_Open)", paid(r) == 1 and left == 0,
           "%d opened, %d refused, %d errors; boxes 1 -> %d" % (paid(r), n - paid(r) - errors(r), errors(r), left))

    # Quest 2 of the bench tables: 100 landings, 50 gold.
    sql("UPDATE quest_slots SET quest_id = 2, value = 100 WHERE account_id = %s AND list = 0 AND slot = 0" % acct)
    sql("UPDATE accounts SET gold = 0 WHERE user_code = '%s'" % code)
    r = race(host, port, n, PATHS["Quest_Clear"], lambda i: {"User_Code": code, "In_ids": "0"})
    report("completed quest cleared (Quest_Clear)", gold() == 50,
           "%d answered, %d errors; gold 0 -> %d (the reward is 50)" % (paid(r), errors(r), gold()))

    sql("UPDATE accounts SET gold = 0 WHERE user_code = '%s'" % code)
    runs0 = int(sql("SELECT COUNT(*) FROM runs WHERE account_id = %s" % acct))
    r = race(host, port, n, PATHS["Game_End"],
             lambda i: {"User_Code": code, "Quest_Info": '{"Quests":[]}', "Gold": "10", "Score": str(100 + 10 * i),
                        "Theme": "1", "Auth_Type": "0", "Nick": "dummy", "Id": "1", "Char_Id": "0"})
    runs1 = int(sql("SELECT COUNT(*) FROM runs WHERE account_id = %s" % acct))
    best = int(sql("SELECT score FROM best_runs WHERE account_id = %s AND theme = 1" % acct))
    want_best = 100 + 10 * (n - 1)
    report("best distance of parallel runs (Game_End)",
           paid(r) == n and runs1 - runs0 == n and gold() == 10 * n and best == want_best,
           "%d answered, %d errors; %d runs logged, gold %d (want %d), best %d m (want %d)"
           % (paid(r), errors(r), runs1 - runs0, gold(), 10 * n, best, want_best))

    sys.exit(0 if all(results) else 1)


if __name__ == "__main__":
    main()
