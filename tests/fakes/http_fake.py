#!/usr/bin/python3
"""Loopback HTTP(S) fake for network tests: an HTTP proxy that plays the object stores and
the web service, so the code under test keeps its real host names.

A test points Qt's application proxy at 127.0.0.1:<port> (tests/support/HttpFakeFixture.h
does all of this). Plain HTTP then arrives in absolute form ("PUT http://host/key"); HTTPS
arrives as "CONNECT host:443", after which the fake speaks TLS with a certificate for that
host, issued by a CA made at start-up and written to <state-dir>/ca.pem for the test to trust.

What answers, by host:
  *.aliyuncs.com   OSS: PUT stores the object after checking "OSS id:signature" and Date,
                   GET returns it.
  *.myqcloud.com   COS: PUT stores the object after checking the q-sign-algorithm=sha1
                   Authorization and its time window, GET returns it.
  any other host   the web service (the compiled base host and any other): every request
                   gets, by default, {"code": 200, "status": "success", "message": "ok",
                   "data": {}}; each path can be given a standing reply and a queue of
                   one-time replies (any bytes, any status, an optional delay).
A missing, malformed or wrong signature, an unknown key id or an expired time gets 403 with an
XML error body naming the reason. Every request is recorded (method, host, path, headers,
body, parsed form fields, the fake's own clock) before it is answered.

Control interface: requests sent straight to the fake's port in origin form (not through it
as a proxy). Query values are percent-encoded UTF-8; "match" selects requests whose
host + decoded path contains that text (empty: all).
  GET  /control/credential?kind=oss|cos&id=ID&secret=SECRET  accept one more key pair
  GET  /control/fail?count=N&action=status|drop|stall[&status=500][&ms=3000][&match=TEXT]
         the next N matching requests: answer that status (default 500, with an XML error
         body from the object stores, a JSON one elsewhere); drop the connection without an
         answer; or stall ms milliseconds, then answer normally. With action=status the
         request may be a POST whose body (UTF-8, any length) is the reason phrase of the
         answer's status line, sent as its bytes
  GET  /control/fail?count=N&action=silence|stop_reading|endless_reply|endless_body[&bytes=65536][&match=TEXT]
         the next N matching requests are held open and never finished, each at one step:
         the whole request is read and nothing is answered; only `bytes` of the body are read
         and then nothing more; the answer starts (status, headers, part of the announced
         body) and never ends; or the answer (status 200, no length, closed by the server)
         sends `bytes` at a time without end, as fast as the client takes them. The connection
         closes when the client gives up, or after ms (default 10 minutes).
  GET  /control/fail?count=N&action=slow_read|slow_reply&bytes=B&ms=M[&match=TEXT]
         the next N matching requests are served in full, slowly but steadily: the body is
         read B bytes at a time with M milliseconds between reads, or the answer's body is
         sent B bytes at a time with M milliseconds between writes (padded to 16 pieces)
  GET  /control/requests[?match=TEXT]       JSON list of the recorded requests
  GET  /control/count[?match=TEXT][&method=PUT]  {"count": n}
  GET  /control/object?host=HOST&key=KEY     the stored bytes of an object (404 when none)
  POST /control/object?host=HOST&key=KEY[&encoding=NAME][&length=0]
         body: bytes stored as that object, as if PUT;
         the key "*" answers every GET on that host for a key that has no object of its own.
         encoding: a GET answers with "Content-Encoding: NAME" (the bytes are sent as stored,
         already coded by the test); length=0: without Content-Length, the end of the body
         told only by the server closing the connection
  POST /control/reply?path=/x[&status=200][&raw=1][&once=1][&ms=0]
         body: what the web service answers on that path (a decoded path, no query). Without
         once it is the standing reply from now on; with once=1 it is queued and answers one
         request, queued replies going first in the order they were queued. The body must be
         JSON unless raw=1 (then any bytes: a byte order mark, control bytes, HTML...). ms
         delays the answer.
  GET  /control/reset                        forget requests, objects, rules and replies

Start: http_fake.py --state-dir DIR [--oss ID:SECRET]... [--cos ID:SECRET]...
It prints "READY <port>" on a line of its own once it listens, and exits when its standard
input closes, so it never outlives the test that started it.
"""
import argparse
import base64
import datetime
import email.utils
import hashlib
import hmac
import ipaddress
import json
import os
import re
import select
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from socketserver import _SocketWriter
from urllib.parse import parse_qs, parse_qsl, unquote, urlsplit

from OpenSSL import crypto

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cloud_signing  # noqa: E402

OSS_DOMAIN = ".aliyuncs.com"
COS_DOMAIN = ".myqcloud.com"
RECORDED_BODY_LIMIT = 64 * 1024
MAX_DATE_SKEW_S = 15 * 60
HOLDING_ACTIONS = ("silence", "stop_reading", "endless_reply", "endless_body")
HOLD_MS = 10 * 60 * 1000


class CertificateAuthority:
    """A throw-away CA and one certificate per host name, made on first use."""

    def __init__(self, folder):
        self.folder = folder
        self.lock = threading.Lock()
        self.contexts = {}
        self.key = self._new_key()
        self.cert = self._new_cert("Vextora Test CA", self.key, None, [
            crypto.X509Extension(b"basicConstraints", True, b"CA:TRUE"),
            crypto.X509Extension(b"keyUsage", True, b"keyCertSign, cRLSign"),
        ])
        self.leaf_key = self._new_key()
        with open(os.path.join(folder, "ca.pem"), "wb") as f:
            f.write(crypto.dump_certificate(crypto.FILETYPE_PEM, self.cert))

    @staticmethod
    def _new_key():
        key = crypto.PKey()
        key.generate_key(crypto.TYPE_RSA, 2048)
        return key

    def _new_cert(self, common_name, key, issuer, extensions):
        cert = crypto.X509()
        cert.set_version(2)
        cert.set_serial_number(int.from_bytes(os.urandom(8), "big"))
        cert.get_subject().CN = common_name[:64]
        cert.gmtime_adj_notBefore(-3600)
        cert.gmtime_adj_notAfter(2 * 24 * 3600)
        cert.set_pubkey(key)
        cert.set_issuer(issuer.get_subject() if issuer else cert.get_subject())
        cert.add_extensions(extensions + [
            crypto.X509Extension(b"subjectKeyIdentifier", False, b"hash", subject=cert)])
        cert.add_extensions([crypto.X509Extension(b"authorityKeyIdentifier", False, b"keyid:always",
                                                  issuer=issuer or cert)])
        cert.sign(self.key if issuer else key, "sha256")
        return cert

    def context_for(self, host):
        with self.lock:
            if host not in self.contexts:
                self.contexts[host] = self._make_context(host)
            return self.contexts[host]

    def _make_context(self, host):
        try:
            ipaddress.ip_address(host)
            alt_name = f"IP:{host}"
        except ValueError:
            alt_name = f"DNS:{host}"
        cert = self._new_cert(host, self.leaf_key, self.cert, [
            crypto.X509Extension(b"basicConstraints", False, b"CA:FALSE"),
            crypto.X509Extension(b"keyUsage", False, b"digitalSignature, keyEncipherment"),
            crypto.X509Extension(b"extendedKeyUsage", False, b"serverAuth"),
            crypto.X509Extension(b"subjectAltName", False, alt_name.encode()),
        ])
        path = os.path.join(self.folder, re.sub(r"[^A-Za-z0-9.-]", "_", host) + ".pem")
        with open(path, "wb") as f:
            f.write(crypto.dump_certificate(crypto.FILETYPE_PEM, cert))
            f.write(crypto.dump_privatekey(crypto.FILETYPE_PEM, self.leaf_key))
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(path)
        context.set_alpn_protocols(["http/1.1"])
        return context


class FakeState:
    """Everything the handlers share, behind one lock."""

    def __init__(self):
        self.lock = threading.Lock()
        self.started = time.monotonic()
        self.credentials = {"oss": {}, "cos": {}}
        self.reset()

    def reset(self):
        with self.lock:
            self.requests = []
            self.objects = {}
            self.rules = []
            self.replies = {}
            self.queued_replies = {}
            self.object_framing = {}

    def record(self, entry):
        with self.lock:
            entry["index"] = len(self.requests)
            entry["time"] = round(time.monotonic() - self.started, 4)
            self.requests.append(entry)

    def take_rule(self, where):
        with self.lock:
            for rule in self.rules:
                if rule["count"] > 0 and rule["match"] in where:
                    rule["count"] -= 1
                    return dict(rule)
        return None

    def take_reply(self, path):
        """(status, body, delay ms) for a web-service path, or None for the default answer."""
        with self.lock:
            queue = self.queued_replies.get(path)
            if queue:
                return queue.pop(0)
            return self.replies.get(path)

    def matching(self, match, method=""):
        with self.lock:
            # Copies: handlers still fill in the status of requests being answered.
            return [dict(r) for r in self.requests
                    if match in r["host"] + r["path"] and (not method or r["method"] == method)]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "VextoraHttpFake/1"
    timeout = 120
    tunnel_host = None
    pace = None  # the slow_read or slow_reply rule of the request in hand

    def log_message(self, fmt, *args):
        if self.server.verbose:
            sys.stderr.write("http_fake: " + (fmt % args) + "\n")

    @property
    def state(self):
        return self.server.state

    # ---- proxy side ----

    def do_CONNECT(self):
        host = self.path.rsplit(":", 1)[0].strip("[]")
        self.send_response(200, "Connection established")
        self.end_headers()
        self.wfile.flush()
        try:
            tls = self.server.authority.context_for(host).wrap_socket(self.connection, server_side=True)
        except (ssl.SSLError, OSError) as error:
            self.log_message("TLS handshake for %s failed: %s", host, error)
            self.close_connection = True
            return
        # The same handler goes on reading requests, now from inside the tunnel.
        self.connection = tls
        self.rfile = tls.makefile("rb", self.rbufsize)
        self.wfile = _SocketWriter(tls)
        self.tunnel_host = host

    def do_GET(self):
        self.dispatch()

    do_PUT = do_POST = do_DELETE = do_HEAD = do_PATCH = do_OPTIONS = do_GET

    def dispatch(self):
        if self.tunnel_host is None and self.path.startswith("/"):
            self.handle_control()
            return
        if self.tunnel_host is not None:
            host = self.tunnel_host
            target = urlsplit("https://" + host + self.path)
        else:
            target = urlsplit(self.path)
            host = target.hostname or ""
        rule = self.state.take_rule(host.lower() + unquote(target.path, errors="replace"))
        read_limit = rule["bytes"] if rule and rule["action"] == "stop_reading" else None
        self.pace = rule if rule and rule["action"] in ("slow_read", "slow_reply") else None
        body = self.read_body(read_limit)
        entry = {
            "method": self.command,
            "host": host.lower(),
            "path": unquote(target.path, errors="replace"),
            "raw_path": target.path,
            "query": target.query,
            "tls": self.tunnel_host is not None,
            "headers": [[name, value] for name, value in self.headers.items()],
            "body_size": len(body),
            "status": None,
        }
        if len(body) <= RECORDED_BODY_LIMIT:
            entry["body_b64"] = base64.b64encode(body).decode("ascii")
            entry["body"] = body.decode("utf-8", "replace")
        if self.headers.get("Content-Type", "").startswith("application/x-www-form-urlencoded"):
            # Decoded as a PHP service would: "+" reads as a space.
            entry["form"] = dict(parse_qsl(body.decode("utf-8", "replace"), keep_blank_values=True))
        self.state.record(entry)

        if rule and rule["action"] in HOLDING_ACTIONS:
            self.hold(entry, rule)
            return
        if rule and rule["action"] == "drop":
            self.drop_connection()
            return
        if rule and rule["action"] == "stall":
            time.sleep(rule["ms"] / 1000.0)
        if rule and rule["action"] == "status":
            self.answer_failure(entry, rule["status"], rule["reason"])
            return

        if entry["host"].endswith(OSS_DOMAIN):
            self.serve_store(entry, body, "oss", self.check_oss)
        elif entry["host"].endswith(COS_DOMAIN):
            self.serve_store(entry, body, "cos", self.check_cos)
        else:
            self.serve_web_service(entry)

    def hold(self, entry, rule):
        """Leaves the request unfinished at the rule's step until the hold time is over."""
        if rule["action"] == "endless_reply":
            with self.state.lock:
                entry["status"] = 200
            try:
                self.send_response(200)
                self.send_header("Content-Type", "text/plain")
                self.send_header("Content-Length", "1000")
                self.end_headers()
                self.wfile.write(b"partial answer")
                self.wfile.flush()
            except OSError:
                pass
        deadline = time.monotonic() + rule["hold_ms"] / 1000.0
        if rule["action"] == "endless_body":
            self.send_without_end(entry, rule["bytes"], deadline)
        elif rule["action"] == "stop_reading":
            # Reading now would take in the rest of the body this step leaves unread.
            while time.monotonic() < deadline:
                time.sleep(0.1)
        else:
            self.wait_for_client_to_leave(deadline)
        self.drop_connection()

    def send_without_end(self, entry, piece_bytes, deadline):
        """An answer whose body never ends: pieces of zero bytes until the client leaves."""
        with self.state.lock:
            entry["status"] = 200
        piece = b"\0" * max(1, piece_bytes)
        try:
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Connection", "close")
            self.end_headers()
            while time.monotonic() < deadline:
                self.wfile.write(piece)
        except (OSError, ValueError):
            pass

    def read_body(self, limit=None):
        """The request body, or its first `limit` bytes (the rest left unread)."""
        if limit is not None:
            length = min(limit, int(self.headers.get("Content-Length") or 0))
            return self.rfile.read(length) if length > 0 else b""
        if self.pace and self.pace["action"] == "slow_read":
            return self.read_slowly(int(self.headers.get("Content-Length") or 0))
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            chunks = []
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return b"".join(chunks)
                chunks.append(self.rfile.read(size))
                self.rfile.readline()
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def read_slowly(self, length):
        chunks = []
        while length > 0:
            chunk = self.rfile.read(min(length, self.pace["bytes"]))
            if not chunk:
                break
            chunks.append(chunk)
            length -= len(chunk)
            time.sleep(self.pace["ms"] / 1000.0)
        return b"".join(chunks)

    def write_slowly(self, body):
        for start in range(0, len(body), self.pace["bytes"]):
            self.wfile.write(body[start:start + self.pace["bytes"]])
            self.wfile.flush()
            time.sleep(self.pace["ms"] / 1000.0)

    def answer_failure(self, entry, status, reason=None):
        message = "failure asked for by the test"
        if is_object_store(entry["host"]):
            self.answer(entry, status, error_xml("InjectedFailure", message), "application/xml", reason=reason)
        else:
            self.answer(entry, status, json_bytes({"code": status, "status": "error", "message": message}),
                        "application/json; charset=utf-8", reason=reason)

    def drop_connection(self):
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def wait_for_client_to_leave(self, deadline):
        while time.monotonic() < deadline:
            try:
                readable, _, _ = select.select([self.connection], [], [], 0.5)
                if readable and not self.connection.recv(4096):
                    return
            except (OSError, ValueError, ssl.SSLError):
                return

    def answer(self, entry, status, body, content_type, extra_headers=(), reason=None):
        if entry is not None:
            with self.state.lock:
                entry["status"] = status
        slow = entry is not None and self.pace is not None and self.pace["action"] == "slow_reply"
        if slow:
            body = body.ljust(16 * self.pace["bytes"], b" ")
        try:
            # The status line is written as Latin-1: each byte of the UTF-8 reason goes as is.
            self.send_response(status, None if reason is None else reason.encode("utf-8").decode("latin-1"))
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            for name, value in extra_headers:
                self.send_header(name, value)
            self.end_headers()
            if slow:
                self.write_slowly(body)
            elif self.command != "HEAD":
                self.wfile.write(body)
            self.wfile.flush()
        except OSError:
            # The client went away (an aborted upload): nothing left to answer.
            self.close_connection = True

    def answer_framed(self, entry, body, encoding, with_length):
        """A stored object with its own Content-Encoding, with or without a Content-Length;
        without one the body ends where the server closes the connection (TLS closed
        properly first)."""
        if with_length:
            extra = [("Content-Encoding", encoding)] if encoding else []
            self.answer(entry, 200, body, "application/octet-stream", extra)
            return
        with self.state.lock:
            entry["status"] = 200
        self.close_connection = True
        try:
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            if encoding:
                self.send_header("Content-Encoding", encoding)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)
            self.wfile.flush()
            if isinstance(self.connection, ssl.SSLSocket):
                self.connection.settimeout(2)
                self.connection.unwrap()
        except (OSError, ValueError):
            pass
        self.drop_connection()

    # ---- object stores ----

    def serve_store(self, entry, body, kind, check):
        key = entry["path"][1:]
        if self.command == "GET":
            with self.state.lock:
                where = (entry["host"], key)
                if where not in self.state.objects:
                    where = (entry["host"], "*")
                data = self.state.objects.get(where)
                framing = self.state.object_framing.get(where)
            if data is None:
                self.answer(entry, 404, error_xml("NoSuchKey", key), "application/xml")
            elif framing:
                self.answer_framed(entry, data, *framing)
            else:
                self.answer(entry, 200, data, "application/octet-stream")
            return
        if self.command != "PUT":
            self.answer(entry, 405, error_xml("MethodNotAllowed", self.command), "application/xml")
            return
        problem = check(entry)
        with self.state.lock:
            entry["signature"] = problem or "ok"
        if problem:
            self.answer(entry, 403, error_xml("SignatureDoesNotMatch", problem), "application/xml")
            return
        with self.state.lock:
            self.state.objects[(entry["host"], key)] = body
        etag = '"%s"' % hashlib.md5(body).hexdigest().upper()
        request_id = "x-oss-request-id" if kind == "oss" else "x-cos-request-id"
        self.answer(entry, 200, b"", "text/plain", [("ETag", etag), (request_id, os.urandom(8).hex())])

    def check_oss(self, entry):
        match = re.fullmatch(r"OSS ([^:]+):(.+)", self.headers.get("Authorization", ""))
        if not match:
            return "missing or malformed Authorization"
        secret = self.state.credentials["oss"].get(match.group(1))
        if secret is None:
            return "unknown AccessKeyId " + match.group(1)
        date = self.headers.get("Date", "")
        try:
            sent = email.utils.parsedate_to_datetime(date)
        except (TypeError, ValueError):
            return "unreadable Date " + date
        if abs((datetime.datetime.now(datetime.timezone.utc) - sent).total_seconds()) > MAX_DATE_SKEW_S:
            return "RequestTimeTooSkewed"
        oss_headers = [(name.lower(), value.strip()) for name, value in self.headers.items()
                       if name.lower().startswith("x-oss-")]
        bucket = entry["host"].split(".")[0]
        string_to_sign = cloud_signing.oss_string_to_sign(
            self.command, self.headers.get("Content-MD5", ""), self.headers.get("Content-Type", ""), date,
            oss_headers, f"/{bucket}/{entry['path'][1:]}")
        expected = cloud_signing.oss_signature(secret, string_to_sign)
        if not hmac_equal(expected, match.group(2)):
            return "signature mismatch; string to sign was " + json.dumps(string_to_sign)
        return None

    def check_cos(self, entry):
        fields = dict(part.split("=", 1) for part in self.headers.get("Authorization", "").split("&")
                      if "=" in part)
        needed = ["q-sign-algorithm", "q-ak", "q-sign-time", "q-key-time", "q-header-list",
                  "q-url-param-list", "q-signature"]
        if any(name not in fields for name in needed) or fields["q-sign-algorithm"] != "sha1":
            return "missing or malformed Authorization"
        secret = self.state.credentials["cos"].get(fields["q-ak"])
        if secret is None:
            return "unknown SecretId " + fields["q-ak"]
        try:
            start, end = (int(part) for part in fields["q-sign-time"].split(";"))
        except ValueError:
            return "malformed q-sign-time"
        if not start - 60 <= time.time() <= end:
            return "RequestTimeTooSkewed"
        header_names = [n for n in fields["q-header-list"].split(";") if n]
        if "host" not in header_names:
            return "host is not signed"
        headers = []
        for name in header_names:
            value = self.headers.get(name)
            if value is None:
                return "signed header missing: " + name
            headers.append((name, value.strip()))
        http_headers, header_list = cloud_signing.cos_pairs(headers)
        http_parameters, param_list = cloud_signing.cos_pairs(parse_qsl(entry["query"], keep_blank_values=True))
        if header_list != fields["q-header-list"] or param_list != fields["q-url-param-list"]:
            return "header or parameter list not sorted, lower-cased or complete"
        http_string = cloud_signing.cos_http_string(self.command, entry["path"], http_parameters, http_headers)
        expected = cloud_signing.cos_signature(secret, fields["q-key-time"], http_string)
        if not hmac_equal(expected, fields["q-signature"]):
            return "signature mismatch; httpString was " + json.dumps(http_string)
        return None

    # ---- web service ----

    def serve_web_service(self, entry):
        status, body, delay_ms = self.state.take_reply(entry["path"]) or (200, None, 0)
        if body is None:
            body = json.dumps({"code": 200, "status": "success", "message": "ok", "data": {}}).encode()
        if delay_ms > 0:
            time.sleep(delay_ms / 1000.0)
        self.answer(entry, status, body, "application/json; charset=utf-8")

    # ---- control ----

    def handle_control(self):
        target = urlsplit(self.path)
        query = {name: values[0] for name, values in parse_qs(target.query, keep_blank_values=True).items()}
        body = self.read_body()
        action = target.path[len("/control/"):] if target.path.startswith("/control/") else ""
        handler = getattr(self, "control_" + action, None)
        if handler is None:
            self.answer(None, 404, b'{"error": "unknown control call"}', "application/json")
            return
        try:
            status, reply, content_type = handler(query, body)
        except (KeyError, ValueError) as error:
            status, reply, content_type = 400, json_bytes({"error": str(error)}), "application/json"
        self.answer(None, status, reply, content_type)

    def control_credential(self, query, _body):
        with self.state.lock:
            self.state.credentials[query["kind"]][query["id"]] = query["secret"]
        return 200, b"{}", "application/json"

    def control_fail(self, query, body):
        action = query.get("action", "status")
        if action not in ("status", "drop", "stall", "slow_read", "slow_reply") + HOLDING_ACTIONS:
            raise ValueError("unknown action " + action)
        rule = {"count": int(query.get("count", "1")), "action": action, "match": query.get("match", ""),
                "status": int(query.get("status", "500")), "ms": int(query.get("ms", "3000")),
                "hold_ms": int(query.get("ms", str(HOLD_MS))), "bytes": int(query.get("bytes", "65536")),
                "reason": body.decode("utf-8") if self.command == "POST" else None}
        with self.state.lock:
            self.state.rules.append(rule)
        return 200, b"{}", "application/json"

    def control_requests(self, query, _body):
        return 200, json_bytes(self.state.matching(query.get("match", ""))), "application/json"

    def control_count(self, query, _body):
        count = len(self.state.matching(query.get("match", ""), query.get("method", "")))
        return 200, json_bytes({"count": count}), "application/json"

    def control_object(self, query, body):
        if self.command == "POST":
            where = (query["host"].lower(), query["key"])
            framing = (query.get("encoding", ""), query.get("length", "1") != "0")
            with self.state.lock:
                self.state.objects[where] = body
                if framing != ("", True):
                    self.state.object_framing[where] = framing
                else:
                    self.state.object_framing.pop(where, None)
            return 200, b"{}", "application/json"
        with self.state.lock:
            data = self.state.objects.get((query["host"].lower(), query["key"]))
        if data is None:
            return 404, b"", "application/octet-stream"
        return 200, data, "application/octet-stream"

    def control_reply(self, query, body):
        if query.get("raw") != "1":
            json.loads(body)
        reply = (int(query.get("status", "200")), body, int(query.get("ms", "0")))
        with self.state.lock:
            if query.get("once") == "1":
                self.state.queued_replies.setdefault(query["path"], []).append(reply)
            else:
                self.state.replies[query["path"]] = reply
        return 200, b"{}", "application/json"

    def control_reset(self, _query, _body):
        self.state.reset()
        return 200, b"{}", "application/json"


def is_object_store(host):
    return host.endswith(OSS_DOMAIN) or host.endswith(COS_DOMAIN)


def hmac_equal(a, b):
    return hmac.compare_digest(a.encode(), b.encode())


def json_bytes(value):
    return json.dumps(value, ensure_ascii=False).encode("utf-8")


def error_xml(code, message):
    return (f"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>{code}</Code>"
            f"<Message>{message}</Message></Error>").encode("utf-8")


def key_pairs(values):
    pairs = {}
    for value in values or []:
        key_id, _, secret = value.partition(":")
        pairs[key_id] = secret
    return pairs


def exit_when_stdin_closes():
    sys.stdin.buffer.read()
    os._exit(0)


def main():
    parser = argparse.ArgumentParser(description="Loopback HTTP(S) fake for the network tests.")
    parser.add_argument("--state-dir", required=True, help="folder for ca.pem and the host certificates")
    parser.add_argument("--oss", action="append", help="accepted OSS AccessKeyId:secret")
    parser.add_argument("--cos", action="append", help="accepted COS SecretId:SecretKey")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()

    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    server.verbose = args.verbose
    server.authority = CertificateAuthority(args.state_dir)
    server.state = FakeState()
    server.state.credentials["oss"].update(key_pairs(args.oss))
    server.state.credentials["cos"].update(key_pairs(args.cos))

    threading.Thread(target=exit_when_stdin_closes, daemon=True).start()
    print(f"READY {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
