#!/usr/bin/env python3
"""Fake health-expense service for the fiscal tool's tests: SOAP over HTTPS on 127.0.0.1.

    fake_ts.py MODE FOLDER CERT KEY PORTFILE [--user U] [--password P] [--esito CODE]

MODE is "https". Every POST is kept as FOLDER/<n>-<service>.xml (n from 1) with the user of its
basic authentication in FOLDER/<n>-<service>.user; a wrong user or password gets HTTP 401.
The services are the paths /invio (the sending: its document is kept as FOLDER/invio.zip),
/esito (two positive blocks), /ricevuta (a PDF) and /dettaglio (a ZIP holding one CSV). HEAD
on any path answers 200. --esito makes every answer carry that outcome code instead of success.
The chosen port is written to PORTFILE.
"""
import argparse
import base64
import http.server
import io
import os
import re
import ssl
import zipfile


def parse():
    p = argparse.ArgumentParser()
    p.add_argument("mode")
    p.add_argument("folder")
    p.add_argument("cert")
    p.add_argument("key")
    p.add_argument("portfile")
    p.add_argument("--user", default="UTENTE1")
    p.add_argument("--password", default="pa=ss")
    p.add_argument("--esito", default="")
    return p.parse_args()


ARGS = parse()
COUNT = [0]
CSV = (
    "CF_PROPRIETARIO;COD_REGIONE;COD_ASL;COD_SSA;PARTITA_IVA;DATA_EMISSIONE;"
    "DOCUMENTO_FISCALE_DISPOSITIVO;DOCUMENTO_FISCALE_NUMERO;TIPO_SPESA;CODICE_ERRORE;"
    "DESCRIZIONE_ERRORE\r\n"
    "RSSMRA70A01F205Z;030;308;123456;01234567890;2024-03-15;1;1;FC;E0042;"
    "\"Codice fiscale non valido; verificare\"\r\n"
    "RSSMRA70A01F205Z;030;308;123456;01234567890;2024-03-16;1;2;SP;E0043;"
    "Documento gi\xe0 presente\r\n"
).encode("cp1252")


def envelope(body):
    return (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/">'
        "<soap:Body><ns2:risposta xmlns:ns2=\"http://ejb.sanita.finanze.it/\"><return>"
        + body
        + "</return></ns2:risposta></soap:Body></soap:Envelope>"
    ).encode("utf-8")


def field(xml, name):
    m = re.search(r"<%s>(.*?)</%s>" % (name, name), xml, re.S)
    return m.group(1) if m else ""


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_HEAD(self):
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def reply(self, code, data):
        self.send_response(code)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("utf-8")
        service = self.path.strip("/").split("/")[-1]
        COUNT[0] += 1
        base = os.path.join(ARGS.folder, "%d-%s" % (COUNT[0], service))
        with open(base + ".xml", "w", encoding="utf-8") as f:
            f.write(body)
        auth = self.headers.get("Authorization", "")
        user = password = None
        if auth.startswith("Basic "):
            user, _, password = base64.b64decode(auth[6:]).decode("utf-8").partition(":")
        with open(base + ".user", "w", encoding="utf-8") as f:
            f.write(user or "")
        if user != ARGS.user or password != ARGS.password:
            self.send_response(401)
            self.send_header("WWW-Authenticate", 'Basic realm="ts"')
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        esito = ARGS.esito
        if service == "invio":
            with open(os.path.join(ARGS.folder, "invio.zip"), "wb") as f:
                f.write(base64.b64decode(field(body, "documento")))
            if esito:
                answer = (
                    "<codiceEsito>%s</codiceEsito><descrizioneEsito>Pincode errato</descrizioneEsito>"
                    "<idErrore>E17</idErrore>" % esito
                )
            else:
                answer = (
                    "<codiceEsito>000</codiceEsito><descrizioneEsito>File accolto</descrizioneEsito>"
                    "<protocollo>24031512345678901</protocollo>"
                    "<dataAccoglienza>2024-03-15T10:20:30</dataAccoglienza>"
                )
        elif service == "esito":
            answer = "<esitoChiamata>%s</esitoChiamata>" % (esito or "0")
            if not esito:
                answer += (
                    "<esitiPositivi><dettagliEsito><protocollo>%s</protocollo>"
                    "<stato>1</stato><nInviati>2</nInviati><nAccolti>2</nAccolti>"
                    "</dettagliEsito><dettagliEsito><protocollo>%s</protocollo>"
                    "<descrizioneEsito>Elaborazione conclusa</descrizioneEsito>"
                    "<nErrori>0</nErrori></dettagliEsito></esitiPositivi>"
                    % (field(body, "protocollo"), field(body, "protocollo"))
                )
        elif service == "ricevuta":
            answer = "<esitoChiamata>%s</esitoChiamata>" % (esito or "0")
            if not esito:
                answer += "<pdf>%s</pdf>" % base64.b64encode(b"%PDF-1.4 ricevuta di prova").decode()
        elif service == "dettaglio":
            answer = "<esitoChiamata>%s</esitoChiamata>" % (esito or "0")
            if not esito:
                data = io.BytesIO()
                with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as z:
                    z.writestr("leggimi.txt", "dettaglio")
                    z.writestr("dettaglio_errori.csv", CSV)
                answer += "<csv>%s</csv>" % base64.b64encode(data.getvalue()).decode()
        else:
            self.reply(500, envelope("<faultstring>servizio sconosciuto</faultstring>"))
            return
        self.reply(200, envelope(answer))


def main():
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(ARGS.cert, ARGS.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(ARGS.portfile + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(ARGS.portfile + ".tmp", ARGS.portfile)
    server.serve_forever()


if __name__ == "__main__":
    main()
