#!/usr/bin/env python3
"""A site on 127.0.0.1:PORT for bench/app/request_wait.sh: "stall" accepts every
request and never answers; "answer" answers each at once with a ranking page of
30 rows; "slow" answers each with that page after 1.5 s; "stall-search" answers
the pages at once and never the search form. Stops by itself after LIMIT
seconds. Prints "request METHOD" as each request comes in and "answered METHOD"
once its answer is sent, so a script can wait for either.
Usage: stall_server.py PORT stall|answer|slow|stall-search [LIMIT]"""
import socket
import sys
import threading
import time

port, mode = int(sys.argv[1]), sys.argv[2]
limit = float(sys.argv[3]) if len(sys.argv) > 3 else 120.0
server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", port))
server.listen(16)
server.settimeout(0.2)
print("listening", flush=True)
held = []


def ranking_page():
    base = "http://127.0.0.1:%d/" % port
    rows = []
    for i in range(1, 31):
        rows.append(
            '<li><span class="Span1"><a href="%sbook/%d/" \n\t\t>\n\t\tBook %d</a></span>\n'
            '\t\t<span class="Span2">\n\t\t\t<a href="%sbook/%d/c1/" title="Chapter %d" '
            '\n\t\t\t>\n\t\tChapter %d\t\t\t</a></span>\n\t\t<span class="Span3">'
            'Author %d</span>\n\t\t<span class="Span3">2026-12-13</span>\n</li>\n'
            % (base, i, i, base, i, i, i, i))
    return ("<html><body><ul>\n" + "".join(rows) + "</ul></body></html>\n").encode()


PAGE = ranking_page()


def say(what):
    print(what, flush=True)


def answer(client):
    client.settimeout(2)
    try:
        request = client.recv(65536)
        method = request.split(b" ", 1)[0].decode("ascii", "replace")
        say("request " + method)
        if mode == "stall" or (mode == "stall-search" and method == "POST"):
            held.append(client)
            return
        if mode == "slow":
            time.sleep(1.5)
        body = PAGE
        client.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=gbk\r\n"
                       b"Content-Length: %d\r\nConnection: close\r\n\r\n" % len(body) + body)
        say("answered " + method)
    except OSError:
        pass
    client.close()


deadline = time.monotonic() + limit
while time.monotonic() < deadline:
    try:
        client, _ = server.accept()
    except socket.timeout:
        continue
    threading.Thread(target=answer, args=(client,), daemon=True).start()
