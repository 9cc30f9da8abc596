"""An independent reader of a received message, by Python's own e-mail parser.

Usage: leggi_mail.py MESSAGE OUTPUT
Writes OUTPUT/intestazioni.txt (UTF-8): "Subject=<decoded>" and, for every address of From,
Reply-To, To and Cc, "<header>=<decoded display name>|<address>"; then "Allegato=<file name>"
for every attachment in order, whose decoded bytes go to OUTPUT/<n>.bin (n from 1).
"""

import email
import email.utils
import os
import sys
from email.header import decode_header, make_header

message_path, output = sys.argv[1], sys.argv[2]
with open(message_path, "rb") as f:
    message = email.message_from_bytes(f.read())


def decoded(raw):
    return str(make_header(decode_header(raw)))


lines = ["Subject=" + decoded(message["Subject"] or "")]
for header in ("From", "Reply-To", "To", "Cc"):
    for name, address in email.utils.getaddresses(message.get_all(header, [])):
        lines.append(header + "=" + decoded(name) + "|" + address)
count = 0
for part in message.walk():
    if part.get_content_disposition() != "attachment":
        continue
    count += 1
    lines.append("Allegato=" + decoded(part.get_filename() or ""))
    with open(os.path.join(output, str(count) + ".bin"), "wb") as f:
        f.write(part.get_payload(decode=True))
with open(os.path.join(output, "intestazioni.txt"), "w", encoding="utf-8") as f:
    f.write("\n".join(lines) + "\n")
