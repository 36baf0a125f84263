#!/usr/bin/python3
"""Local SMTP peer for the mail sender's tests.

Usage: smtp_sink.py MODE CERT KEY PORT
  MODE implicit: TLS from the first byte; starttls: plain, offers STARTTLS and AUTH only after
  it; plain: no TLS at all, AUTH offered in the clear; plain-only: as starttls, with the PLAIN
  mechanism only.
Prints one JSON object per line: listening (with the bound port), ehlo, auth, message.
"""
import asyncio
import json
import logging
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult

USER = "clerk@inn.test"
PASSWORD = "s3cret-Pässword"


def emit(obj):
    print(json.dumps(obj), flush=True)


def encrypted(server):
    return server.transport is not None and server.transport.get_extra_info("sslcontext") is not None


class Handler:
    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        emit({"event": "ehlo", "host": hostname, "tls": encrypted(server)})
        return responses

    async def handle_DATA(self, server, session, envelope):
        emit({"event": "message", "from": envelope.mail_from, "rcpt": envelope.rcpt_tos,
              "data": envelope.original_content.decode("utf-8", "replace"), "tls": encrypted(server)})
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    login = auth_data.login.decode("utf-8", "replace")
    password = auth_data.password.decode("utf-8", "replace")
    ok = login == USER and password == PASSWORD
    emit({"event": "auth", "mechanism": mechanism, "user": login, "ok": ok, "tls": encrypted(server)})
    return AuthResult(success=ok, handled=False)


async def main():
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    mode, cert, key, port = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)

    starttls = mode in ("starttls", "plain-only")

    def factory():
        return SMTP(Handler(), hostname="sink.test", authenticator=authenticator,
                    tls_context=context if starttls else None, auth_require_tls=starttls,
                    auth_exclude_mechanism=["LOGIN"] if mode == "plain-only" else None)

    loop = asyncio.get_running_loop()
    server = await loop.create_server(factory, "127.0.0.1", port,
                                      ssl=context if mode == "implicit" else None)
    emit({"event": "listening", "port": server.sockets[0].getsockname()[1]})
    async with server:
        await server.serve_forever()


asyncio.run(main())
