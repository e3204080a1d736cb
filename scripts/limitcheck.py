#!/usr/bin/env python3
"""Sends REQUESTS user-data requests of one new account, one after the other, through URL and counts
how many were served and how many refused with 429. Behind a fleet whose instances share the limit,
the served ones are the account's burst (plus the little that comes back meanwhile), whatever the
number of instances.

  scripts/limitcheck.py URL [--requests 200]
"""
import argparse
import http.client
import time
import urllib.parse


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("url")
    ap.add_argument("--requests", type=int, default=200)
    a = ap.parse_args()
    u = urllib.parse.urlparse(a.url)
    code = "limit-%d" % int(time.time() * 1000)
    served = limited = other = 0
    start = time.time()
    for _ in range(a.requests):
        c = http.client.HTTPConnection(u.hostname, u.port or 80, timeout=10)  # a new connection each: any instance
        c.request("POST", "/datas/zb_userdata.aspx", urllib.parse.urlencode({"User_Code": code, "Auth_Type": "0"}),
                  {"Content-Type": "application/x-www-form-urlencoded"})
        r = c.getresponse()
        r.read()
        c.close()
        if r.status == 200:
            served += 1
        elif r.status == 429:
            limited += 1
        else:
            other += 1
    print("one account, %d requests in %.1f s: %d served, %d refused with 429, %d other"
          % (a.requests, time.time() - start, served, limited, other))


if __name__ == "__main__":
    main()
