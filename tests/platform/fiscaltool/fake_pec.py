#!/usr/bin/env python3
"""Fake PEC servers for the fiscal tool's tests, on 127.0.0.1 over TLS.

    fake_pec.py MODE FOLDER CERT KEY PORTFILE [--fail-after N] [--user U] [--password P]

MODE: "smtps" (TLS from the start), "smtp-starttls" (STARTTLS required before AUTH),
"pop3s", "imaps". SMTP keeps each delivery as FOLDER/<n>.eml with FOLDER/<n>.env (sender and
recipients, one a line); POP3 and IMAP offer the *.eml files of FOLDER in name order (POP3's
UIDL is the file name, IMAP's UID the position from 1). --fail-after N drops the connection
when the mailbox is asked for message N+1. The chosen port is written to PORTFILE.
"""
import argparse
import base64
import os
import socket
import ssl
import sys
import threading


def parse():
    p = argparse.ArgumentParser()
    p.add_argument("mode")
    p.add_argument("folder")
    p.add_argument("cert")
    p.add_argument("key")
    p.add_argument("portfile")
    p.add_argument("--fail-after", type=int, default=-1)
    p.add_argument("--user", default="utente")
    p.add_argument("--password", default="segreta")
    return p.parse_args()


ARGS = parse()
CONTEXT = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
CONTEXT.load_cert_chain(ARGS.cert, ARGS.key)
LOCK = threading.Lock()
# Messages handed out by this server, over every connection (a client that reconnects after a
# dropped connection must fail again).
SERVED = [0]


def serve_one():
    with LOCK:
        if ARGS.fail_after >= 0 and SERVED[0] >= ARGS.fail_after:
            return False
        SERVED[0] += 1
        return True


class Conn:
    def __init__(self, sock):
        self.sock = sock
        self.buf = b""

    def line(self):
        while b"\r\n" not in self.buf:
            data = self.sock.recv(65536)
            if not data:
                raise EOFError
            self.buf += data
        line, self.buf = self.buf.split(b"\r\n", 1)
        return line.decode("latin-1")

    def send(self, text):
        if isinstance(text, str):
            text = text.encode("latin-1")
        self.sock.sendall(text)

    def starttls(self):
        self.sock = CONTEXT.wrap_socket(self.sock, server_side=True)
        self.buf = b""


def mails():
    names = sorted(n for n in os.listdir(ARGS.folder) if n.endswith(".eml"))
    out = []
    for n in names:
        with open(os.path.join(ARGS.folder, n), "rb") as f:
            data = f.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
        out.append((n[:-4], data))
    return out


def smtp(c, tls):
    c.send("220 localhost ESMTP finto\r\n")
    authed = False
    sender, rcpts = None, []
    while True:
        cmd = c.line()
        up = cmd.upper()
        if up.startswith("EHLO") or up.startswith("HELO"):
            ext = ["250-localhost"]
            if not tls:
                ext.append("250-STARTTLS")
            else:
                ext.append("250-AUTH PLAIN LOGIN")
            ext.append("250 8BITMIME")
            c.send("\r\n".join(ext) + "\r\n")
        elif up == "STARTTLS" and not tls:
            c.send("220 pronto\r\n")
            c.starttls()
            tls = True
        elif up.startswith("AUTH PLAIN"):
            if not tls:
                c.send("530 TLS richiesto\r\n")
                continue
            parts = cmd.split(" ", 2)
            blob = parts[2] if len(parts) > 2 else None
            if blob is None:
                c.send("334 \r\n")
                blob = c.line()
            fields = base64.b64decode(blob).split(b"\0")
            ok = len(fields) == 3 and fields[1].decode() == ARGS.user and fields[2].decode() == ARGS.password
            authed = ok
            c.send("235 ok\r\n" if ok else "535 credenziali errate\r\n")
        elif up.startswith("AUTH LOGIN"):
            if not tls:
                c.send("530 TLS richiesto\r\n")
                continue
            parts = cmd.split(" ", 2)
            if len(parts) > 2:
                user = base64.b64decode(parts[2]).decode()
            else:
                c.send("334 VXNlcm5hbWU6\r\n")
                user = base64.b64decode(c.line()).decode()
            c.send("334 UGFzc3dvcmQ6\r\n")
            pw = base64.b64decode(c.line()).decode()
            authed = user == ARGS.user and pw == ARGS.password
            c.send("235 ok\r\n" if authed else "535 credenziali errate\r\n")
        elif up.startswith("MAIL FROM:"):
            if not authed:
                c.send("530 autenticazione richiesta\r\n")
                continue
            sender = cmd[10:].strip().split(" ")[0].strip("<>")
            rcpts = []
            c.send("250 ok\r\n")
        elif up.startswith("RCPT TO:"):
            addr = cmd[8:].strip().strip("<>")
            if addr.startswith("rifiuta"):
                c.send("550 destinatario sconosciuto\r\n")
                continue
            rcpts.append(addr)
            c.send("250 ok\r\n")
        elif up == "DATA":
            c.send("354 avanti\r\n")
            lines = []
            while True:
                ln = c.line()
                if ln == ".":
                    break
                lines.append(ln[1:] if ln.startswith(".") else ln)
            with LOCK:
                n = len([x for x in os.listdir(ARGS.folder) if x.endswith(".eml")]) + 1
                base = os.path.join(ARGS.folder, "%d" % n)
                with open(base + ".eml", "wb") as f:
                    f.write(("\r\n".join(lines) + "\r\n").encode("latin-1"))
                with open(base + ".env", "w") as f:
                    f.write("\n".join([sender] + rcpts) + "\n")
            c.send("250 consegnato\r\n")
        elif up == "QUIT":
            c.send("221 ciao\r\n")
            return
        elif up in ("RSET", "NOOP"):
            c.send("250 ok\r\n")
        else:
            c.send("502 comando sconosciuto\r\n")


def pop3(c):
    c.send("+OK POP3 finto\r\n")
    box = mails()
    authed = False
    user = None
    while True:
        cmd = c.line()
        word = cmd.split(" ")
        up = word[0].upper()
        if up == "CAPA":
            c.send("+OK\r\nUSER\r\nUIDL\r\nTOP\r\n.\r\n")
        elif up == "USER":
            user = cmd[5:]
            c.send("+OK\r\n")
        elif up == "PASS":
            authed = user == ARGS.user and cmd[5:] == ARGS.password
            c.send("+OK\r\n" if authed else "-ERR credenziali errate\r\n")
        elif up == "QUIT":
            c.send("+OK ciao\r\n")
            return
        elif not authed:
            c.send("-ERR autenticazione richiesta\r\n")
        elif up == "STAT":
            c.send("+OK %d %d\r\n" % (len(box), sum(len(d) for _, d in box)))
        elif up in ("LIST", "UIDL"):
            if len(word) > 1:
                i = int(word[1])
                v = len(box[i - 1][1]) if up == "LIST" else box[i - 1][0]
                c.send("+OK %d %s\r\n" % (i, v))
            else:
                rows = ["%d %s" % (i + 1, len(d) if up == "LIST" else u) for i, (u, d) in enumerate(box)]
                c.send("+OK\r\n" + "".join(r + "\r\n" for r in rows) + ".\r\n")
        elif up in ("RETR", "TOP"):
            i = int(word[1])
            if up == "RETR" and not serve_one():
                c.sock.close()
                return
            data = box[i - 1][1]
            if up == "TOP":
                data = data.split(b"\r\n\r\n", 1)[0] + b"\r\n\r\n"
            body = b"\r\n".join((b"." + ln if ln.startswith(b".") else ln) for ln in data.split(b"\r\n"))
            if not body.endswith(b"\r\n"):
                body += b"\r\n"
            c.send(b"+OK\r\n" + body + b".\r\n")
        elif up == "NOOP":
            c.send("+OK\r\n")
        else:
            c.send("-ERR comando sconosciuto\r\n")


def atoms(text):
    out, cur, quoted, i = [], "", False, 0
    while i < len(text):
        ch = text[i]
        if quoted:
            if ch == "\\" and i + 1 < len(text):
                cur += text[i + 1]
                i += 1
            elif ch == '"':
                quoted = False
            else:
                cur += ch
        elif ch == '"':
            quoted = True
        elif ch == " ":
            out.append(cur)
            cur = ""
        else:
            cur += ch
        i += 1
    out.append(cur)
    return out


def imap(c):
    c.send("* OK IMAP4rev1 finto\r\n")
    box = mails()
    authed = False
    while True:
        cmd = c.line()
        parts = atoms(cmd)
        tag = parts[0]
        up = [p.upper() for p in parts[1:]]
        if not up:
            c.send("%s BAD\r\n" % tag)
        elif up[0] == "CAPABILITY":
            c.send("* CAPABILITY IMAP4rev1\r\n%s OK\r\n" % tag)
        elif up[0] == "LOGIN":
            authed = parts[2] == ARGS.user and parts[3] == ARGS.password
            c.send("%s OK\r\n" % tag if authed else "%s NO credenziali errate\r\n" % tag)
        elif up[0] == "LOGOUT":
            c.send("* BYE\r\n%s OK\r\n" % tag)
            return
        elif not authed:
            c.send("%s NO autenticazione richiesta\r\n" % tag)
        elif up[0] in ("SELECT", "EXAMINE"):
            c.send("* %d EXISTS\r\n* OK [UIDVALIDITY 7]\r\n%s OK [READ-WRITE] SELECT\r\n" % (len(box), tag))
        elif up[:3] == ["UID", "SEARCH", "ALL"]:
            c.send("* SEARCH %s\r\n%s OK\r\n" % (" ".join(str(i + 1) for i in range(len(box))), tag))
        elif up[0] == "FETCH" or up[:2] == ["UID", "FETCH"]:
            n = int(parts[3] if up[0] == "UID" else parts[2])
            if not serve_one():
                c.sock.close()
                return
            data = box[n - 1][1]
            c.send(("* %d FETCH (UID %d BODY[] {%d}\r\n" % (n, n, len(data))).encode() + data + b")\r\n")
            c.send("%s OK FETCH\r\n" % tag)
        elif up[0] == "NOOP":
            c.send("%s OK\r\n" % tag)
        else:
            c.send("%s BAD comando sconosciuto\r\n" % tag)


def serve(sock):
    try:
        mode = ARGS.mode
        if mode in ("smtps", "pop3s", "imaps"):
            sock = CONTEXT.wrap_socket(sock, server_side=True)
        c = Conn(sock)
        if mode.startswith("smtp"):
            smtp(c, mode == "smtps")
        elif mode == "pop3s":
            pop3(c)
        else:
            imap(c)
    except (EOFError, ssl.SSLError, OSError) as e:
        print("connessione chiusa:", e, file=sys.stderr, flush=True)
    finally:
        try:
            sock.close()
        except OSError:
            pass


def main():
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(8)
    tmp = ARGS.portfile + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(srv.getsockname()[1]))
    os.rename(tmp, ARGS.portfile)
    while True:
        s, _ = srv.accept()
        s.settimeout(30)
        threading.Thread(target=serve, args=(s,), daemon=True).start()


if __name__ == "__main__":
    main()
