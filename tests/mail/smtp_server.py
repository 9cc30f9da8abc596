"""A local SMTP server for the mail tests: it keeps every envelope and message in a folder.

Usage: smtp_server.py MODE FOLDER [CERT KEY USER PASSWORD]
  MODE starttls  STARTTLS offered and required before AUTH and MAIL
       smtps     TLS from the first byte
       plain     no STARTTLS offered; AUTH allowed in the clear (the client must refuse it)
       stall     accepts connections and never answers
It listens on 127.0.0.1 on a free port and writes that port to FOLDER/port once listening.
For each message: FOLDER/N.env (line 1 the sender, then one recipient per line) and FOLDER/N.eml
(the bytes received). Every command name it is given goes to FOLDER/commands, one per line.
"""

import asyncio
import os
import ssl
import sys

mode, folder = sys.argv[1], sys.argv[2]
cert = key = user = password = None
if len(sys.argv) >= 7:
    cert, key, user, password = sys.argv[3:7]


def note(command):
    with open(os.path.join(folder, "commands"), "a") as f:
        f.write(command + "\n")


def publish(port):
    tmp = os.path.join(folder, "port.tmp")
    with open(tmp, "w") as f:
        f.write(str(port))
    os.rename(tmp, os.path.join(folder, "port"))


async def stall_client(reader, writer):
    note("CONNECT")
    await asyncio.sleep(3600)


async def main():
    loop = asyncio.get_running_loop()
    if mode == "stall":
        server = await asyncio.start_server(stall_client, "127.0.0.1", 0)
        publish(server.sockets[0].getsockname()[1])
        await server.serve_forever()
        return

    from aiosmtpd.smtp import SMTP, AuthResult

    class Handler:
        count = 0

        async def handle_DATA(self, server, session, envelope):
            Handler.count += 1
            base = os.path.join(folder, str(Handler.count))
            with open(base + ".eml", "wb") as f:
                f.write(envelope.original_content or envelope.content)
            with open(base + ".env", "w") as f:
                f.write(envelope.mail_from + "\n")
                for rcpt in envelope.rcpt_tos:
                    f.write(rcpt + "\n")
            return "250 OK messaggio ricevuto"

    def authenticator(server, session, envelope, mechanism, data):
        ok = data.login == user.encode() and data.password == password.encode()
        return AuthResult(success=ok, handled=False)

    class LoggingSMTP(SMTP):
        async def _handle_client(self):
            note("CONNECT")
            await super()._handle_client()

        async def smtp_EHLO(self, arg):
            note("EHLO")
            return await super().smtp_EHLO(arg)

        async def smtp_STARTTLS(self, arg):
            note("STARTTLS")
            return await super().smtp_STARTTLS(arg)

        async def smtp_AUTH(self, arg):
            note("AUTH")
            return await super().smtp_AUTH(arg)

        async def smtp_MAIL(self, arg):
            note("MAIL")
            return await super().smtp_MAIL(arg)

    context = None
    if cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(cert, key)

    def factory():
        kwargs = dict(hostname="localhost", authenticator=authenticator, auth_required=True)
        if mode == "starttls":
            kwargs.update(tls_context=context, require_starttls=True, auth_require_tls=True)
        elif mode == "plain":
            kwargs.update(auth_require_tls=False)
        else:
            kwargs.update(auth_require_tls=False)
        return LoggingSMTP(Handler(), **kwargs)

    server = await loop.create_server(
        factory, "127.0.0.1", 0, ssl=context if mode == "smtps" else None)
    publish(server.sockets[0].getsockname()[1])
    await server.serve_forever()


asyncio.run(main())
