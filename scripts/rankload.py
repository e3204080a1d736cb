#!/usr/bin/env python3
"""Rank figures on a database of many ranked players: p50 and p99 of User_Data, Get_Ranking and a
1,000-friend Friends_Ranking for the top and the last-ranked player, requests one after the other.

  scripts/rankload.py URL --top CODE --last CODE --friends-prefix PREFIX --friends-count N [--requests 200]

The friend list holds the ids PREFIX1 ... PREFIX<N>.
"""
import argparse
import http.client
import json
import time
import urllib.parse


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("url")
    ap.add_argument("--top", required=True)
    ap.add_argument("--last", required=True)
    ap.add_argument("--friends-prefix", required=True)
    ap.add_argument("--friends-count", type=int, default=1000)
    ap.add_argument("--requests", type=int, default=200)
    a = ap.parse_args()
    u = urllib.parse.urlparse(a.url)
    conn = http.client.HTTPConnection(u.hostname, u.port or 80, timeout=60)
    friends = json.dumps({"data": [{"id": "%s%d" % (a.friends_prefix, i + 1), "name": "f"}
                                   for i in range(a.friends_count)]})

    def post(path, fields):
        conn.request("POST", path, urllib.parse.urlencode(fields), {"Content-Type": "application/x-www-form-urlencoded"})
        r = conn.getresponse()
        body = r.read()
        if r.status != 200 or b"#HERDHOP-REJECT" in body:
            raise SystemExit("rankload: %s answered %d: %s" % (path, r.status, body[:200]))
        return body

    def measure(name, path, fields):
        post(path, fields)  # the first one may create the account's quests
        times = []
        for _ in range(a.requests):
            t0 = time.perf_counter()
            post(path, fields)
            times.append((time.perf_counter() - t0) * 1000)
        times.sort()
        p50 = times[len(times) // 2]
        p99 = times[min(len(times) - 1, int(len(times) * 0.99))]
        print("%-44s p50 %8.2f ms   p99 %8.2f ms" % (name, p50, p99))

    for who, code in (("top", a.top), ("last-ranked", a.last)):
        measure("User_Data, %s player" % who, "/datas/zb_userdata.aspx", {"User_Code": code, "Auth_Type": "0"})
        measure("Get_Ranking, %s player" % who, "/ZB_User/GetRanking",
                {"User_Code": code, "Theme": "1", "Auth_Type": "0", "nickname": "x", "Id": "1"})
        measure("Friends_Ranking (%d friends), %s player" % (a.friends_count, who), "/ZB_User/Friends_Ranking",
                {"User_Code": code, "Theme": "1", "data": friends, "Auth_Type": "0", "nickname": "x", "Id": "1"})


if __name__ == "__main__":
    main()
