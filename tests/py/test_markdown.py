"""Document.to_markdown() parsed back with a Markdown parser, the
--markdown command, and tables as CSV (TableBlock.to_csv() and --tables)."""

from __future__ import annotations

import csv
import io
import math
import re
from pathlib import Path

import pytest

import murvo
from pdfgen import PDF
from test_cli import err, out, run, with_newline
from test_objects import LATIN_FONT, TABLE, image_pdf, raw_image, ruled_table_pdf, text_page_pdf

markdown_it = pytest.importorskip("markdown_it", reason="scripts/install-deps installs markdown-it-py")

BIDI_CONTROLS = re.compile("[\u200e\u200f\u202a-\u202e\u2066-\u2069\u061c]")


def size_key(size: float) -> int:
    return max(0, math.floor(2 * size + 0.5))


def joined(lines: list[str]) -> str:
    """A paragraph's lines as one line: a Latin word broken by a hyphen at
    a line end is joined again."""
    out = ""
    for i, line in enumerate(lines):
        nxt = lines[i + 1] if i + 1 < len(lines) else None
        if nxt and re.search(r"[A-Za-z\u00c0-\u024f]-$", line) and re.match(r"[a-z\u00df-\u00ff]", nxt):
            out += line[:-1]
        else:
            out += line + (" " if nxt is not None else "")
    return out.strip(" \t")


def expected_structure(doc: murvo.Document) -> list[tuple]:
    """What the Markdown must parse back to, from the blocks."""
    levels = {size_key(size): level for size, level in doc.heading_sizes()[1]}
    want: list[tuple] = []
    for page in doc:
        if page.needs_ocr:
            want.append(("comment", f"<!-- page {page.number}: needs OCR"))
            continue
        want.append(("comment", f"<!-- page {page.number} -->"))
        for block in page.blocks:
            if block.kind == "text":
                text = joined([l.text for l in block.lines])
                if not text:
                    continue
                level = levels.get(size_key(block.lines[0].size))
                want.append(("heading", level, text) if level else ("paragraph", text))
            elif block.kind == "table":
                rows = block.to_rows()
                width = max((len(r) for r in rows), default=0)
                if width:
                    want.append(("table", [[c.strip(" \t") for c in r] + [""] * (width - len(r))
                                           for r in rows]))
    return want


def inline_text(token) -> str:
    parts = []
    for child in token.children or []:
        if child.type in ("text", "code_inline"):
            parts.append(child.content)
        elif child.type == "softbreak":
            parts.append("\n")
        elif child.type == "html_inline":
            parts.append("\n" if child.content == "<br>" else child.content)
    return "".join(parts)


def parsed_structure(markdown: str) -> list[tuple]:
    tokens = markdown_it.MarkdownIt("commonmark").enable("table").parse(markdown)
    got: list[tuple] = []
    i = 0
    while i < len(tokens):
        t = tokens[i]
        if t.type == "html_block":
            got.append(("comment", t.content.strip() if "needs OCR" not in t.content
                        else t.content.split(" (")[0].split(" -->")[0]))
        elif t.type == "heading_open":
            got.append(("heading", int(t.tag[1]), inline_text(tokens[i + 1])))
            i += 2
        elif t.type == "paragraph_open":
            got.append(("paragraph", inline_text(tokens[i + 1])))
            i += 2
        elif t.type == "table_open":
            rows, row = [], None
            while tokens[i].type != "table_close":
                if tokens[i].type == "tr_open":
                    row = []
                elif tokens[i].type == "inline":
                    row.append(inline_text(tokens[i]))
                elif tokens[i].type == "tr_close":
                    rows.append(row)
                i += 1
            got.append(("table", rows))
        elif t.type not in ("paragraph_close", "heading_close"):
            raise AssertionError(f"unexpected Markdown structure: {t.type}")
        i += 1
    return got


def illustrated_pdf(pages: int) -> PDF:
    """Pages with a line of text above a picture (Im0, 2x2 RGB)."""
    pdf = PDF()
    font = pdf.add(LATIN_FONT)
    for n in range(1, pages + 1):
        image = raw_image(pdf)
        content = pdf.stream(f"BT /F1 12 Tf 1 0 0 1 72 700 Tm (Figure {n} below) Tj ET\n"
                             "q 100 0 0 50 72 600 cm /Im0 Do Q")
        pdf.page(f"/MediaBox [0 0 612 792] /Resources << /Font << /F1 {font} 0 R >> "
                 f"/XObject << /Im0 {image} 0 R >> >> /Contents {content} 0 R")
    return pdf


def check(doc: murvo.Document) -> str:
    text = doc.to_markdown()
    assert not BIDI_CONTROLS.search(text)
    assert parsed_structure(text) == expected_structure(doc)
    return text


def test_markdown_of_the_generated_corpus_parses_back_to_its_blocks(corpus):
    docs = sorted((corpus / "generated").glob("*/*.pdf"))
    assert docs
    kinds = set()
    for pdf in docs:
        doc = murvo.Document(pdf)
        text = check(doc)
        kinds |= {k[0] for k in parsed_structure(text)}
        assert text.startswith("<!-- page 1 -->\n\n") and text.endswith("\n")
    # The corpus has headings, prose and ruled tables: all three came through.
    assert {"heading", "paragraph", "table"} <= kinds


def test_markdown_markup_characters_hyphens_and_ocr_pages(tmp_path):
    pdf = text_page_pdf(["# 1. *starred* _under_ [link](x) <b> \\ `code` | AT&T &amp;",
                         "a hyphen-", "ated word and a Capital-", "Word"])
    pdf.page("/MediaBox [0 0 612 792]")  # needs OCR
    doc = murvo.Document(pdf.write(tmp_path / "marks.pdf"))
    text = check(doc)
    assert "hyphenated word" in text and "Capital- Word" in text
    assert text.endswith("<!-- page 2: needs OCR (" + "; ".join(doc.pages[1].reasons) + ") -->\n")


def test_markdown_tables_and_images(tmp_path):
    table = murvo.Document(ruled_table_pdf([["a|b", "x"], *TABLE[1:]]).write(tmp_path / "t.pdf"))
    assert "| a\\|b |" in check(table)
    pics = murvo.Document(illustrated_pdf(2).write(tmp_path / "pics.pdf"))
    assert "![" not in check(pics)
    assert pics.to_markdown(include_images=True) == (
        "<!-- page 1 -->\n\nFigure 1 below\n\n![](p1-Im0.png)\n\n"
        "<!-- page 2 -->\n\nFigure 2 below\n\n![](p2-Im0.png)\n")
    # A scanned page is its comment alone, pictures and all.
    scans = murvo.Document(image_pdf(undecoded=True).write(tmp_path / "scan.pdf"))
    assert scans.to_markdown(include_images=True).startswith("<!-- page 1: needs OCR (")
    with pytest.raises(TypeError, match="include_images must be a bool"):
        pics.to_markdown(include_images=1)
    with pytest.raises(TypeError):
        pics.to_markdown(True)


def test_markdown_command(tmp_path):
    pdf = illustrated_pdf(2).write(tmp_path / "pics.pdf")
    doc = murvo.Document(pdf)
    p = run("--markdown", pdf)
    assert (p.returncode, out(p)) == (0, with_newline(doc.to_markdown()))
    # With --images the links point at the saved files, seen from the Markdown file.
    target = tmp_path / "md" / "doc.md"
    target.parent.mkdir()
    p = run("--markdown", "--images", tmp_path / "img", "-o", target, pdf)
    assert p.returncode == 0, err(p)
    links = re.findall(r"!\[\]\(([^)]+)\)", target.read_text(encoding="utf-8"))
    assert links == ["../img/p1-Im0.png", "../img/p2-Im0.png"]
    assert all((target.parent / link).is_file() for link in links)


# ---- CSV -------------------------------------------------------------------------------

def rows_of(csv_text: str) -> list[list[str]]:
    assert csv_text.startswith("\ufeff")
    return list(csv.reader(io.StringIO(csv_text[1:], newline="")))


def test_csv_round_trips_on_the_generated_tables(corpus):
    tables = [t for pdf in sorted((corpus / "generated").glob("*/table_ruled.pdf"))
              for page in murvo.Document(pdf) for t in page.tables]
    assert tables
    for t in tables:
        text = t.to_csv()
        assert rows_of(text) == t.to_rows()
        assert text.count("\r\n") == len(t.to_rows())  # RFC 4180 line ends


def test_csv_quoting_and_the_tables_command(tmp_path):
    cells = [["Name, first", 'Say "hi"'], ["plain", "x"]]
    pdf = ruled_table_pdf(cells).write(tmp_path / "quotes.pdf")
    table = murvo.Document(pdf).pages[0].tables[0]
    assert table.to_csv() == '\ufeff"Name, first","Say ""hi"""\r\nplain,x\r\n'
    assert rows_of(table.to_csv()) == table.to_rows() == cells
    folder = tmp_path / "csv"
    p = run("--tables", folder, pdf)
    assert p.returncode == 0, err(p)
    saved = (folder / "p1-t1.csv").read_bytes()
    assert saved.startswith(b"\xef\xbb\xbf") and saved == table.to_csv().encode("utf-8")
    with pytest.raises(TypeError):
        table.to_csv(1)
