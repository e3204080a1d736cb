#!/usr/bin/env python3
"""Load on a server that verifies runs: recorded bot replays are posted (ZB_Replay/Run_Replay, then
Game_End) from C connections at once, each pair for a fresh account; meanwhile a probe sends
User_Data every 20 ms on a connection of its own. Prints, per level of connections: pairs per
second, Run_Replay and Game_End latency (p50/p99), the game seconds verified per second of wall
time and per worker, and the probe's latency beside its latency on an idle server.

Usage: scripts/verifyload.sh records the replays and runs this:
  scripts/verifyload.py SERVER_BIN REPLAY_DIR [--levels 1,4,16] [--workers N] [--per-level N] [--db ADDRESS]
The replays (*.hhr, with chars.json: the character id of each theme) are bot runs; each is used
once (the server refuses a run posted twice), tagged for the account that posts it, with a run
ticket of that account (ZB_Replay/Run_Start) written in.
"""
import argparse
import base64
import glob
import http.client
import json
import os
import re
import sqlite3
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse


def fnv32(data):
    h = 2166136261
    for b in data:
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def fnv64(data):
    h = 14695981039346656037
    for b in data:
        h = ((h ^ b) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return h


def varint(buf, i):
    v, shift = 0, 0
    while True:
        b = buf[i]
        i += 1
        v |= (b & 0x7F) << shift
        shift += 7
        if b < 0x80:
            return v, i


def header(replay):
    """(format version, offset of the player tag, offset after the ticket) of a format 2 to 5 replay."""
    assert replay[:4] == b"HHRP"
    version = struct.unpack_from("<H", replay, 4)[0]
    assert version in (2, 3, 4, 5), version
    i = 4 + 2 + 4
    _, i = varint(replay, i)  # boot seed
    _, i = varint(replay, i)  # run seed
    _, i = varint(replay, i)  # theme
    return version, i, i + 8 + (16 if version >= 3 else 0)


def retag(replay, code, ticket):
    """The replay as recorded for `code`, with its run ticket (32 hex digits) written in (a format 2 file
    becomes format 3, the first with a ticket; later formats keep theirs)."""
    version, tag, after = header(replay)
    body = bytearray(replay[:tag]) + struct.pack("<Q", fnv64(code.encode())) + bytes.fromhex(ticket) + \
        bytearray(replay[after:-4])
    body[4:6] = struct.pack("<H", max(version, 3))
    return bytes(body) + struct.pack("<I", fnv32(body))


def game_seconds(replay):
    """The sum of the replay's frame times."""
    version, _, i = header(replay)
    _, i = varint(replay, i)  # start frame
    i += 1                    # lobby
    if version >= 4:
        _, i = varint(replay, i)  # character
        _, i = varint(replay, i)  # effect
        i += 1                    # account flags
        n, i = varint(replay, i)  # preferences
        i += n
    if version >= 5:
        _, i = varint(replay, i)  # start time
        _, i = varint(replay, i)  # gold buff
    _, i = varint(replay, i)  # frames
    runs, i = varint(replay, i)
    total = 0.0
    for _ in range(runs):
        n, i = varint(replay, i)
        total += n * struct.unpack_from("<d", replay, i)[0]
        i += 8
    return total


def theme_of(replay):
    i = 4 + 2 + 4
    _, i = varint(replay, i)
    _, i = varint(replay, i)
    z, _ = varint(replay, i)
    return (z >> 1) ^ -(z & 1)


def grant_characters(db, grants):
    """Gives each (User_Code, character) account that character, in SQLite or PostgreSQL."""
    if db.startswith("postgres"):
        sql = "".join("INSERT INTO owned_characters (account_id, char_id) SELECT id, %d FROM accounts "
                      "WHERE user_code = '%s' ON CONFLICT DO NOTHING;\n" % (c, code.replace("'", "''"))
                      for code, c in grants)
        subprocess.run(["psql", "-q", "-v", "ON_ERROR_STOP=1", db], input=sql, text=True, check=True)
        return
    conn = sqlite3.connect(db, timeout=30)
    with conn:
        conn.executemany("INSERT INTO owned_characters (account_id, char_id) SELECT id, ?2 FROM accounts "
                         "WHERE user_code = ?1 ON CONFLICT DO NOTHING", grants)
    conn.close()


class Client:
    def __init__(self, port):
        self.conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)

    def post(self, path, fields):
        body = urllib.parse.urlencode(fields)
        t = time.perf_counter()
        self.conn.request("POST", "/" + path, body, {"Content-Type": "application/x-www-form-urlencoded"})
        r = self.conn.getresponse()
        data = r.read()
        return r.status, data.decode("utf-8", "replace"), time.perf_counter() - t


def pct(values, p):
    if not values:
        return float("nan")
    s = sorted(values)
    return s[min(len(s) - 1, int(round(p / 100.0 * (len(s) - 1))))]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("server")
    ap.add_argument("replays")
    ap.add_argument("--levels", default="1,4,16")
    ap.add_argument("--workers", type=int, default=2)
    ap.add_argument("--why", action="store_true", help="print why each refused replay was refused")
    ap.add_argument("--per-level", type=int, default=0, help="pairs per level (default: the replays shared out)")
    ap.add_argument("--db", default="", help="the server's database (default: a new SQLite file); an empty one")
    args = ap.parse_args()
    levels = [int(x) for x in args.levels.split(",")]
    # Seed by seed, the four themes in turn: every level gets runs of every theme alike.
    def order(f):
        m = re.search(r"t(\d+)-s(\d+)\.hhr$", f)
        return (int(m.group(2)), int(m.group(1))) if m else (0, 0)
    files = sorted(glob.glob(os.path.join(args.replays, "*.hhr")), key=order)
    replays = [open(f, "rb").read() for f in files]
    per = args.per_level or len(replays) // len(levels)
    if per < 1:
        sys.exit("not enough replays")
    global CHAR_OF_THEME, GAME_SECONDS
    CHAR_OF_THEME = {int(k): v for k, v in json.load(open(os.path.join(args.replays, "chars.json"))).items()}
    GAME_SECONDS = [game_seconds(r) for r in replays]

    work = tempfile.mkdtemp()
    srv = subprocess.Popen([args.server, "--listen", "127.0.0.1:0", "--db", args.db or os.path.join(work, "load.db"), "--verify-runs",
                            "--verify-workers", str(args.workers), "--no-limits", "--access-log", os.path.join(work, "access.log")],
                           stderr=subprocess.PIPE, text=True)
    port = None
    for line in srv.stderr:
        m = re.search(r"listening on 127\.0\.0\.1:(\d+)", line)
        if m:
            port = int(m.group(1))
            break
    if port is None:
        sys.exit("the server did not start")
    threading.Thread(target=lambda: [None for _ in srv.stderr], daemon=True).start()

    def probe_loop(stop, out):
        c = Client(port)
        c.post("datas/zb_userdata.aspx", {"User_Code": "probe", "Auth_Type": "0"})
        while not stop.is_set():
            _, _, dt = c.post("datas/zb_userdata.aspx", {"User_Code": "probe", "Auth_Type": "0"})
            out.append(dt)
            time.sleep(0.02)

    idle = []
    stop = threading.Event()
    t = threading.Thread(target=probe_loop, args=(stop, idle))
    t.start()
    time.sleep(2.0)
    stop.set()
    t.join()

    next_replay = [0]
    lock = threading.Lock()
    print("connections pairs pairs/s runs/s/worker ticket_p50_ms replay_p50_ms replay_p99_ms end_p50_ms end_p99_ms "
          "game_s_per_s game_s_per_s_per_worker probe_p50_ms probe_p99_ms (idle %.2f/%.2f) busy_503 refused" %
          (pct(idle, 50) * 1e3, pct(idle, 99) * 1e3))
    db_path = args.db or os.path.join(work, "load.db")
    for level in levels:
        todo = list(range(next_replay[0], next_replay[0] + per))
        next_replay[0] += per
        # The bot plays each theme with its first character, which a new account does not own and
        # the game's API cannot grant (boxes are random): the level's accounts are made first and
        # given their run's character in the database, outside the measured time.
        setup = Client(port)
        grants = []
        for k in todo:
            code = "load-%d-%d" % (level, k)
            setup.post("datas/zb_userdata.aspx", {"User_Code": code, "Auth_Type": "0"})
            grants.append((code, CHAR_OF_THEME[theme_of(replays[k])]))
        grant_characters(db_path, grants)
        rep_lat, end_lat, ticket_lat, refused, busy = [], [], [], [0], [0]

        def worker(wid):
            c = Client(port)
            while True:
                with lock:
                    if not todo:
                        return
                    k = todo.pop()
                code = "load-%d-%d" % (level, k)
                raw = replays[k]
                c.post("datas/zb_userdata.aspx", {"User_Code": code, "Auth_Type": "0"})
                _, body, dt = c.post("ZB_Replay/Run_Start", {"User_Code": code})
                ticket_lat.append(dt)
                posted = base64.b64encode(retag(raw, code, json.loads(body)["Run_Ticket"])).decode()
                # As the game does: a busy checker is tried again a second later, five tries in all.
                for attempt in range(5):
                    st, body, dt = c.post("ZB_Replay/Run_Replay", {"User_Code": code, "Replay": posted})
                    if st != 503:
                        break
                    with lock:
                        busy[0] += 1
                    time.sleep(1.0)
                j = json.loads(body) if body.startswith("{") else {}
                if j.get("Verified") != 1:
                    with lock:
                        refused[0] += 1
                        if args.why:
                            print("refused:", code, st, body[:300], file=sys.stderr)
                    continue
                rep_lat.append(dt)
                theme = theme_of(raw)
                st, body, dt = c.post("ZB_User/Game_End", {"User_Code": code, "Quest_Info": '{"Quests":[]}',
                                                           "Gold": str(j["Gold"]), "Score": str(j["Score"]),
                                                           "Theme": str(theme), "Auth_Type": "0", "Nick": "x", "Id": "1",
                                                           "Char_Id": str(CHAR_OF_THEME[theme])})
                if "Rejected" in body:
                    with lock:
                        refused[0] += 1
                    continue
                end_lat.append(dt)

        probe = []
        stop = threading.Event()
        pt = threading.Thread(target=probe_loop, args=(stop, probe))
        pt.start()
        start = time.perf_counter()
        threads = [threading.Thread(target=worker, args=(i,)) for i in range(level)]
        for th in threads:
            th.start()
        for th in threads:
            th.join()
        wall = time.perf_counter() - start
        stop.set()
        pt.join()
        game_s = sum(GAME_SECONDS[k] for k in range(next_replay[0] - per, next_replay[0]))
        print("%d %d %.2f %.2f %.2f %.1f %.1f %.2f %.2f %.0f %.0f %.2f %.2f %d %d" % (
            level, len(end_lat), len(end_lat) / wall, len(end_lat) / wall / args.workers, pct(ticket_lat, 50) * 1e3,
            pct(rep_lat, 50) * 1e3, pct(rep_lat, 99) * 1e3,
            pct(end_lat, 50) * 1e3, pct(end_lat, 99) * 1e3, game_s / wall, game_s / wall / args.workers,
            pct(probe, 50) * 1e3, pct(probe, 99) * 1e3, busy[0], refused[0]))
    srv.terminate()
    srv.wait()


if __name__ == "__main__":
    main()
