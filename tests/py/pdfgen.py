"""A tiny writer of raw PDF objects, so each test builds the one PDF it needs.

    pdf = PDF()
    font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    content = pdf.stream("BT /F1 12 Tf 100 700 Td (Hi) Tj ET")
    pdf.page(f"/Resources << /Font << /F1 {font} 0 R >> >> /Contents {content} 0 R")
    path = pdf.write(tmp_path / "x.pdf")

Object 1 is the catalog and object 2 the /Pages node; add() hands out the
next numbers. Bodies and stream data may be str (latin-1) or bytes.
"""

from __future__ import annotations

import zlib
from pathlib import Path


def _b(x: str | bytes) -> bytes:
    return x if isinstance(x, bytes) else x.encode("latin-1")


class PDF:
    def __init__(self) -> None:
        self.objects: dict[int, bytes] = {}
        self.pages: list[int] = []
        self.catalog_extra = b""
        self.pages_extra = b""
        self.trailer_extra = b""
        self._next = 3

    def reserve(self) -> int:
        n = self._next
        self._next += 1
        return n

    def set(self, num: int, body: str | bytes) -> int:
        self.objects[num] = _b(body)
        return num

    def add(self, body: str | bytes) -> int:
        return self.set(self.reserve(), body)

    def stream(self, data: str | bytes, dict_entries: str | bytes = "", *, flate: bool = False) -> int:
        data = _b(data)
        entries = _b(dict_entries)
        if flate:
            data = zlib.compress(data)
            entries += b" /Filter /FlateDecode"
        body = b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"
        return self.add(body)

    def page(self, entries: str | bytes = "") -> int:
        n = self.add(b"<< /Type /Page /Parent 2 0 R " + _b(entries) + b" >>")
        self.pages.append(n)
        return n

    def bytes(self) -> bytes:
        kids = b" ".join(b"%d 0 R" % p for p in self.pages)
        self.objects[1] = b"<< /Type /Catalog /Pages 2 0 R " + self.catalog_extra + b" >>"
        self.objects[2] = (b"<< /Type /Pages /Kids [" + kids + b"] /Count %d " % len(self.pages)
                           + self.pages_extra + b" >>")
        out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        size = self._next
        offsets = [0] * size
        for num in sorted(self.objects):
            offsets[num] = len(out)
            out += b"%d 0 obj\n" % num + self.objects[num] + b"\nendobj\n"
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % size
        for i in range(1, size):
            out += (b"%010d 00000 n \n" % offsets[i]) if offsets[i] else b"0000000000 65535 f \n"
        extra = b" " + _b(self.trailer_extra) if self.trailer_extra else b""
        out += (b"trailer\n<< /Size %d /Root 1 0 R" % size + extra
                + b" >>\nstartxref\n%d\n%%%%EOF\n" % xref)
        return bytes(out)

    def write(self, path: str | Path) -> Path:
        path = Path(path)
        path.write_bytes(self.bytes())
        return path


HELVETICA = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"


def text_page_pdf(lines: list[str], *, size: float = 12) -> PDF:
    """One page that shows each line (Latin-1 text) in Helvetica, top to bottom."""
    pdf = PDF()
    font = pdf.add(HELVETICA)
    ops = ["BT", f"/F1 {size} Tf"]
    y = 750
    for line in lines:
        esc = line.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
        ops.append(f"1 0 0 1 72 {y} Tm ({esc}) Tj")
        y -= size * 1.5
    ops.append("ET")
    content = pdf.stream("\n".join(ops))
    pdf.page(f"/MediaBox [0 0 612 792] /Resources << /Font << /F1 {font} 0 R >> >> /Contents {content} 0 R")
    return pdf


def truetype(glyphs: list[list[list[tuple[int, int]]]], *, units_per_em: int = 1000) -> bytes:
    """A TrueType program whose glyph g (from 1; glyph 0 is an empty .notdef)
    is glyphs[g - 1], a list of polygons of on-curve points, and whose (1,0)
    cmap sends code g to glyph g."""
    import struct

    glyf, loca = b"", [0]
    for polygons in [[]] + glyphs:
        if polygons:
            points = [p for poly in polygons for p in poly]
            xs, ys = [p[0] for p in points], [p[1] for p in points]
            body = struct.pack(">hhhhh", len(polygons), min(xs), min(ys), max(xs), max(ys))
            end = -1
            for poly in polygons:
                end += len(poly)
                body += struct.pack(">H", end)
            body += struct.pack(">H", 0) + b"\x01" * len(points)
            for axis in (0, 1):
                at = 0
                for p in points:
                    body += struct.pack(">h", p[axis] - at)
                    at = p[axis]
            body += b"\0" * (len(body) % 2)
            glyf += body
        loca.append(len(glyf))
    count = len(glyphs) + 1
    head = bytearray(54)
    struct.pack_into(">H", head, 18, units_per_em)
    struct.pack_into(">h", head, 50, 1)  # long loca offsets
    maxp = struct.pack(">IH", 0x00005000, count)
    sub = struct.pack(">HHHHH", 6, 10 + 2 * (count - 1), 0, 1, count - 1)
    sub += b"".join(struct.pack(">H", g) for g in range(1, count))
    cmap = struct.pack(">HHHHI", 0, 1, 1, 0, 12) + sub
    tables = {b"cmap": cmap, b"glyf": glyf, b"head": bytes(head),
              b"loca": b"".join(struct.pack(">I", o) for o in loca), b"maxp": maxp}
    out = struct.pack(">IHHHH", 0x00010000, len(tables), 0, 0, 0)
    at = 12 + 16 * len(tables)
    data = b""
    for tag, body in sorted(tables.items()):
        out += tag + struct.pack(">III", 0, at + len(data), len(body))
        data += body + b"\0" * (-len(body) % 4)
    return out + data
