"""Line, TextBlock, ImageBlock, TableBlock and Cell: the objects a Document
builds from its page records, their properties, strings, reprs and methods.

The PDFs are built here, one small file per behaviour; the helpers are also
used by test_render.py and test_cli.py.
"""

from __future__ import annotations

import ast
import io
import os
from pathlib import Path

import pytest

import murvo
from pdfgen import PDF

STUB = Path(__file__).resolve().parents[2] / "py" / "lib" / "murvo" / "__init__.pyi"


# ---- PDF builders ---------------------------------------------------------------

# Helvetica with its widths stated (a standard font without /Widths has none):
# 278 for the space, 556 for everything else in 32..126.
LATIN_FONT = ("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
              "/FirstChar 32 /LastChar 126 /Widths [278" + " 556" * 94 + "] >>")


def escape(text: str) -> str:
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def text_page_pdf(lines: list[str], *, size: float = 12, leading: float = 1.5) -> PDF:
    """One page showing each line (Latin-1) at x = 72, top to bottom from y = 750."""
    pdf = PDF()
    font = pdf.add(LATIN_FONT)
    ops = ["BT", f"/F1 {size} Tf"]
    for i, line in enumerate(lines):
        ops.append(f"1 0 0 1 72 {750 - i * size * leading} Tm ({escape(line)}) Tj")
    ops.append("ET")
    content = pdf.stream("\n".join(ops))
    pdf.page(f"/MediaBox [0 0 612 792] /Resources << /Font << /F1 {font} 0 R >> >> "
             f"/Contents {content} 0 R")
    return pdf


def spaced_words_pdf(space_width: int, gap: int) -> PDF:
    """Helvetica with every letter 556 wide and the space `space_width`
    (thousandths of an em), showing three words set `gap` thousandths of an
    em apart with no space glyph, as a justified line is set."""
    pdf = PDF()
    font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
                   f"/FirstChar 32 /LastChar 126 /Widths [{space_width}" + " 556" * 94 + "] >>")
    content = pdf.stream(f"BT /F1 12 Tf 72 700 Td [(alpha) {-gap} (beta) {-gap} (gamma)] TJ ET")
    pdf.page(f"/MediaBox [0 0 612 792] /Resources << /Font << /F1 {font} 0 R >> >> "
             f"/Contents {content} 0 R")
    return pdf


RGB_2x2 = bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255])


def raw_image(pdf: PDF, data: bytes = RGB_2x2, *, width: int = 2, height: int = 2,
              colour: str = "/DeviceRGB", bits: int = 8) -> int:
    return pdf.stream(data, f"/Type /XObject /Subtype /Image /Width {width} /Height {height} "
                            f"/ColorSpace {colour} /BitsPerComponent {bits}")


def jpeg_bytes() -> bytes:
    from PIL import Image

    buf = io.BytesIO()
    Image.new("RGB", (4, 3), (10, 120, 60)).save(buf, "JPEG")
    return buf.getvalue()


def image_pdf(pages: int = 1, *, jpeg: bool = False, undecoded: bool = False) -> PDF:
    """Each page draws Im0 (2x2 RGB); optionally Im1 (a JPEG) and Im2 (1-bit
    samples, which are not decoded)."""
    pdf = PDF()
    for _ in range(pages):
        xobjects = [f"/Im0 {raw_image(pdf)} 0 R"]
        ops = ["q 100 0 0 50 72 600 cm /Im0 Do Q"]
        if jpeg:
            jpg = pdf.stream(jpeg_bytes(), "/Type /XObject /Subtype /Image /Width 4 /Height 3 "
                                           "/ColorSpace /DeviceRGB /BitsPerComponent 8 "
                                           "/Filter /DCTDecode")
            xobjects.append(f"/Im1 {jpg} 0 R")
            ops.append("q 40 0 0 30 300 400 cm /Im1 Do Q")
        if undecoded:
            one_bit = raw_image(pdf, bytes([0xAA, 0x55]), colour="/DeviceGray", bits=1)
            xobjects.append(f"/Im2 {one_bit} 0 R")
            ops.append("q 20 0 0 20 300 200 cm /Im2 Do Q")
        content = pdf.stream("\n".join(ops))
        pdf.page(f"/MediaBox [0 0 612 792] /Resources << /XObject << {' '.join(xobjects)} >> >> "
                 f"/Contents {content} 0 R")
    return pdf


def ruled_table_pdf(cells: list[list[str]], *, x0: float = 72, top: float = 700,
                    col_w: float = 120, row_h: float = 24) -> PDF:
    """One page with a ruled grid and one Helvetica text per cell."""
    rows, cols = len(cells), len(cells[0])
    ops = ["0.8 w"]
    for r in range(rows + 1):
        y = top - r * row_h
        ops.append(f"{x0} {y} m {x0 + cols * col_w} {y} l S")
    for c in range(cols + 1):
        x = x0 + c * col_w
        ops.append(f"{x} {top} m {x} {top - rows * row_h} l S")
    ops.append("BT /F1 10 Tf")
    for r, row in enumerate(cells):
        for c, text in enumerate(row):
            ops.append(f"1 0 0 1 {x0 + c * col_w + 6} {top - (r + 1) * row_h + 8} Tm "
                       f"({escape(text)}) Tj")
    ops.append("ET")
    pdf = PDF()
    font = pdf.add(LATIN_FONT)
    content = pdf.stream("\n".join(ops))
    pdf.page(f"/MediaBox [0 0 612 792] /Resources << /Font << /F1 {font} 0 R >> >> "
             f"/Contents {content} 0 R")
    return pdf


# Arabic letters through glyph names: A alef, B beh, F fatha (a short vowel), M meem.
ARABIC_FONT = ("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 77 "
               "/Widths [500 500 0 0 0 0 0 0 0 0 0 0 500] "
               "/Encoding << /Type /Encoding /Differences [65 /alefarabic /beharabic 70 "
               "/fathaarabic 77 /meemarabic] >> >>")


def arabic_page_pdf(codes: str, *, size: float = 14) -> PDF:
    """One line of Arabic drawn glyph by glyph from right to left, as a PDF
    producer lays it out; `codes` is in logical order (A, B, F, M above)."""
    pdf = PDF()
    font = pdf.add(ARABIC_FONT)
    ops = ["BT", f"/F1 {size} Tf"]
    x = 500.0
    for ch in codes:
        advance = 0 if ch == "F" else size * 0.5
        x -= advance
        ops.append(f"1 0 0 1 {x:.2f} 700 Tm ({ch}) Tj")
    ops.append("ET")
    content = pdf.stream("\n".join(ops))
    pdf.page(f"/MediaBox [0 0 612 792] /Resources << /Font << /F1 {font} 0 R >> >> "
             f"/Contents {content} 0 R")
    return pdf


def document(pdf: PDF, tmp_path: Path, name: str = "x.pdf") -> murvo.Document:
    return murvo.Document(pdf.write(tmp_path / name))


# ---- the classes themselves ---------------------------------------------------------

CLASS_DOCS = {
    "Line": "One line of extracted text, with its geometry and styling.",
    "TextBlock": "A run of text: a paragraph, a heading, one card's contents.",
    "ImageBlock": "A picture drawn on the page.",
    "TableBlock": "A table reconstructed from the lines ruled around it.",
    "Cell": "One cell of a reconstructed table.",
    "Word": "One word of a line, with its box on the page.",
}

MEMBER_DOCS = {
    "Line": {
        "text": "The text, in logical order and normalised \u2014 base letters, not\npresentation forms.",
        "baseline": "The y coordinate of the line's baseline, in PDF points from the bottom\nof the page.",
        "direction": '`"rtl"` or `"ltr"`: the base direction this line was reordered with.',
        "font": "The font resource name most of the line was set in.",
        "size": "Effective type size in points \u2014 composed from the text matrix, not the\n"
                "`Tf` operand, which is often a meaningless 1.",
        "color": 'The line\'s colour as a CSS hex string, e.g. `"#04684b"`.',
        "confidence": "Fraction of this line's glyphs that resolved to characters, 0.0 to 1.0.",
        "bbox": "`(x0, y0, x1, y1)` in PDF points.",
        "words": "The line's words in text order, each with its box on the page.",
    },
    "TextBlock": {
        "kind": 'Always `"text"`. Lets a caller sort a mixed list of blocks without\n'
                "reaching for `isinstance`.",
        "reading_index": "Position in the page's reading order, counting from 0.",
        "bbox": "`(x0, y0, x1, y1)` in PDF points.",
        "text": "The block's text, lines joined with newlines.",
        "confidence": "Fraction of the block's glyphs that resolved, 0.0 to 1.0.",
        "lines": "The block's lines, in reading order.",
    },
    "ImageBlock": {
        "kind": 'Always `"image"`.',
        "reading_index": "Position in the page's reading order.",
        "bbox": "`(x0, y0, x1, y1)` in PDF points, or `None` when we never saw the image\n"
                "drawn \u2014 the page lists it among its resources but neither its\n"
                "content nor a form it draws paints it. Not proof it is absent from the page.",
        "is_background": "True when the image covers most of the page: a background, not a figure.",
        "width": "Pixel width, or `None` if the image could not be decoded.",
        "height": "Pixel height.",
        "format": '`"jpg"`, `"jp2"` or `"png"`, or `None` if undecoded.',
        "file_name": 'A conventional file name such as `"Im0.jpg"`.',
        "unsupported_reason": "Why the image could not be decoded, or `None` when it was.\n\n"
                              "Always one or the other: an undecodable image is reported with its\n"
                              "reason rather than dropped.",
        "dropped_transparency": "True when the image declared an `/SMask` we did not composite.\n\n"
                                "Stronger than it sounds: a logo is routinely stored as a *blank* image\n"
                                "whose whole shape lives in the mask, so the extraction can be\n"
                                "byte-correct and visually empty.",
        "data": "The encoded image file's bytes, ready to write to disk.",
        "text": "Always empty: a picture contributes no text.\n\nPresent so that every block kind "
                "answers `text`, and a caller walking\n`page.blocks` never has to special-case one.",
        "save": "Write the image to a file.\n\nRaises `ValueError` for an image that could not be "
                "decoded \u2014 the bytes\nsimply do not exist, and writing an empty file would hide that.",
    },
    "TableBlock": {
        "kind": 'Always `"table"`.',
        "reading_index": "Position in the page's reading order.",
        "bbox": "`(x0, y0, x1, y1)` in PDF points.",
        "confidence": "How much of the grid was actually drawn, 0.0 to 1.0.\n\n"
                      "Reconstruction is best-effort; this says how much to trust it.",
        "row_count": "Number of rows.",
        "column_count": "Number of columns.",
        "rows": "The cells, by row and then by column in reading order.",
        "text": "The table flattened: cells joined by tabs, rows by newlines.\n\nEvery block kind "
                "exposes `text`, so a caller can walk `page.blocks` and\njoin them without asking "
                "what each one is \u2014 which is exactly what\n`page.text` does.",
        "to_rows": "The table as a list of rows of strings \u2014 the shape `csv.writer` wants."
                   "\n\nAlways rectangular: a merged cell's text stands at its top-left position\n"
                   "(the first in reading order) and the positions it covers hold \"\".",
        "continues": "True when this table carries on the last table of the previous page.\n\n"
                     "Same columns, at the top of this page, the other at the bottom of its own;\n"
                     "`Document.tables()` joins the parts.",
    },
    "Cell": {
        "text": "The cell's text, its lines joined with spaces.",
        "row": "Row index, counting from the top.",
        "column": "Column index **in reading order** \u2014 0 is the rightmost cell on an\n"
                  "Arabic page, the leftmost on a Latin one.",
        "bbox": "`(x0, y0, x1, y1)` in PDF points from the bottom-left of the page.",
        "row_span": "Rows the cell covers, its own included: above 1 for a cell merged\n"
                    "down over the rows below it.",
        "col_span": "Columns the cell covers, its own included: above 1 for a cell merged\n"
                    "across the columns after it in reading order.",
    },
    "Word": {
        "text": "The word exactly as it stands in its line's text.",
        "bbox": "`(x0, y0, x1, y1)` in PDF points from the bottom-left of the page.",
        "line": "Index of the word's line in `Page.lines`.",
        "block": "Index in `Page.blocks` of the text block holding the word's line, or\n"
                 "`None` when the line is in no text block (a table took it).",
    },
}


def test_module_attributes_in_order():
    import types

    # Dunders other than __doc__ come from the import system, and importing
    # murvo.cli adds the submodule as an attribute: neither belongs to the list.
    names = [n for n, v in vars(murvo).items()
             if (not n.startswith("__") or n == "__doc__") and not isinstance(v, types.ModuleType)]
    assert names == ["__doc__", "MurvoError", "PasswordError", "Document", "Page", "Line",
                     "TextBlock", "ImageBlock", "TableBlock", "Cell", "Word", "extract_text"]


@pytest.mark.parametrize("name", list(CLASS_DOCS))
def test_class_docs_module_and_no_instantiation(name):
    cls = getattr(murvo, name)
    assert cls.__module__ == "murvo"
    assert cls.__doc__ == CLASS_DOCS[name]
    with pytest.raises(TypeError) as e:
        cls()
    assert str(e.value) == f"cannot create 'murvo.{name}' instances"
    for member, doc in MEMBER_DOCS[name].items():
        assert getattr(cls, member).__doc__ == doc, f"{name}.{member}"
    # No str() of their own for image and table blocks: it falls back to the repr.
    has_str = "__str__" in vars(cls)
    assert has_str == (name in ("Line", "TextBlock", "Cell", "Word"))


def test_method_signatures():
    import inspect

    assert str(inspect.signature(murvo.ImageBlock.save)) == "(self, /, path)"
    assert str(inspect.signature(murvo.TableBlock.to_rows)) == "(self, /)"
    assert str(inspect.signature(murvo.TableBlock.to_csv)) == "(self, /)"


def test_stub_covers_every_class_and_member():
    tree = ast.parse(STUB.read_text(encoding="utf-8"))
    stub: dict[str, set[str]] = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            stub[node.name] = {n.name for n in node.body if isinstance(n, ast.FunctionDef)}
    for name in ["MurvoError", "PasswordError", "Document", "Page", *CLASS_DOCS]:
        assert name in stub, name
    for name in ["Document", "Page", *CLASS_DOCS]:
        public = {m for m in vars(getattr(murvo, name)) if not m.startswith("_")}
        assert public <= stub[name], (name, public - stub[name])
        assert stub[name] - {"__new__", "__len__", "__iter__"} <= public, name


# ---- lines and text blocks -------------------------------------------------------

def test_line_and_text_block_properties(tmp_path):
    doc = document(text_page_pdf(["Hello world", "second line"]), tmp_path)
    page = doc.pages[0]
    lines = page.lines
    assert [l.text for l in lines] == ["Hello world", "second line"]
    first = lines[0]
    assert (first.direction, first.font, first.size, first.color, first.confidence) == (
        "ltr", "F1", 12.0, "#000000", 1.0)
    assert first.baseline == pytest.approx(750)
    assert str(first) == "Hello world"
    assert repr(first) == '<Line 12.0pt "Hello world">'

    (block,) = page.blocks
    assert isinstance(block, murvo.TextBlock)
    assert (block.kind, block.reading_index, block.confidence) == ("text", 0, 1.0)
    assert block.text == str(block) == "Hello world\nsecond line"
    assert repr(block) == '<TextBlock 0 "Hello world\\nsecond line"\u2026>'
    x0, y0, x1, y1 = block.bbox
    assert all(isinstance(v, float) for v in block.bbox)
    assert x0 < x1 and y0 < y1 and 60 < x0 < 80 and y1 > 750

    # A block holds its own Line objects, equal to the page's but not the same;
    # each call gives a new list holding the same objects.
    assert [l.text for l in block.lines] == [l.text for l in lines]
    assert block.lines[0] is not lines[0]
    assert block.lines is not block.lines and block.lines[0] is block.lines[0]
    assert page.lines[1] is page.lines[1]


@pytest.mark.parametrize("text, shown", [
    ("a" * 30, '"' + "a" * 30 + '">'),
    ("b" * 31, '"' + "b" * 30 + '"\u2026>'),
    ('say "hi" \\ now', '"say \\"hi\\" \\\\ now">'),
])
def test_line_repr_quoting_and_ellipsis(tmp_path, text, shown):
    doc = document(text_page_pdf([text], size=10), tmp_path)
    (line,) = doc.pages[0].lines
    assert line.text == text
    assert repr(line) == "<Line 10.0pt " + shown
    (block,) = doc.pages[0].blocks
    assert repr(block) == f"<TextBlock 0 {shown[:shown.rindex(chr(34)) + 1]}\u2026>"


def test_short_vowel_is_escaped_in_repr_only(tmp_path):
    doc = document(arabic_page_pdf("BFAM"), tmp_path)  # beh fatha alef meem
    (line,) = doc.pages[0].lines
    assert line.direction == "rtl"
    assert "\u064e" in line.text
    assert "\\u{64e}" in repr(line)
    assert "\u064e" not in repr(line)
    assert "\u0628" in repr(line)


def test_text_block_repr_always_has_ellipsis(tmp_path):
    doc = document(text_page_pdf(["abc"]), tmp_path)
    assert repr(doc.pages[0].blocks[0]) == '<TextBlock 0 "abc"\u2026>'


def test_line_repr_on_corpus_vowels(corpus):
    """Vocalised Arabic: every short vowel of a line shows as \\u{...} in its repr."""
    doc = murvo.Document(corpus / "generated" / "libreoffice" / "diacritics.pdf")
    lines = [l for p in doc for l in p.lines if any("\u064b" <= c <= "\u0652" for c in l.text[:30])]
    if not lines:
        pytest.xfail("no vocalised lines extracted yet")
    for line in lines:
        r = repr(line)
        assert r.startswith(f"<Line {line.size:.1f}pt \"")
        assert not any("\u064b" <= c <= "\u0652" for c in r)
        assert "\\u{64" in r or "\\u{65" in r


# ---- images ---------------------------------------------------------------------

def test_decoded_images_and_save(tmp_path):
    doc = document(image_pdf(jpeg=True), tmp_path)
    page = doc.pages[0]
    images = page.images
    assert [i.file_name for i in images] == ["Im0.png", "Im1.jpg"]
    png, jpg = images
    assert png is page.images[0] and page.images is not page.images
    assert all(any(b is i for b in page.blocks) for i in images)
    assert (png.kind, png.format, png.width, png.height) == ("image", "png", 2, 2)
    assert (png.unsupported_reason, png.dropped_transparency, png.text) == (None, False, "")
    assert png.data.startswith(b"\x89PNG\r\n\x1a\n")
    assert png.bbox == pytest.approx((72, 600, 172, 650))
    assert repr(png) == f"<ImageBlock {png.reading_index} Im0.png 2x2>"
    assert (jpg.format, jpg.width, jpg.height, jpg.data) == ("jpg", 4, 3, jpeg_bytes())

    target = tmp_path / "out.png"
    target.write_bytes(b"old content that is longer than nothing" * 100)
    assert png.save(target) is None
    assert target.read_bytes() == png.data  # truncated, not appended
    png.save(str(tmp_path / "again.png"))
    png.save(path=os.fsencode(tmp_path / "bytes.png"))
    assert (tmp_path / "again.png").read_bytes() == (tmp_path / "bytes.png").read_bytes() == png.data

    from PIL import Image

    with Image.open(target) as im:
        assert im.size == (2, 2) and im.convert("RGB").getpixel((0, 0)) == (255, 0, 0)


def test_undecoded_image(tmp_path):
    doc = document(image_pdf(undecoded=True), tmp_path)
    (bad,) = [i for i in doc.pages[0].images if i.unsupported_reason is not None]
    assert bad.unsupported_reason
    assert (bad.width, bad.height, bad.format, bad.file_name, bad.data) == (None,) * 5
    assert bad.dropped_transparency is False
    assert repr(bad) == f"<ImageBlock {bad.reading_index} undecoded: {bad.unsupported_reason}>"
    target = tmp_path / "never.png"
    with pytest.raises(ValueError) as e:
        bad.save(target)
    assert str(e.value) == bad.unsupported_reason
    assert not target.exists()


def test_image_never_drawn_has_no_bbox(tmp_path):
    pdf = PDF()
    image = raw_image(pdf)
    content = pdf.stream("")  # the image is in the resources, but nothing draws it
    pdf.page(f"/MediaBox [0 0 612 792] /Resources << /XObject << /Im0 {image} 0 R >> >> "
             f"/Contents {content} 0 R")
    doc = document(pdf, tmp_path)
    (image,) = doc.pages[0].images
    assert image.bbox is None and image.file_name == "Im0.png"
    assert '"reading_index": 0,\n          "type": "image",' in doc.to_json()


def test_save_errors(tmp_path):
    (image,) = document(image_pdf(), tmp_path).pages[0].images
    missing_dir = tmp_path / "no" / "such" / "dir" / "x.png"
    with pytest.raises(OSError) as e:
        image.save(missing_dir)
    assert type(e.value) is OSError  # not FileNotFoundError
    assert str(e.value) == os.strerror(2)
    with pytest.raises(OSError) as e:
        image.save(tmp_path)  # a directory
    assert type(e.value) is OSError and str(e.value) == os.strerror(21)

    for bad, exc in [(42, TypeError), (None, TypeError), ("a\0b", ValueError)]:
        with pytest.raises(exc) as e:
            image.save(bad)
        assert e.value.__notes__ == ["while processing 'path'"]
    with pytest.raises(TypeError) as e:
        image.save()
    assert str(e.value) == "ImageBlock.save() missing 1 required positional argument: 'path'"
    with pytest.raises(TypeError) as e:
        image.save("a", "b")
    assert str(e.value) == "ImageBlock.save() takes 1 positional arguments but 2 were given"
    with pytest.raises(TypeError) as e:
        image.save("a", path="b")
    assert str(e.value) == "ImageBlock.save() got multiple values for argument 'path'"


# ---- tables ---------------------------------------------------------------------

# Cell texts at least five type sizes wide, so the page layout cuts the columns apart.
TABLE = [["Fruit name", "Boxes sold", "Unit price"],
         ["Green apple", "three boxes", "1.50 a box"],
         ["Winter pear", "twelve boxes", "0.75 a box"]]


def test_ruled_table(tmp_path):
    cells = TABLE
    doc = document(ruled_table_pdf(cells), tmp_path)
    page = doc.pages[0]
    (table,) = page.tables
    assert table is page.tables[0] and any(b is table for b in page.blocks)
    assert (table.kind, table.row_count, table.column_count) == ("table", 3, 3)
    assert table.to_rows() == cells
    assert table.text == "\n".join("\t".join(row) for row in cells)
    assert 0.0 <= table.confidence <= 1.0
    assert repr(table) == (f"<TableBlock {table.reading_index} 3x3 "
                           f"confidence={table.confidence:.2f}>")
    rows = table.rows
    assert rows is not table.rows and rows[0] is not table.rows[0]
    assert rows[1][2] is table.rows[1][2]
    cell = rows[1][2]
    assert (cell.row, cell.column, cell.text, str(cell)) == (1, 2, "1.50 a box", "1.50 a box")
    assert repr(cell) == '<Cell r1 c2 "1.50 a box">'
    assert cell.bbox == pytest.approx((312, 652, 432, 676))
    assert table.text in page.text


def test_table_to_rows_errors(tmp_path):
    doc = document(ruled_table_pdf(TABLE), tmp_path)
    (table,) = doc.pages[0].tables
    with pytest.raises(TypeError) as e:
        table.to_rows(1)
    assert str(e.value) == "TableBlock.to_rows() takes 0 positional arguments but 1 was given"
    with pytest.raises(TypeError) as e:
        table.to_rows(x=1)
    assert str(e.value) == "TableBlock.to_rows() got an unexpected keyword argument 'x'"


def test_right_to_left_table_on_corpus(corpus):
    """The ruled Arabic table: cells by row, rightmost cell first, and the
    table's text, rows and counts all telling the same story."""
    doc = murvo.Document(corpus / "generated" / "libreoffice" / "table_ruled.pdf")
    tables = [t for p in doc for t in p.tables]
    if not tables:
        pytest.xfail("no tables reconstructed yet")
    for t in tables:
        rows = t.rows
        assert t.row_count == len(rows)
        assert t.column_count == (len(rows[0]) if rows else 0)
        assert t.to_rows() == [[c.text for c in row] for row in rows]
        assert t.text == "\n".join("\t".join(c.text for c in row) for row in rows)
        for r, row in enumerate(rows):
            assert [c.column for c in row] == list(range(len(row)))
            assert all(c.row == r for c in row)
            # Reading order on a right-to-left table: each cell left of the one before.
            assert all(a.bbox[0] > b.bbox[0] for a, b in zip(row, row[1:]))


@pytest.mark.parametrize("space_width, gap, text", [
    (160, 120, "alpha beta gamma"),  # gaps shrunk to 0.12 em: a narrow space's word gaps
    (160, 60, "alphabetagamma"),     # 0.06 em: letters set apart, not words
    (278, 120, "alphabetagamma"),    # the same gaps with a wider space are no word gaps
    (278, 200, "alpha beta gamma"),
])
def test_word_gaps_follow_the_fonts_space_width(tmp_path, space_width, gap, text):
    path = spaced_words_pdf(space_width, gap).write(tmp_path / "spaced.pdf")
    assert [line.text for line in murvo.Document(path).page(1).lines] == [text]
