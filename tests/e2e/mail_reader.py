"""Reads a mail as a user's mail program would (Python's email parser) and
prints what the end-to-end tests compare, one item a line:
`header <name> <value>` for From, To and Subject, `body <line>` for each
line of the text part, `file <name> <content type>` for an attachment and,
when the attachment is a log export's XML, `log <namespace> <name> <type>`
and `record <position> <time> <value>...` for each record."""
import sys
import xml.etree.ElementTree as ElementTree
from email import policy
from email.parser import BytesParser


def main(path):
    with open(path, "rb") as f:
        message = BytesParser(policy=policy.default).parse(f)
    for name in ("From", "To", "Subject"):
        print("header", name, message[name])
    for part in message.walk():
        if part.is_multipart():
            continue
        name = part.get_filename()
        if name is None:
            for line in part.get_content().splitlines():
                print("body", line)
            continue
        print("file", name, part.get_content_type())
        root = ElementTree.fromstring(part.get_payload(decode=True))
        print("log", root.get("namespace"), root.get("name"), root.get("type"))
        for record in root.findall("Record"):
            values = [v.text or "" for v in record.findall("Value")]
            print("record", record.get("position"), record.get("time"), *values)


if __name__ == "__main__":
    main(sys.argv[1])
