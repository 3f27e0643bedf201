"""Gives every member of a Debian package (an ar archive) the mode 0644, as dpkg-deb writes
them: CPack writes each with the mode its file got from the builder's umask.
Usage: normalize_deb.py PACKAGE.deb"""

import sys

MAGIC = b"!<arch>\n"
HEADER = 60  # name 16, time 12, owner 6, group 6, mode 8, size 10, end 2
MODE = slice(40, 48)


def main(path):
    with open(path, "r+b") as deb:
        data = bytearray(deb.read())
        if not data.startswith(MAGIC):
            sys.exit(f"{path}: not an ar archive")
        at = len(MAGIC)
        while at < len(data):
            header = data[at:at + HEADER]
            if len(header) != HEADER or header[58:60] != b"`\n":
                sys.exit(f"{path}: a member's header is broken at byte {at}")
            header[MODE] = b"100644  "
            data[at:at + HEADER] = header
            size = int(header[48:58])
            at += HEADER + size + size % 2
        deb.seek(0)
        deb.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
