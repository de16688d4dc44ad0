#!/usr/bin/python3
"""A real FTP server on a loopback port for the upload tests.

Serves one user with full rights on a root folder, over plain FTP or over
implicit-TLS FTPS (the TLS handshake happens as soon as a client connects, which
is what libcurl means by an ftps:// URL). Uses Debian's python3-pyftpdlib.

Start:
    ftp_server.py --root DIR --user U --password P [--tls] [--port-file PATH]
                  [--fail-stor N] [--fail-stor-file PATH] [--throttle BYTES_PER_SECOND]
                  [--stats-file PATH]

Once listening it prints "PORT <number>" on a line of its own on stdout (and writes
the number to --port-file). It runs until it is terminated.

--fail-stor N          answers the next N uploads (STOR) with "550 Simulated failure.".
--fail-stor-file PATH  the same count kept in a file, read and counted down at every
                       STOR, so a test can ask for failures while the server runs.
--throttle B           receives about B bytes per second per upload (plain FTP only),
                       so transfers last long enough to be cancelled or to overlap.
                       pyftpdlib averages in bursts: an upload pauses for about two
                       seconds once more than 2*B bytes came within a second, so a file
                       needs at least three times B to be slowed down at all.
--stats-file PATH      JSON rewritten on every change: {"started", "completed",
                       "incomplete", "active", "max_active"} uploads.
--exit-with-stdin      stops when stdin closes, so a test that crashes leaves no server behind.
"""

import argparse
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, PassiveDTP, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


class UploadBook:
    """Counts uploads and decides which ones fail on purpose."""

    def __init__(self, fail_count, fail_file, stats_file):
        self.fail_count = fail_count
        self.fail_file = fail_file
        self.stats_file = stats_file
        self.stats = {"started": 0, "completed": 0, "incomplete": 0, "active": 0, "max_active": 0}
        if fail_file and fail_count:
            self._write_fail_file(fail_count)
        self._write_stats()

    def should_fail(self):
        if self.fail_file:
            remaining = self._read_fail_file()
            if remaining > 0:
                self._write_fail_file(remaining - 1)
                return True
            return False
        if self.fail_count > 0:
            self.fail_count -= 1
            return True
        return False

    def started(self):
        self.stats["started"] += 1
        self.stats["active"] += 1
        self.stats["max_active"] = max(self.stats["max_active"], self.stats["active"])
        self._write_stats()

    def ended(self, complete):
        self.stats["completed" if complete else "incomplete"] += 1
        self.stats["active"] = max(0, self.stats["active"] - 1)
        self._write_stats()

    def _read_fail_file(self):
        try:
            with open(self.fail_file, encoding="ascii") as f:
                return int(f.read().strip() or 0)
        except (OSError, ValueError):
            return 0

    def _write_fail_file(self, count):
        _write_atomically(self.fail_file, str(count))

    def _write_stats(self):
        if self.stats_file:
            _write_atomically(self.stats_file, json.dumps(self.stats))


def _write_atomically(path, text):
    temp = path + ".tmp"
    with open(temp, "w", encoding="ascii") as f:
        f.write(text)
    os.replace(temp, path)


def make_handler_class(book, tls_context):
    base = FTPHandler
    if tls_context is not None:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

        class TLSDataHandler(TLS_DTPHandler):
            # pyftpdlib 1.5.7 closes a data connection whose TLS handshake starts
            # before the transfer command has been processed (fixed upstream in 1.5.9):
            # stay readable until the handshake has finished.
            def readable(self):
                if self._ssl_accepting or self._ssl_want_read:
                    return True
                return super().readable()

        class ImplicitTLSHandler(TLS_FTPHandler):
            dtp_handler = TLSDataHandler
            ssl_context = tls_context

            def handle(self):
                # Implicit TLS: secure the control connection at accept,
                # greet only once the handshake is done.
                self.secure_connection(self.ssl_context)

            def handle_ssl_established(self):
                TLS_FTPHandler.handle(self)

        base = ImplicitTLSHandler

    class CountingHandler(base):
        def ftp_STOR(self, file, mode="w"):
            if book.should_fail():
                self.respond("550 Simulated failure.")
                return None
            book.started()
            return super().ftp_STOR(file, mode)

        def on_file_received(self, file):
            book.ended(True)

        def on_incomplete_file_received(self, file):
            book.ended(False)

    return CountingHandler


def make_tls_context(cert_dir):
    from OpenSSL import SSL

    cert = os.path.join(cert_dir, "server.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
         "-subj", "/CN=localhost", "-keyout", cert, "-out", cert],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    context = SSL.Context(SSL.TLS_SERVER_METHOD)
    context.use_certificate_chain_file(cert)
    context.use_privatekey_file(cert)
    context.set_options(SSL.OP_NO_SSLv2 | SSL.OP_NO_SSLv3 | SSL.OP_NO_COMPRESSION)
    return context


def parse_arguments():
    parser = argparse.ArgumentParser(description="FTP/FTPS server on a loopback port for tests")
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--tls", action="store_true", help="implicit-TLS FTPS")
    parser.add_argument("--port-file")
    parser.add_argument("--fail-stor", type=int, default=0)
    parser.add_argument("--fail-stor-file")
    parser.add_argument("--throttle", type=int, default=0)
    parser.add_argument("--stats-file")
    parser.add_argument("--exit-with-stdin", action="store_true")
    return parser.parse_args()


def exit_when_stdin_closes():
    def watch():
        while sys.stdin.buffer.read(4096):
            pass
        os.kill(os.getpid(), signal.SIGTERM)

    threading.Thread(target=watch, daemon=True).start()


def main():
    args = parse_arguments()
    # A terminated server still removes its temporary certificate.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    if args.exit_with_stdin:
        exit_when_stdin_closes()
    if args.throttle and args.tls:
        sys.exit("--throttle works with plain FTP only")

    with tempfile.TemporaryDirectory(prefix="ftp-server-cert-") as cert_dir:
        tls_context = make_tls_context(cert_dir) if args.tls else None
        book = UploadBook(args.fail_stor, args.fail_stor_file, args.stats_file)
        handler = make_handler_class(book, tls_context)

        authorizer = DummyAuthorizer()
        authorizer.add_user(args.user, args.password, os.path.abspath(args.root), perm="elradfmwMT")
        handler.authorizer = authorizer
        handler.banner = "vextora test server ready."
        if args.throttle:
            class Throttled(ThrottledDTPHandler):
                read_limit = args.throttle

            class SmallWindowPassiveDTP(PassiveDTP):
                # A small receive window, so the client sees the throttled pace
                # instead of megabytes vanishing into loopback socket buffers.
                def __init__(self, cmd_channel, extmode=False):
                    super().__init__(cmd_channel, extmode)
                    self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16 * 1024)

            handler.dtp_handler = Throttled
            handler.passive_dtp = SmallWindowPassiveDTP

        server = FTPServer(("127.0.0.1", 0), handler)
        server.max_cons = 64
        port = server.address[1]
        if args.port_file:
            _write_atomically(args.port_file, str(port))
        print("PORT %d" % port, flush=True)
        try:
            server.serve_forever(handle_exit=True)
        finally:
            server.close_all()


if __name__ == "__main__":
    main()
