"""Reading order: tagged pages, the order option, headings above tables.

The fixtures are small tagged PDFs whose structure tree orders the page
differently from its geometry, so that each result shows which of the two
was followed.
"""

import json
import unicodedata

import pytest

import murvo
from conftest import CORPUS
from pdfgen import PDF

# Helvetica with every character 0.5 em wide, so that word gaps show.
HELVETICA = ("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
             "/FirstChar 32 /LastChar 126 /Widths [" + " ".join(["500"] * 95) + "] >>")


def _esc(text: str) -> str:
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def tagged_pdf(pages, tree, tmp_path, name="tagged.pdf"):
    """`pages`: per page, a list of (mcid or None, x, y, text) shown in
    Helvetica 10. `tree(page_refs)` gives the root's /K kids as a list of
    object bodies in reading order (written as indirect objects)."""
    pdf = PDF()
    font = pdf.add(HELVETICA)
    page_objs = []
    for items in pages:
        ops = []
        for mcid, x, y, text in items:
            show = f"BT /F1 10 Tf 1 0 0 1 {x} {y} Tm ({_esc(text)}) Tj ET"
            ops.append(f"/P <</MCID {mcid}>> BDC {show} EMC" if mcid is not None else show)
        content = pdf.stream("\n".join(ops))
        page_objs.append(pdf.page(f"/MediaBox [0 0 612 792] /Resources << /Font << /F1 {font} 0 R >> >> "
                                  f"/Contents {content} 0 R"))
    kids = [pdf.add(body) for body in tree(page_objs)]
    root = pdf.add("<< /Type /StructTreeRoot /K [" + " ".join(f"{k} 0 R" for k in kids) + "] >>")
    pdf.catalog_extra = f"/StructTreeRoot {root} 0 R /MarkInfo << /Marked true >>".encode()
    return pdf.write(tmp_path / name)


def texts(page):
    return [line.text for line in page.lines]


def continued_paragraph(tmp_path):
    """A paragraph that runs from page 1 on to page 2, where its rest is
    named by a marked-content reference with its own /Pg. On page 2 the tree
    then reads "Bravo" (lowest) before "Charlie" (middle)."""
    pages = [
        [(0, 72, 700, "Title"), (1, 72, 680, "Alpha one Alpha one Alpha one")],
        [(0, 72, 700, "Alpha two Alpha two Alpha two"), (0, 72, 685, "Alpha three Alpha three"),
         (2, 72, 600, "Charlie"), (1, 72, 500, "Bravo")],
    ]

    def tree(p):
        return [
            f"<< /S /H1 /Pg {p[0]} 0 R /K 0 >>",
            f"<< /S /P /Pg {p[0]} 0 R /K [1 << /Type /MCR /Pg {p[1]} 0 R /MCID 0 >>] >>",
            f"<< /S /P /Pg {p[1]} 0 R /K 1 >>",
            f"<< /S /P /Pg {p[1]} 0 R /K 2 >>",
        ]

    return tagged_pdf(pages, tree, tmp_path, "continued.pdf")


def test_paragraph_continued_on_the_next_page(tmp_path):
    doc = murvo.Document(continued_paragraph(tmp_path))
    one, two = doc.pages
    assert one.tagged and two.tagged
    assert texts(one) == ["Title", "Alpha one Alpha one Alpha one"]
    # The continuation is named on page 2, so the page follows its tree.
    assert texts(two) == ["Alpha two Alpha two Alpha two", "Alpha three Alpha three", "Bravo", "Charlie"]


@pytest.mark.parametrize("order, tagged, lines", [
    ("auto", True, ["Alpha two Alpha two Alpha two", "Alpha three Alpha three", "Bravo", "Charlie"]),
    ("structure", True, ["Alpha two Alpha two Alpha two", "Alpha three Alpha three", "Bravo", "Charlie"]),
    ("layout", False, ["Alpha two Alpha two Alpha two", "Alpha three Alpha three", "Charlie", "Bravo"]),
])
def test_order_option(order, tagged, lines, tmp_path):
    path = continued_paragraph(tmp_path)
    doc = murvo.Document(path, order=order)
    page = doc.page(2)
    assert page.tagged is tagged
    assert texts(page) == lines
    assert murvo.extract_text(path, order=order) == doc.text


def test_structure_order_follows_a_tree_that_covers_little(tmp_path):
    # The tree names only "Bravo" and "Charlie" (under 80% of the glyphs):
    # "auto" reads the page by geometry, "structure" follows the tree and
    # reads the text it leaves out by geometry, a running head first.
    pages = [[(None, 72, 760, "Running head of the page, untagged"), (1, 72, 700, "Charlie"),
              (0, 72, 600, "Bravo"), (None, 72, 100, "Footer line of the page, untagged too")]]

    def tree(p):
        return [f"<< /S /P /Pg {p[0]} 0 R /K 0 >>", f"<< /S /P /Pg {p[0]} 0 R /K 1 >>"]

    path = tagged_pdf(pages, tree, tmp_path)
    auto = murvo.Document(path).page(1)
    assert not auto.tagged
    assert texts(auto) == ["Running head of the page, untagged", "Charlie", "Bravo",
                           "Footer line of the page, untagged too"]
    structure = murvo.Document(path, order="structure").page(1)
    assert structure.tagged
    assert texts(structure) == ["Running head of the page, untagged", "Bravo", "Charlie",
                                "Footer line of the page, untagged too"]


def test_a_tree_that_names_a_line_piece_by_piece_keeps_it_whole(tmp_path):
    # One line "2-5- Standard" and one line "Date 1403/10/04" whose pieces
    # the tree names out of order, each piece an element of its own.
    pages = [[(3, 72, 700, "2"), (1, 78, 700, "-"), (0, 84, 700, "5"), (2, 90, 700, "-"),
              (4, 140, 700, "Standard"),
              (6, 72, 680, "Date"), (5, 140, 680, "1403/10/04")]]

    def tree(p):
        return [f"<< /S /P /Pg {p[0]} 0 R /K {m} >>" for m in (0, 1, 2, 3, 4, 5, 6)]

    page = murvo.Document(tagged_pdf(pages, tree, tmp_path)).page(1)
    assert page.tagged
    assert texts(page) == ["2-5- Standard", "Date 1403/10/04"]


def test_ruled_table_on_a_tagged_page(tmp_path):
    # A 2 x 3 ruled grid whose cells the tree names column by column; the
    # table is found and stands where its first line stood.
    pdf = PDF()
    font = pdf.add(HELVETICA)
    rules = ["0.5 w"]
    for y in (700, 680, 660, 640):
        rules.append(f"72 {y} m 372 {y} l S")
    for x in (72, 222, 372):
        rules.append(f"{x} 640 m {x} 700 l S")
    cells = [("Name", 80, 686), ("Value", 230, 686), ("Wheat", 80, 666), ("100", 230, 666),
             ("Barley", 80, 646), ("200", 230, 646)]
    ops = [f"/P <</MCID 0>> BDC BT /F1 10 Tf 1 0 0 1 72 740 Tm (Heading above) Tj ET EMC"]
    order = [0, 2, 4, 1, 3, 5]  # the tree reads the left column first
    for k, (text, x, y) in enumerate(cells):
        ops.append(f"/P <</MCID {order.index(k) + 1}>> BDC BT /F1 10 Tf 1 0 0 1 {x} {y} Tm ({text}) Tj ET EMC")
    ops.append(f"/P <</MCID 7>> BDC BT /F1 10 Tf 1 0 0 1 72 600 Tm (Text below) Tj ET EMC")
    content = pdf.stream("\n".join(rules + ops))
    page = pdf.page(f"/MediaBox [0 0 612 792] /Resources << /Font << /F1 {font} 0 R >> >> /Contents {content} 0 R")
    kids = [pdf.add(f"<< /S /P /Pg {page} 0 R /K {m} >>") for m in range(8)]
    root = pdf.add("<< /Type /StructTreeRoot /K [" + " ".join(f"{k} 0 R" for k in kids) + "] >>")
    pdf.catalog_extra = f"/StructTreeRoot {root} 0 R".encode()
    p = murvo.Document(pdf.write(tmp_path / "ruled.pdf")).page(1)
    assert p.tagged
    assert [type(b).__name__ for b in p.blocks] == ["TextBlock", "TableBlock", "TextBlock"]
    assert p.blocks[0].text == "Heading above"
    assert p.blocks[1].text == "Name\tValue\nWheat\t100\nBarley\t200"
    assert p.blocks[2].text == "Text below"


def test_table_stated_by_the_tree_without_rules(tmp_path):
    # A Table > TR > TH/TD tree over three rows of three cells drawn without
    # rules (too few rows for a text-aligned grid); the first cell of the
    # second row holds two lines. A paragraph stands before and after it.
    cells = [
        [[("Region", 72, 700)], [("Wheat", 200, 700)], [("Barley", 300, 700)]],
        [[("Northern", 72, 680), ("Province", 72, 668)], [("1250", 200, 680)], [("2500", 300, 680)]],
        [[("Coast", 72, 648)], [("750", 200, 648)], [("", 300, 648)]],
    ]
    items, mcid = [(0, 72, 740, "Before the table.")], 1
    for row in cells:
        for cell in row:
            for text, x, y in cell:
                if text:
                    items.append((mcid, x, y, text))
            mcid += 1
    items.append((mcid, 72, 600, "After the table."))

    def tree(p):
        pg = f"/Pg {p[0]} 0 R"
        rows, m = [], 1
        for r, row in enumerate(cells):
            kids = []
            for _ in row:
                kids.append(f"<< /S /{'TH' if r == 0 else 'TD'} {pg} /K {m} >>")
                m += 1
            rows.append("<< /S /TR " + pg + " /K [" + " ".join(kids) + "] >>")
        table = "<< /S /Table " + pg + " /K [<< /S /TBody /K [" + " ".join(rows) + "] >>] >>"
        return [f"<< /S /P {pg} /K 0 >>", table, f"<< /S /P {pg} /K {m} >>"]

    page = murvo.Document(tagged_pdf([items], tree, tmp_path)).page(1)
    assert page.tagged
    assert [type(b).__name__ for b in page.blocks] == ["TextBlock", "TableBlock", "TextBlock"]
    table = page.blocks[1]
    assert [[c.text for c in row] for row in table.rows] == [
        ["Region", "Wheat", "Barley"], ["Northern Province", "1250", "2500"], ["Coast", "750", ""]]
    assert [(c.row, c.column) for c in table.rows[1]] == [(1, 0), (1, 1), (1, 2)]
    assert page.blocks[2].text == "After the table."
    # Read by its geometry the page has no table.
    layout = murvo.Document(tagged_pdf([items], tree, tmp_path, "again.pdf"), order="layout").page(1)
    assert layout.tables == []


def borderless_table_pdf(tmp_path, title_x):
    pdf = PDF()
    font = pdf.add(HELVETICA)
    ops = ["BT", "/F1 10 Tf", f"1 0 0 1 {title_x} 700 Tm (Harvest by region) Tj"]
    rows = [("Province name", "Wheat tonnes", "Barley tonnes", "Maize tonnes")]
    rows += [(f"Northern Province {i}", f"{1000 + i},250 t", f"{2000 + i},500 t", f"{3000 + i},750 t")
             for i in range(6)]
    for r, row in enumerate(rows):
        for c, cell in enumerate(row):
            ops.append(f"1 0 0 1 {72 + 130 * c} {680 - 15 * r} Tm ({cell}) Tj")
    ops.append("1 0 0 1 72 500 Tm (Text after the table.) Tj")
    ops.append("ET")
    content = pdf.stream("\n".join(ops))
    pdf.page(f"/MediaBox [0 0 612 792] /Resources << /Font << /F1 {font} 0 R >> >> /Contents {content} 0 R")
    return pdf.write(tmp_path / f"borderless{title_x}.pdf")


@pytest.mark.parametrize("title_x", [72, 250, 420])
def test_heading_above_a_borderless_table_comes_first(title_x, tmp_path):
    page = murvo.Document(borderless_table_pdf(tmp_path, title_x)).page(1)
    kinds = [type(b).__name__ for b in page.blocks]
    assert kinds == ["TextBlock", "TableBlock", "TextBlock"], kinds
    assert page.blocks[0].text == "Harvest by region"
    table = page.blocks[1]
    assert table.row_count == 7 and table.column_count == 4
    assert page.blocks[2].text == "Text after the table."


# --- real tagged documents -------------------------------------------------

TAGGED = [
    "real/docling_right_to_left_01.pdf", "real/docling_right_to_left_03.pdf",
    "real/naturalpdf_arabic.pdf", "real/tabula_mednine.pdf",
    "real/pdfbox_PDFBOX-4531-bidi-ligature-2.pdf",
    "generated/chromium/plain.pdf", "generated/chromium/diacritics.pdf",
    "generated/chromium/table_ruled.pdf", "generated/chromium/twocol.pdf",
    "generated-next/typst/plain.pdf", "generated-next/typst/diacritics.pdf",
    "generated-next/typst/table_ruled.pdf", "generated-next/typst/twocol.pdf",
    # Long browser and Typst documents whose paragraphs run on across pages.
    "throughput/chromium.pdf", "throughput/typst.pdf",
]


@pytest.mark.parametrize("name", TAGGED)
def test_tagged_pages_read_their_first_lines_first(name, corpus):
    path = corpus / name
    if not path.exists():
        pytest.skip(f"{name} is not in the corpus")
    doc = murvo.Document(path)
    layout = murvo.Document(path, order="layout")
    assert any(p.tagged for p in doc.pages), "the file is no longer read by its tree"
    for page, geometric in zip(doc.pages, layout.pages):
        if not page.tagged or not page.lines:
            continue
        top = max(line.baseline for line in page.lines)
        first = page.lines[0]
        # Reading starts in the page's top row, or where the page's geometry
        # starts it (the right column of two that do not start level).
        assert first.baseline >= top - first.size or first.text == geometric.lines[0].text, \
            (page.number, first.text)


@pytest.mark.parametrize("name", TAGGED)
def test_a_tagged_page_alone_reads_as_in_the_whole_document(name, corpus):
    """A page asked for alone finds its part of the structure tree through
    the parent tree; it must read exactly as it does in the whole document
    (only whether a table continues the previous page's is left unknown)."""
    path = corpus / name
    if not path.exists():
        pytest.skip(f"{name} is not in the corpus")
    whole = json.loads(murvo.Document(path).to_json())["pages"]
    for n in sorted({1, 2, len(whole) // 2 + 1, len(whole)}):
        if n > len(whole):
            continue
        (alone,) = json.loads(murvo.Document(path, pages=[n], threads=1).to_json())["pages"]
        for page in (alone, whole[n - 1]):
            for block in page["blocks"]:
                block.pop("continues", None)
        assert alone == whole[n - 1], (name, n)


def _fold(text: str) -> str:
    text = unicodedata.normalize("NFKC", text)
    text = text.translate(str.maketrans("0123456789يك", "۰۱۲۳۴۵۶۷۸۹یک"))
    return " ".join(text.split())


def test_word_form_with_two_ruled_tables(corpus):
    doc = murvo.Document(corpus / "real" / "docling_right_to_left_03.pdf")
    page = doc.page(1)
    assert page.tagged
    expect = (corpus / "real" / "docling_right_to_left_03.expect.txt").read_text(encoding="utf-8").splitlines()
    lines = [_fold(line.text) for line in page.lines]
    # The tree must not cut the section heading "۲-۵- ..." into pieces.
    assert lines[:3] == [_fold(t) for t in expect[:3]]
    tables = page.tables
    assert [(t.row_count, t.column_count) for t in tables] == [(5, 2), (8, 2)]
    assert tables[0].rows[1][0].text == "شماره استاندارد ملی"
    # The map's Arabic yeh and ASCII digits are the Farsi yeh and the
    # Persian digits the fonts draw.
    assert tables[1].rows[1][0].text == "تاریخ پذیرش"
    assert tables[1].rows[1][1].text == "۱۴۰۳/۱۰/۰۴"
    blocks = [type(b).__name__ for b in page.blocks]
    assert blocks[:5] == ["TextBlock", "TextBlock", "TableBlock", "TextBlock", "TableBlock"]
