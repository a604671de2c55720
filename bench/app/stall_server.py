#!/usr/bin/env python3
"""A site on 127.0.0.1:PORT for bench/app/request_wait.sh: "stall" accepts every
request and never answers; "answer" answers each with an empty page. Stops by
itself after LIMIT seconds. Usage: stall_server.py PORT stall|answer [LIMIT]"""
import socket
import sys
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
deadline = time.monotonic() + limit
while time.monotonic() < deadline:
    try:
        client, _ = server.accept()
    except socket.timeout:
        continue
    if mode == "stall":
        held.append(client)
        continue
    client.settimeout(2)
    try:
        client.recv(65536)
        client.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                       b"Content-Length: 0\r\nConnection: close\r\n\r\n")
    except OSError:
        pass
    client.close()
