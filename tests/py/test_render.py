"""Document.to_json, to_html and heading_sizes through the binding, and the
HTML page as a real browser parses and paints it."""

from __future__ import annotations

import json
import re
import shutil
import subprocess
from html.parser import HTMLParser
from pathlib import Path

import pytest

import murvo
from pdfgen import PDF
from test_objects import LATIN_FONT, TABLE, document, image_pdf, ruled_table_pdf, text_page_pdf

STYLESHEET = """
:root { color-scheme: light dark; }
body {
  margin: 0 auto; padding: 2rem 1rem; max-width: 46rem;
  font-family: 'Noto Naskh Arabic', 'Amiri', 'Segoe UI', system-ui, sans-serif;
  font-size: 1.05rem; line-height: 1.9;
}
.page { position: relative; padding-top: 2.5rem; }
.page + .page { border-top: 1px solid rgba(128,128,128,.35); margin-top: 3rem; }
.page-number {
  position: absolute; top: .75rem; inset-inline-end: 0;
  font-size: .75rem; opacity: .5; font-family: system-ui, sans-serif;
}
h1, h2, h3, h4, h5, h6 { line-height: 1.4; margin: 1.6em 0 .6em; }
p { margin: 0 0 1em; }
table { border-collapse: collapse; margin: 1.5em 0; width: 100%; font-size: .95rem; }
th, td { border: 1px solid rgba(128,128,128,.45); padding: .4em .6em; text-align: start; }
th { font-weight: 600; background: rgba(128,128,128,.12); }
img { max-width: 100%; height: auto; margin: 1em 0; }
img.background { opacity: .55; }
.needs-ocr, .undecoded {
  font-family: system-ui, sans-serif; font-size: .85rem;
  opacity: .7; font-style: italic;
}
"""

TO_JSON_DOC = ("Serialize the extracted document as pretty-printed JSON.\n\nThis is a presentation "
               "layer over the existing extraction model and\ndoes not rerun extraction or modify "
               "the extracted document.")
TO_HTML_DOC = ("Render the document as a complete, standalone HTML page.\n\nReading order, headings "
               "inferred from type size, colour, tables with\ntheir direction stated, and images "
               "inlined as `data:` URIs.\n\n`include_images=False` leaves the pictures out, which "
               "for a\npicture-heavy document is the difference between a few kilobytes and a\n"
               "few megabytes.")
HEADING_SIZES_DOC = ("The type size the document's body text is set in, and the heading levels\n"
                     "inferred from it.\n\nReturned as `(body_size, [(size, level), ...])`, largest "
                     "first. A PDF\nnever says \"this is a heading\" \u2014 it says some text is "
                     "larger \u2014 so this\nis a guess, and one worth being able to inspect. A "
                     "document that signals\nheadings by weight or colour rather than size comes "
                     "back with an empty\nlist: flat, not wrong.")


def test_method_docstrings_and_signatures():
    import inspect

    assert murvo.Document.to_json.__doc__ == TO_JSON_DOC
    assert murvo.Document.to_html.__doc__ == TO_HTML_DOC
    assert murvo.Document.heading_sizes.__doc__ == HEADING_SIZES_DOC
    assert str(inspect.signature(murvo.Document.to_html)) == (
        "(self, /, *, include_images=True, include_color=True, title=None)")
    assert str(inspect.signature(murvo.Document.to_markdown)) == "(self, /, *, include_images=False)"
    assert str(inspect.signature(murvo.Document.to_json)) == "(self, /, *, words=False)"


# ---- JSON -------------------------------------------------------------------------

def check_json(doc: murvo.Document) -> dict:
    """The JSON text against the document's objects; returns the parsed value."""
    text = doc.to_json()
    value = json.loads(text)
    # Python's own pretty printer has the same layout: two-space indents, ": "
    # after keys, "," at line ends, [] and {} when empty, shortest floats.
    assert json.dumps(value, indent=2, ensure_ascii=False) == text
    assert list(value) == ["page_count", "pages"]
    assert value["page_count"] == len(doc) == len(value["pages"])
    for page, pj in zip(doc, value["pages"]):
        assert list(pj) == ["number", "width", "height", "rotation", "verdict", "confidence",
                            "reasons", "tagged", "blocks"]
        assert (pj["number"], pj["width"], pj["height"], pj["rotation"], pj["verdict"],
                pj["confidence"], pj["reasons"], pj["tagged"]) == (
            page.number, page.width, page.height, page.rotation, page.verdict,
            page.confidence, page.reasons, page.tagged)
        assert [b["type"] for b in pj["blocks"]] == [b.kind for b in page.blocks]
        for block, bj in zip(page.blocks, pj["blocks"]):
            keys = list(bj)
            head = ["reading_index", "type"] if block.bbox is None else ["reading_index", "bbox", "type"]
            assert keys[: len(head)] == head
            assert bj["reading_index"] == block.reading_index
            if block.bbox is not None:
                assert tuple(bj["bbox"]) == block.bbox
            if block.kind == "text":
                assert keys[3:] == ["text", "confidence", "lines"]
                assert (bj["text"], bj["confidence"]) == (block.text, block.confidence)
                for line, lj in zip(block.lines, bj["lines"], strict=True):
                    assert list(lj) == ["text", "bbox", "baseline", "font", "size", "color",
                                        "direction", "confidence"]
                    assert (lj["text"], lj["baseline"], lj["font"], lj["size"], lj["color"],
                            lj["direction"], lj["confidence"]) == (
                        line.text, line.baseline, line.font, line.size, line.color,
                        line.direction, line.confidence)
            elif block.kind == "table":
                assert keys[3:] == ["confidence", "row_count", "column_count", "rows"]
                assert (bj["row_count"], bj["column_count"]) == (block.row_count, block.column_count)
                assert [[c["text"] for c in row] for row in bj["rows"]] == block.to_rows()
                for row, rj in zip(block.rows, bj["rows"]):
                    for cell, cj in zip(row, rj):
                        assert list(cj) == ["text", "row", "column", "bbox"]
                        assert (cj["row"], cj["column"], tuple(cj["bbox"])) == (
                            cell.row, cell.column, cell.bbox)
            else:
                rest = keys[len(head):]
                if block.file_name is None:
                    assert rest == ["is_background", "unsupported_reason"]
                    assert bj["unsupported_reason"] == block.unsupported_reason
                else:
                    assert rest == ["is_background", "width", "height", "format", "file_name",
                                    "dropped_transparency"]
                    assert (bj["width"], bj["height"], bj["format"], bj["file_name"]) == (
                        block.width, block.height, block.format, block.file_name)
    return value


def test_json_page_fields(tmp_path):
    pdf = PDF()
    content = pdf.stream("")
    pdf.page(f"/MediaBox [0 0 595.276 841.89] /Rotate 90 /Contents {content} 0 R")
    pdf.page("/MediaBox [0 0 612 792]")
    doc = document(pdf, tmp_path)
    text = doc.to_json()
    value = check_json(doc)
    # The media box passes through single precision.
    assert '"width": 595.2760009765625,' in text
    assert '"width": 612.0,\n      "height": 792.0,\n      "rotation": 0,' in text
    assert value["pages"][0]["rotation"] == 90
    assert not text.endswith("\n")
    assert doc.to_json() == text  # nothing changes between calls


@pytest.mark.parametrize("make", [
    lambda: text_page_pdf(["Hello world", 'tab\tquote" back\\slash']),
    lambda: image_pdf(jpeg=True, undecoded=True),
    lambda: ruled_table_pdf(TABLE),
], ids=["text", "images", "table"])
def test_json_matches_objects(tmp_path, make):
    check_json(document(make(), tmp_path))


def test_json_blocks_present(tmp_path):
    value = check_json(document(image_pdf(undecoded=True), tmp_path))
    blocks = value["pages"][0]["blocks"]
    assert [b.get("file_name") for b in blocks] == ["Im0.png", None]
    assert "data" not in json.dumps(value)


def test_json_on_corpus(corpus):
    for pdf in sorted((corpus / "generated").glob("*/*.pdf")):
        if pdf.name == "long100.pdf":
            continue
        check_json(murvo.Document(pdf))


def test_json_arguments(tmp_path):
    doc = document(text_page_pdf(["x"]), tmp_path)
    with pytest.raises(TypeError) as e:
        doc.to_json(1)
    assert str(e.value) == "Document.to_json() takes 0 positional arguments but 1 was given"
    with pytest.raises(TypeError) as e:
        doc.to_json(indent=2)
    assert str(e.value) == "Document.to_json() got an unexpected keyword argument 'indent'"


# ---- HTML --------------------------------------------------------------------------

VOID = {"meta", "img", "br", "hr", "link", "input"}


class Structure(HTMLParser):
    """Checks that tags nest and close, and collects what a test looks for."""

    def __init__(self) -> None:
        super().__init__(convert_charrefs=True)
        self.stack: list[str] = []
        self.tags: list[tuple[str, dict]] = []
        self.texts: dict[str, list[str]] = {}
        self.errors: list[str] = []

    def handle_starttag(self, tag, attrs):
        self.tags.append((tag, dict(attrs)))
        if tag not in VOID:
            self.stack.append(tag)

    def handle_endtag(self, tag):
        if not self.stack or self.stack[-1] != tag:
            self.errors.append(f"</{tag}> closes {self.stack[-1:]}")
            return
        self.stack.pop()

    def handle_data(self, data):
        if self.stack:
            self.texts.setdefault(self.stack[-1], []).append(data)


def parse(html: str) -> Structure:
    s = Structure()
    s.feed(html)
    s.close()
    assert s.errors == [] and s.stack == []
    return s


def test_html_head_and_stylesheet(tmp_path):
    doc = document(text_page_pdf(["x"]), tmp_path)
    html = doc.to_html()
    assert len(STYLESHEET) == 1030
    assert html.startswith("<!DOCTYPE html>\n<html lang=\"")
    assert f"<title>Extracted document</title>\n<style>{STYLESHEET}</style>\n</head>\n<body>\n" in html
    assert html.endswith("</section>\n</body>\n</html>\n")
    assert html == doc.to_html(include_images=True, include_color=True, title=None)
    titled = doc.to_html(title="Q&A <draft> \"one\" 'two' \u062a\u0642\u0631\u064a\u0631")
    assert ("<title>Q&amp;A &lt;draft&gt; &quot;one&quot; &#39;two&#39; "
            "\u062a\u0642\u0631\u064a\u0631</title>") in titled
    s = parse(html)
    sections = [a for t, a in s.tags if t == "section"]
    assert [(a["class"], a["id"]) for a in sections] == [("page", f"page-{p.number}") for p in doc]
    assert [a["data-confidence"] for a in sections] == [f"{p.confidence:.2f}" for p in doc]


def test_html_needs_ocr_notice(tmp_path):
    pdf = PDF()
    pdf.page("/MediaBox [0 0 612 792]")  # nothing painted: needs OCR
    doc = document(pdf, tmp_path)
    (page,) = doc.pages
    assert page.needs_ocr
    note = f" ({page.reasons[0]})" if page.reasons else ""
    assert (f'<div class="page-number">1</div>\n<p class="needs-ocr">No text layer on this page '
            f"\u2014 it needs OCR.{note}</p>\n") in doc.to_html()


def test_html_images_in_and_out(tmp_path):
    import base64

    doc = document(image_pdf(jpeg=True, undecoded=True), tmp_path)
    png, jpg, bad = doc.pages[0].images
    html = doc.to_html()
    assert (f'<img alt="Im0.png" width="2" height="2" '
            f'src="data:image/png;base64,{base64.b64encode(png.data).decode()}">\n') in html
    assert f'src="data:image/jpeg;base64,{base64.b64encode(jpg.data).decode()}"' in html
    assert f'<p class="undecoded">[image: {bad.unsupported_reason}]</p>\n' in html
    without = doc.to_html(include_images=False)
    assert "<img" not in without and "base64" not in without
    assert '<p class="undecoded">[image: Im0.png]</p>\n' in without
    assert f'<p class="undecoded">[image: {bad.unsupported_reason}]</p>\n' in without


def test_html_table(tmp_path):
    doc = document(ruled_table_pdf(TABLE), tmp_path)
    (table,) = doc.pages[0].tables
    head, *body = TABLE
    expected = (f'<table dir="ltr" data-confidence="{table.confidence:.2f}">\n<thead>\n<tr>'
                + "".join(f"<th>{t}</th>" for t in head) + "</tr>\n</thead>\n<tbody>\n"
                + "".join("<tr>" + "".join(f"<td>{t}</td>" for t in row) + "</tr>\n" for row in body)
                + "</tbody>\n</table>\n")
    assert expected in doc.to_html()


def test_heading_sizes_and_heading_tags(tmp_path):
    pdf = PDF()
    font = pdf.add(LATIN_FONT)
    body = "body text set at ten points, long enough to outweigh the titles"
    ops = ["BT", "/F1 24 Tf 1 0 0 1 72 740 Tm (Big title) Tj",
           "/F1 11.5 Tf 1 0 0 1 72 700 Tm (Smaller title) Tj",
           "/F1 10 Tf"] + [f"1 0 0 1 72 {660 - 14 * i} Tm ({body}) Tj" for i in range(5)] + ["ET"]
    content = pdf.stream("\n".join(ops))
    pdf.page(f"/MediaBox [0 0 612 792] /Resources << /Font << /F1 {font} 0 R >> >> "
             f"/Contents {content} 0 R")
    doc = document(pdf, tmp_path)
    assert doc.heading_sizes() == (10.0, [(24.0, 1), (11.5, 2)])
    s = parse(doc.to_html())
    assert s.texts.get("h1") == ["Big title"]
    assert s.texts.get("h2") == ["Smaller title"]
    assert any(t == "p" and a.get("dir") == "ltr" for t, a in s.tags)


def test_heading_sizes_without_lines(tmp_path):
    pdf = PDF()
    pdf.page("/MediaBox [0 0 612 792]")
    doc = document(pdf, tmp_path)
    sizes = doc.heading_sizes()
    assert sizes == (0.0, []) and type(sizes) is tuple and type(sizes[0]) is float
    html = doc.to_html()
    assert not any(f"<h{i}" in html for i in range(1, 7))
    assert '<html lang="en" dir="ltr">' in html
    with pytest.raises(TypeError) as e:
        doc.heading_sizes(1)
    assert str(e.value) == "Document.heading_sizes() takes 0 positional arguments but 1 was given"


@pytest.mark.parametrize("kwargs, exc, note", [
    ({"include_images": 1}, TypeError, "include_images"),
    ({"include_images": None}, TypeError, "include_images"),
    ({"include_color": "yes"}, TypeError, "include_color"),
    ({"include_color": 0}, TypeError, "include_color"),
    ({"title": b"bytes"}, TypeError, "title"),
    ({"title": 5}, TypeError, "title"),
    ({"title": "\ud800"}, UnicodeEncodeError, "title"),
])
def test_html_argument_types(tmp_path, kwargs, exc, note):
    doc = document(text_page_pdf(["x"]), tmp_path)
    with pytest.raises(exc) as e:
        doc.to_html(**kwargs)
    assert type(e.value) is exc
    assert e.value.__notes__ == [f"while processing '{note}'"]


@pytest.mark.parametrize("args, kwargs, message", [
    ((True,), {}, "Document.to_html() takes 0 positional arguments but 1 was given"),
    ((True, False), {}, "Document.to_html() takes 0 positional arguments but 2 were given"),
    ((), {"colour": True}, "Document.to_html() got an unexpected keyword argument 'colour'"),
])
def test_html_call_errors(tmp_path, args, kwargs, message):
    doc = document(text_page_pdf(["x"]), tmp_path)
    with pytest.raises(TypeError) as e:
        doc.to_html(*args, **kwargs)
    assert str(e.value) == message


def test_html_on_corpus_documents(corpus):
    for pdf in sorted((corpus / "generated").glob("*/*.pdf")):
        if pdf.name == "long100.pdf":
            continue
        doc = murvo.Document(pdf)
        s = parse(doc.to_html())
        assert sum(1 for t, _ in s.tags if t == "section") == len(doc)
        assert sum(1 for t, _ in s.tags if t == "table") == sum(len(p.tables) for p in doc)
        html_tag = dict(s.tags)["html"]
        chars = sum(len(l.text) for p in doc for l in p.lines)
        rtl = sum(len(l.text) for p in doc for l in p.lines if l.direction == "rtl")
        assert html_tag == ({"lang": "ar", "dir": "rtl"} if 2 * rtl > chars
                            else {"lang": "en", "dir": "ltr"}), pdf


# ---- in a browser ------------------------------------------------------------------

def chromium() -> str:
    exe = shutil.which("chromium") or shutil.which("chromium-browser")
    if exe is None:
        pytest.skip("chromium is not installed (scripts/install-deps adds it)")
    return exe


def run_chromium(exe: str, tmp_path: Path, *args: str) -> subprocess.CompletedProcess:
    profile = tmp_path / f"profile-{len(list(tmp_path.glob('profile-*')))}"
    return subprocess.run(
        [exe, "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
         "--no-first-run", f"--user-data-dir={profile}", *args],
        capture_output=True, timeout=180, check=True)


def sections(html: str) -> str:
    return html[html.index("<section"):html.rindex("</body>")]


def test_html_in_browser(corpus, tmp_path):
    """Chromium parses and paints the page of real Arabic documents: a long
    one with headings, a ruled table, and (built here) one with pictures, their
    sections put into one page."""
    exe = chromium()
    generated = corpus / "generated" / "libreoffice"
    long_doc = murvo.Document(generated / "long100.pdf")
    table_doc = murvo.Document(generated / "table_ruled.pdf")
    pictures = murvo.Document(image_pdf(jpeg=True).write(tmp_path / "pictures.pdf"))
    html = long_doc.to_html(title="\u062a\u0642\u0631\u064a\u0631")
    body_end = html.rindex("</body>")
    page_file = tmp_path / "doc.html"
    page_file.write_text(html[:body_end] + sections(table_doc.to_html()) +
                         sections(pictures.to_html()) + html[body_end:], encoding="utf-8")
    docs = [long_doc, table_doc, pictures]

    dom = run_chromium(exe, tmp_path, "--dump-dom", page_file.as_uri()).stdout.decode("utf-8")
    s = parse(dom.replace("<!DOCTYPE html>", ""))
    tags = [t for t, _ in s.tags]
    assert tags.count("section") == sum(len(d) for d in docs)
    assert s.texts.get("title") == ["\u062a\u0642\u0631\u064a\u0631"]
    images = [a for t, a in s.tags if t == "img"]
    assert len(images) == sum(1 for p in pictures for i in p.images if i.file_name)
    assert all(a["src"].startswith("data:image/") for a in images)

    shot = tmp_path / "shot.png"
    run_chromium(exe, tmp_path, "--window-size=900,1200", f"--screenshot={shot}", page_file.as_uri())
    from PIL import Image, ImageStat

    with Image.open(shot) as im:
        stddev = ImageStat.Stat(im.convert("L")).stddev[0]
    assert stddev > 2.0, "the screenshot is blank"

    if not any(p.lines for p in long_doc):
        pytest.xfail("no lines extracted yet: direction, headings and tables cannot show")
    assert dict(s.tags)["html"] == {"lang": "ar", "dir": "rtl"}
    levels = {level for _, level in long_doc.heading_sizes()[1]}
    assert {t for t in tags if t in {"h1", "h2", "h3", "h4", "h5", "h6"}} == {f"h{n}" for n in levels}
    assert tags.count("table") == sum(len(p.tables) for d in docs for p in d)
    assert all(a.get("dir") == "rtl" for t, a in s.tags if t == "table")
    assert any(p.tables for p in table_doc) and any(p.images for p in pictures)


# Alef, beh and meem by glyph name, the digits and the space: enough to draw
# an Arabic line with a number in it.
NUMBER_FONT = ("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 77 "
               "/Widths [250" + " 0" * 15 + " 500" * 10 + " 0" * 7 + " 500 500" + " 0" * 10 + " 500] "
               "/Encoding << /Type /Encoding /Differences [32 /space 48 /zero /one /two /three /four "
               "/five /six /seven /eight /nine 65 /alefarabic /beharabic 77 /meemarabic] >> >>")


def rtl_number_pdf(before: str, groups: list[str], after: str, size: float = 14) -> PDF:
    """One right-to-left line: the letters of `before` from the right, then a
    number whose digit groups were laid out the way a browser shows them
    (the first group rightmost), then the letters of `after`."""
    pdf = PDF()
    font = pdf.add(NUMBER_FONT)
    ops = ["BT", f"/F1 {size} Tf"]
    x = 500.0

    def advance(ch: str) -> float:
        return size * (0.25 if ch == " " else 0.5)

    def draw(run: str) -> None:
        nonlocal x
        width = sum(advance(c) for c in run)
        left = x - width
        for ch in run:
            ops.append(f"1 0 0 1 {x - width:.2f} 700 Tm ({ch}) Tj")
            width -= advance(ch)
        x = left

    for ch in before + " ":
        draw(ch)
    for i, group in enumerate(groups):
        if i:
            draw(" ")
        draw(group)
    for ch in " " + after:
        draw(ch)
    ops.append("ET")
    content = pdf.stream("\n".join(ops))
    pdf.page(f"/MediaBox [0 0 612 792] /Resources << /Font << /F1 {font} 0 R >> >> "
             f"/Contents {content} 0 R")
    return pdf


def test_grouped_numbers_read_as_written_in_browser(tmp_path):
    """"3 001" in a right-to-left paragraph and table cell: Chromium paints
    the 3 left of the 001, as written; the same text without the isolation
    (the control) comes out reversed."""
    exe = chromium()
    doc = murvo.Document(rtl_number_pdf("ABMA", ["3", "001"], "MBAB").write(tmp_path / "n.pdf"))
    line = doc.pages[0].lines[0]
    assert line.direction == "rtl" and "3 001" in line.text, line.text
    html = doc.to_html()
    assert '<bdi dir="ltr">3 001</bdi>' in html
    # A table cell of this right-to-left document, and the control paragraph.
    probe = f"""<table dir="rtl"><tr><td id="cell">{html[html.index('<bdi'):html.index('</bdi>') + 6]}
</td></tr></table><p id="control">{line.text}</p>
<script>
function order(el) {{
  const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
  const at = {{}};
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {{
    for (const [key, ch] of [["three", "3"], ["zero", "0"]]) {{
      const i = n.data.indexOf(ch);
      if (i >= 0 && !(key in at)) {{
        const r = document.createRange();
        r.setStart(n, i); r.setEnd(n, i + 1);
        at[key] = r.getBoundingClientRect().left;
      }}
    }}
  }}
  return at.three < at.zero ? "as-written" : "reversed";
}}
document.body.setAttribute("data-order", [document.querySelector("section p"),
  document.getElementById("cell"), document.getElementById("control")].map(order).join(","));
</script>"""
    page_file = tmp_path / "numbers.html"
    page_file.write_text(html.replace("</body>", probe + "</body>"), encoding="utf-8")
    dom = run_chromium(exe, tmp_path, "--dump-dom", page_file.as_uri()).stdout.decode("utf-8")
    order = re.search(r'data-order="([^"]*)"', dom)
    assert order and order.group(1) == "as-written,as-written,reversed", dom[-2000:]


def test_merged_title_spans_the_table_in_browser(corpus, tmp_path):
    """A title merged across all the columns of a table is painted across
    the table on one line, not squeezed into one column a word per line."""
    exe = chromium()
    html = murvo.Document(corpus / "real" / "tabula_mednine.pdf").to_html()
    probe = ("<script>const t = document.querySelector('table');"
             "const title = t.querySelector('th'), cell = t.querySelector('tbody td');"
             "for (const [k, e] of [['table', t], ['title', title], ['cell', cell]]) {"
             "const r = e.getBoundingClientRect();"
             "document.body.setAttribute('data-' + k, r.width + ' ' + r.height); }</script>")
    page_file = tmp_path / "mednine.html"
    page_file.write_text(html.replace("</body>", probe + "</body>"), encoding="utf-8")
    dom = run_chromium(exe, tmp_path, "--window-size=1200,900", "--dump-dom",
                       page_file.as_uri()).stdout.decode("utf-8")
    body = next(a for t, a in parse(dom.replace("<!DOCTYPE html>", "")).tags if t == "body")
    size = {k: tuple(map(float, body["data-" + k].split())) for k in ("table", "title", "cell")}
    assert size["title"][0] >= 0.95 * size["table"][0]
    assert size["title"][1] <= 1.5 * size["cell"][1]


# ---- the interpreter lock -------------------------------------------------------------

@pytest.mark.parametrize("render", ["to_json", "to_html"])
def test_rendering_releases_the_interpreter_lock(tmp_path, render):
    """Another Python thread runs while the text is built. The other thread
    gives the lock back after every step, and the switch interval is long, so
    this thread is never made to hand the lock over between bytecodes: the
    other one can only step while the rendering call itself lets go."""
    import sys
    import threading
    import time

    # Enough pages that rendering takes a while, not a few microseconds.
    pdf = PDF()
    font = pdf.add(LATIN_FONT)
    content = pdf.stream("BT /F1 10 Tf\n" + "\n".join(
        f"1 0 0 1 72 {760 - 12 * i} Tm (line {i} of a page that is long enough) Tj"
        for i in range(60)) + "\nET")
    for _ in range(80):
        pdf.page(f"/MediaBox [0 0 612 792] /Resources << /Font << /F1 {font} 0 R >> >> "
                 f"/Contents {content} 0 R")
    doc = document(pdf, tmp_path)
    method = getattr(doc, render)
    counter = [0]
    go = threading.Event()
    stop = threading.Event()

    def step():
        go.wait()
        while not stop.is_set():
            counter[0] += 1
            time.sleep(0)  # hands the lock back

    old = sys.getswitchinterval()
    thread = threading.Thread(target=step)
    thread.start()
    try:
        sys.setswitchinterval(30.0)
        go.set()
        advanced = 0
        for _ in range(200):  # the other thread may be slow to wake
            before = counter[0]
            method()
            advanced = counter[0] - before
            if advanced:
                break
        assert advanced > 0
    finally:
        sys.setswitchinterval(old)
        stop.set()
        thread.join()


def test_html_needs_ocr_page_shows_the_notice_only(tmp_path):
    # Four codes resolve ("WXYZ"), six do not: the page needs OCR, and what
    # little text it has stays in Page.text and the JSON but not the HTML.
    pdf = PDF()
    font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Junk /Encoding << /Differences "
                   "[87 /W /X /Y /Z] >> >>")
    content = pdf.stream(b"BT /F1 12 Tf 100 700 Td (WXYZ\xc8\xc9\xca\xcb\xcc\xcd) Tj ET")
    pdf.page(f"/MediaBox [0 0 612 792] /Resources << /Font << /F1 {font} 0 R >> >> "
             f"/Contents {content} 0 R")
    doc = document(pdf, tmp_path)
    (page,) = doc.pages
    assert page.needs_ocr
    assert "WXYZ" in page.text
    assert "WXYZ" in doc.to_json()
    html = doc.to_html()
    assert "WXYZ" not in html
    assert (f'<div class="page-number">1</div>\n<p class="needs-ocr">No text layer on this page '
            f"\u2014 it needs OCR. ({page.reasons[0]})</p>\n</section>\n") in html
