"""A stand-in for the site, for the session tests: while the demo site is
down it listens on the site's address, takes each request and holds it until
the test lets it go, then answers it with one page. A test can so look at the
program while a page is on its way, for as long as it needs, with no clock.
"""

import socket
import threading
import urllib.parse


class StandIn:
    def __init__(self, site_base, page):
        """Listens where site_base points; answers with page (text), in GBK."""
        self._body = page.encode("gbk")
        self._released = threading.Event()
        self._lock = threading.Lock()
        self._requests = []
        # Where the demo site listens: the base's host as named (for
        # localhost the first address the name gives), its port or 80.
        where = urllib.parse.urlsplit(site_base)
        family, _, _, _, address = socket.getaddrinfo(
            where.hostname, where.port or 80, type=socket.SOCK_STREAM)[0]
        self._listener = socket.socket(family, socket.SOCK_STREAM)
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind(address)
        self._listener.listen(8)
        self._listener.settimeout(0.1)
        self._closing = threading.Event()
        self._threads = [threading.Thread(target=self._accept, daemon=True)]
        self._threads[0].start()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def requests(self):
        """The request lines taken so far."""
        with self._lock:
            return list(self._requests)

    def release(self):
        """Answers the requests held, and from now on each at once."""
        self._released.set()

    def close(self):
        self.release()
        self._closing.set()
        for thread in list(self._threads):
            thread.join(timeout=10)
        self._listener.close()

    def _accept(self):
        while not self._closing.is_set():
            try:
                client, _ = self._listener.accept()
            except socket.timeout:
                continue
            thread = threading.Thread(target=self._serve, args=(client,), daemon=True)
            self._threads.append(thread)
            thread.start()

    def _serve(self, client):
        with client:
            client.settimeout(10)
            head = b""
            try:
                while b"\r\n\r\n" not in head:
                    chunk = client.recv(4096)
                    if not chunk:
                        return
                    head += chunk
            except OSError:
                return
            with self._lock:
                self._requests.append(head.split(b"\r\n", 1)[0].decode("latin-1"))
            self._released.wait()
            try:
                client.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=gbk\r\n"
                               b"Content-Length: %d\r\nConnection: close\r\n\r\n" % len(self._body)
                               + self._body)
            except OSError:
                pass
