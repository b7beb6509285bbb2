"""Tables as people draw them: cells merged where their rules are not drawn,
words kept whole across a cell rule, a table carried over to the next page,
and justified paragraphs that must stay text."""

from __future__ import annotations

import csv
import io
import json
import random
import subprocess
import sys

import pytest

import murvo
from pdfgen import PDF
from test_objects import ARABIC_FONT, LATIN_FONT, document, escape

# ---- building ruled tables ---------------------------------------------------------

X0, COL_W, ROW_H, SIZE = 60.0, 90.0, 22.0, 10.0


def cell_ops(cells, *, top: float, x0: float = X0, col_w: float = COL_W, row_h: float = ROW_H,
             skip_sides=()) -> list[str]:
    """Each cell (row, col, row_span, col_span, text), geometric from the top
    left, drawn with its four sides as separate strokes (shared sides twice,
    as producers do) and its text near its left edge, vertically centred.
    A side in `skip_sides` ((row, col, "left"|"right"|"bottom")) is not drawn."""
    ops = ["0.6 w"]
    for r, c, rs, cs, _ in cells:
        left, right = x0 + c * col_w, x0 + (c + cs) * col_w
        upper, lower = top - r * row_h, top - (r + rs) * row_h
        ops.append(f"{left} {upper} m {right} {upper} l S")
        if (r, c, "left") not in skip_sides:
            ops.append(f"{left} {upper} m {left} {lower} l S")
        if (r, c, "bottom") not in skip_sides:
            ops.append(f"{left} {lower} m {right} {lower} l S")
        if (r, c, "right") not in skip_sides:
            ops.append(f"{right} {upper} m {right} {lower} l S")
    ops.append(f"BT /F1 {SIZE} Tf")
    for r, c, rs, cs, text in cells:
        baseline = top - (r + rs / 2) * row_h - SIZE * 0.35
        ops.append(f"1 0 0 1 {x0 + c * col_w + 5} {baseline} Tm ({escape(text)}) Tj")
    ops.append("ET")
    return ops


def pdf_of(pages_ops: list[list[str]]) -> PDF:
    pdf = PDF()
    font = pdf.add(LATIN_FONT)
    for ops in pages_ops:
        content = pdf.stream("\n".join(ops))
        pdf.page(f"/MediaBox [0 0 612 792] /Resources << /Font << /F1 {font} 0 R >> >> "
                 f"/Contents {content} 0 R")
    return pdf


def plain(rows: list[list[str]], first_row: int = 0) -> list[tuple]:
    return [(first_row + r, c, 1, 1, t) for r, row in enumerate(rows) for c, t in enumerate(row)]


# A title row across all five columns; "Region" and "Total" down two rows
# beside a header over three of the columns; then two rows of figures.
SPANNED = [
    (0, 0, 1, 5, "Quarterly sales report"),
    (1, 0, 2, 1, "Region"), (1, 1, 1, 3, "Sales by month"), (1, 4, 2, 1, "Total"),
    (2, 1, 1, 1, "Jan"), (2, 2, 1, 1, "Feb"), (2, 3, 1, 1, "Mar"),
] + plain([["North", "3 001", "1 193", "1 422", "5 616"],
           ["South", "40", "12/05", "7", "59"]], first_row=3)


def test_merged_cells_from_undrawn_sides(tmp_path):
    doc = document(pdf_of([cell_ops(SPANNED, top=700)]), tmp_path)
    (table,) = doc.pages[0].tables
    assert (table.row_count, table.column_count) == (5, 5)
    got = [[(c.text, c.row, c.column, c.row_span, c.col_span) for c in row] for row in table.rows]
    assert got == [
        [("Quarterly sales report", 0, 0, 1, 5)],
        [("Region", 1, 0, 2, 1), ("Sales by month", 1, 1, 1, 3), ("Total", 1, 4, 2, 1)],
        [("Jan", 2, 1, 1, 1), ("Feb", 2, 2, 1, 1), ("Mar", 2, 3, 1, 1)],
        [(t, 3, c, 1, 1) for c, t in enumerate(["North", "3 001", "1 193", "1 422", "5 616"])],
        [(t, 4, c, 1, 1) for c, t in enumerate(["South", "40", "12/05", "7", "59"])],
    ]
    # A merged cell's box is the whole rectangle it covers.
    title, region = table.rows[0][0], table.rows[1][0]
    assert title.bbox == pytest.approx((X0, 700 - ROW_H, X0 + 5 * COL_W, 700))
    assert region.bbox == pytest.approx((X0, 700 - 3 * ROW_H, X0 + COL_W, 700 - ROW_H))

    rows = table.to_rows()
    assert rows == [
        ["Quarterly sales report", "", "", "", ""],
        ["Region", "Sales by month", "", "", "Total"],
        ["", "Jan", "Feb", "Mar", ""],
        ["North", "3 001", "1 193", "1 422", "5 616"],
        ["South", "40", "12/05", "7", "59"],
    ]
    assert table.text == "\n".join("\t".join(r) for r in rows)
    assert doc.tables() == [rows]

    cells = [c for b in json.loads(doc.to_json())["pages"][0]["blocks"] if b["type"] == "table"
             for row in b["rows"] for c in row]
    assert [(c["text"], c.get("row_span"), c.get("col_span")) for c in cells[:4]] == [
        ("Quarterly sales report", 1, 5), ("Region", 2, 1), ("Sales by month", 1, 3), ("Total", 2, 1)]
    assert all("row_span" not in c and "col_span" not in c for c in cells[4:])
    assert list(cells[0]) == ["text", "row", "column", "row_span", "col_span", "bbox"]

    html = doc.to_html()
    assert '<thead>\n<tr><th colspan="5">Quarterly sales report</th></tr>\n</thead>' in html
    assert ('<tr><td rowspan="2">Region</td><td colspan="3">Sales by month</td>'
            '<td rowspan="2">Total</td></tr>\n<tr><td>Jan</td><td>Feb</td><td>Mar</td></tr>') in html


def test_a_header_cell_reaching_down_keeps_its_rows_in_the_head(tmp_path):
    """The first full row holds cells merged down over the next row: that row
    joins the table head, so no cell reaches out of it."""
    doc = document(pdf_of([cell_ops(SPANNED[1:], top=700)]), tmp_path)
    (table,) = doc.pages[0].tables
    assert [c.text for c in table.rows[0]] == ["Region", "Sales by month", "Total"]
    html = doc.to_html()
    assert ('<thead>\n<tr><th rowspan="2">Region</th><th colspan="3">Sales by month</th>'
            '<th rowspan="2">Total</th></tr>\n<tr><th>Jan</th><th>Feb</th><th>Mar</th></tr>\n'
            '</thead>') in html


def test_a_header_over_two_of_six_columns(tmp_path):
    """The rule under a header over two columns of six runs a third of the
    table's width: it still parts the header from the months below it, and
    the cells beside it reach down over both rows."""
    cells = [(0, 0, 2, 1, "Region"), (0, 1, 1, 2, "Sales"), (0, 3, 2, 1, "Stock"),
             (0, 4, 2, 1, "Staff"), (0, 5, 2, 1, "Shops"), (1, 1, 1, 1, "Jan"), (1, 2, 1, 1, "Feb")]
    cells += plain([["North", "12", "14", "300", "25", "4"], ["South", "9", "11", "120", "13", "2"]],
                   first_row=2)
    doc = document(pdf_of([cell_ops(cells, top=700, col_w=80)]), tmp_path)
    (table,) = doc.pages[0].tables
    assert [[(c.text, c.row_span, c.col_span) for c in row] for row in table.rows[:2]] == [
        [("Region", 2, 1), ("Sales", 1, 2), ("Stock", 2, 1), ("Staff", 2, 1), ("Shops", 2, 1)],
        [("Jan", 1, 1), ("Feb", 1, 1)]]
    assert table.to_rows()[:3] == [["Region", "Sales", "", "Stock", "Staff", "Shops"],
                                   ["", "Jan", "Feb", "", "", ""],
                                   ["North", "12", "14", "300", "25", "4"]]


@pytest.mark.parametrize("gap, middle_texts, middle", [
    # A short gap in the rule: two cells.
    (4.0, ["delta", "epsilon"], [("delta", 1), ("epsilon", 1), ("zeta", 1)]),
    # The side is mostly open and the text runs on across it: one cell.
    (16.0, ["delta epsilon over two", ""], [("delta epsilon over two", 2), ("zeta", 1)]),
    # Mostly open, but the text stands in each column, far apart: two cells.
    (16.0, ["delta", "epsilon"], [("delta", 1), ("epsilon", 1), ("zeta", 1)]),
], ids=["short-gap", "open-text-runs-on", "open-text-apart"])
def test_a_short_gap_in_a_rule_is_no_merge(tmp_path, gap, middle_texts, middle):
    """The rule between the first two cells of the middle row is drawn in two
    pieces around a gap: a short gap leaves two cells, a gap over most of the
    side merges them unless their texts stand apart in their columns."""
    rows = [["alpha", "beta", "gamma"], middle_texts + ["zeta"], ["eta", "theta", "iota"]]
    cells = [c for c in plain(rows) if c[4]]
    ops = cell_ops(cells, top=700, skip_sides={(1, 0, "right"), (1, 1, "left")})
    x = X0 + COL_W
    upper, lower = 700 - ROW_H, 700 - 2 * ROW_H
    mid = (upper + lower) / 2
    ops.insert(1, f"{x} {upper} m {x} {mid + gap / 2} l S {x} {mid - gap / 2} m {x} {lower} l S")
    if not middle_texts[1]:  # the open cell's own sides, which cell_ops drew only for cells with text
        ops.insert(1, f"{x} {upper} m {x + COL_W} {upper} l S {x} {lower} m {x + COL_W} {lower} l S "
                      f"{x + COL_W} {upper} m {x + COL_W} {lower} l S")
    doc = document(pdf_of([ops]), tmp_path)
    (table,) = doc.pages[0].tables
    assert [(c.text, c.col_span) for c in table.rows[1]] == middle
    if middle[0][1] == 2:
        assert table.to_rows()[1] == ["delta epsilon over two", "", "zeta"]
    else:
        assert '"row_span"' not in doc.to_json()


def test_unmerged_table_output_is_unchanged(tmp_path):
    rows = [["Fruit name", "Boxes sold", "Unit price"], ["Green apple", "three", "1.50"],
            ["Winter pear", "twelve", "0.75"]]
    doc = document(pdf_of([cell_ops(plain(rows), top=700, col_w=120)]), tmp_path)
    (table,) = doc.pages[0].tables
    assert all((c.row_span, c.col_span) == (1, 1) for row in table.rows for c in row)
    assert table.to_rows() == rows
    assert "span" not in doc.to_json() and "span=" not in doc.to_html()


def test_a_word_across_a_cell_rule_stays_whole(tmp_path):
    """A word that overflows its cell over the rule into the next one goes
    whole to the cell that holds most of it, and so does a date whose
    glyphs touch."""
    rows = [["Name", "Issued", ""], ["", "", "valid"], ["Second", "2020/05/12", "void"]]
    ops = cell_ops(plain(rows), top=700, col_w=120)
    # "Certificates" (12 glyphs of 5.56 points) from 70 points into the
    # first cell: 50 points inside it, 17 over the rule.
    ops.insert(-1, f"1 0 0 1 {X0 + 70} {700 - 1.5 * ROW_H - 3.5} Tm (Certificates) Tj")
    ops.insert(-1, f"1 0 0 1 {X0 + 150} {700 - 1.5 * ROW_H - 3.5} Tm (2020/05/12) Tj")
    # A date run over the rule between the second and third cells, most of
    # it in the third.
    ops.insert(-1, f"1 0 0 1 {X0 + 230} {700 - 0.5 * ROW_H - 3.5} Tm (12/05/2020) Tj")
    doc = document(pdf_of([ops]), tmp_path)
    (table,) = doc.pages[0].tables
    assert table.to_rows() == [["Name", "Issued", "12/05/2020"],
                               ["Certificates", "2020/05/12", "valid"],
                               ["Second", "2020/05/12", "void"]]


SHEET = [["Item", "Count", "Unit price", "Total"], ["Red pens", "120", "2.50", "300.00"],
         ["Blue note books", "45", "12.75", "573.75"], ["Grand total", "165", "-", "873.75"]]


_INNER_SIDES_OF_LAST_ROW = {(3, c, "right") for c in range(3)} | {(3, c, "left") for c in range(1, 4)}


@pytest.mark.parametrize("skip", [
    # No bottom rule; every column rule runs down past the last row rule.
    {(3, c, "bottom") for c in range(4)},
    # The inner column rules stop above the last row; its text still stands
    # in the columns, apart, so its cells are not merged.
    _INNER_SIDES_OF_LAST_ROW,
    # Both: only the table's outer sides run down past the last row rule.
    _INNER_SIDES_OF_LAST_ROW | {(3, c, "bottom") for c in range(4)},
], ids=["bottom-open", "inner-rules-stop-short", "only-outer-sides"])
def test_a_last_row_left_open_stays_in_the_table(tmp_path, skip):
    """A spreadsheet's last row drawn without some of its rules: still a
    row of the table, cell by cell, not a line of text under it."""
    doc = document(pdf_of([cell_ops(plain(SHEET), top=700, skip_sides=skip)]), tmp_path)
    page = doc.pages[0]
    assert [b.kind for b in page.blocks] == ["table"]
    (table,) = page.tables
    assert table.to_rows() == SHEET


def test_numbers_in_cells_stay_as_written(tmp_path):
    doc = document(pdf_of([cell_ops(SPANNED, top=700)]), tmp_path)
    (table,) = doc.pages[0].tables
    assert table.to_rows()[3][1:4] == ["3 001", "1 193", "1 422"]
    assert table.to_rows()[4][2] == "12/05"


# ---- a table over two pages ----------------------------------------------------------

HEADER = ["Item", "Quantity", "Price"]


def rows_of(first: int, n: int) -> list[list[str]]:
    return [[f"item {i}", f"{i * 3}", f"{i}.25"] for i in range(first, first + n)]


def page_with_table(rows, *, top: float, title: str | None = None, col_w: float = 120,
                    footer: str | None = None) -> list[str]:
    ops = cell_ops(plain(rows), top=top, col_w=col_w)
    extra = []
    if title:
        extra.append(f"1 0 0 1 {X0} 760 Tm ({escape(title)}) Tj")
    if footer:
        extra.append(f"1 0 0 1 300 30 Tm ({escape(footer)}) Tj")
    return ops[:-1] + extra + ops[-1:]


def test_table_continued_on_the_next_page(tmp_path):
    first = [HEADER] + rows_of(1, 30)   # from y = 720 down to the page's foot
    second = [HEADER] + rows_of(31, 5)  # header repeated at the top of the next page
    third = [["Other", "layout"]] + [[f"x{i}", f"y{i}"] for i in range(5)]
    pdf = pdf_of([
        page_with_table(first, top=720, title="Stock list", footer="1"),
        page_with_table(second, top=760, footer="2"),
        page_with_table(third, top=760, col_w=200),
    ])
    doc = document(pdf, tmp_path)
    tables = [p.tables for p in doc]
    assert [len(t) for t in tables] == [1, 1, 1]
    assert [t[0].continues for t in tables] == [False, True, False]
    assert tables[1][0].to_rows() == second  # each part stays whole on its page
    assert doc.tables() == [[HEADER] + rows_of(1, 35), third]
    blocks = [b for b in json.loads(doc.to_json())["pages"][1]["blocks"] if b["type"] == "table"]
    assert blocks[0]["continues"] is True
    assert "continues" not in json.dumps(json.loads(doc.to_json())["pages"][0])


def test_command_line_writes_a_continued_table_as_one_csv(tmp_path):
    first = [HEADER] + rows_of(1, 30)
    second = [HEADER] + rows_of(31, 5)
    third = [["Other", "layout"]] + [[f"x{i}", f"y{i}"] for i in range(5)]
    pdf = pdf_of([page_with_table(first, top=720, title="Stock list"),
                  page_with_table(second, top=760), page_with_table(third, top=760, col_w=200)])
    path = pdf.write(tmp_path / "stock.pdf")
    out = tmp_path / "csv"
    p = subprocess.run([sys.executable, "-m", "murvo.cli", "--tables", str(out), str(path)],
                       capture_output=True, text=True)
    assert p.returncode == 0, p.stderr
    assert sorted(f.name for f in out.iterdir()) == ["p1-t1.csv", "p3-t1.csv"]
    text = (out / "p1-t1.csv").read_text(encoding="utf-8-sig")
    assert list(csv.reader(io.StringIO(text))) == [HEADER] + rows_of(1, 35)


def test_a_table_followed_by_text_is_not_continued(tmp_path):
    """Prose under the first part: that table ended on its page."""
    first = [HEADER] + rows_of(1, 10)
    ops = page_with_table(first, top=720)
    ops[-1:-1] = [f"1 0 0 1 {X0} {150 - 20 * i} Tm (Some closing words under the table.) Tj"
                  for i in range(4)]
    doc = document(pdf_of([ops, page_with_table([HEADER] + rows_of(11, 5), top=760)]), tmp_path)
    assert [p.tables[0].continues for p in doc] == [False, False]
    assert len(doc.tables()) == 2


# ---- a real table ----------------------------------------------------------------------

def test_mednine_merged_headers_and_pages(corpus):
    """The election results: a title and a subtitle across all twelve
    columns, a header over the nine constituencies, the rank, the lists and
    the total down two rows; the table runs on over four pages."""
    doc = murvo.Document(corpus / "real" / "tabula_mednine.pdf")
    first = doc.pages[0].tables[0]
    merged = [(c.text, c.row, c.column, c.row_span, c.col_span)
              for row in first.rows for c in row if c.row_span > 1 or c.col_span > 1]
    assert merged == [
        ("الانتخابات التشريعية 2014", 0, 0, 1, 12),
        ("ورقة كشف نتائج دائرة مدنين", 1, 0, 1, 12),
        ("الترتيب", 2, 0, 2, 1),
        ("القائمات المترشحة", 2, 1, 2, 1),
        ("توزيع الأصوات المصرح بها حسب المعتمدية", 2, 2, 1, 9),
        ("مجموع الأصوات المصرح بها بالدائرة الانتخابية", 2, 11, 2, 1),
    ]
    assert first.column_count == 12
    assert all(len(r) == 12 for r in first.to_rows())
    rows = first.to_rows()
    assert rows[5][11] == "3 001" and rows[7][11] == "1 193" and rows[9][7] == "1 422"
    assert [p.tables[0].continues for p in doc] == [False, True, True, True]
    (joined,) = doc.tables()
    assert len(joined) == sum(t.row_count for p in doc for t in p.tables)
    assert [r[0] for r in joined[4:]] == [str(i) for i in range(1, 35)] + [""]


# ---- justified prose -------------------------------------------------------------------

def justified_paragraph(rng: random.Random, *, arabic: bool, top: float, x0: float = 72,
                        width: float = 400, size: float = 12, lines: int = 7) -> list[str]:
    """A paragraph justified as HTML-to-PDF libraries do it: every word
    placed on its own, the gaps of each line stretched alike to fill the
    width, by a different amount on every line (1.2 to 2.6 type sizes). Its
    lines have four words of about equal length, so the gaps fall near the
    same places line after line; the middle line has five, so no white
    gutter runs through the whole paragraph. Arabic words are drawn glyph by
    glyph from the right (A, B, M of ARABIC_FONT)."""
    adv = size * (0.5 if arabic else 0.556)
    ops = []
    for ln in range(lines):
        words = 5 if ln == lines // 2 else 4
        room = width - (words - 1) * rng.uniform(1.2, 2.6) * size
        counts = [max(2, round((room / words + rng.uniform(-1.5, 1.5) * adv) / adv)) for _ in range(words)]
        gap = (width - sum(counts) * adv) / (words - 1)
        y = top - ln * size * 1.6
        x = x0 + width if arabic else x0
        for n in counts:
            if arabic:
                for _ in range(n):
                    x -= adv
                    ops.append(f"1 0 0 1 {x:.2f} {y:.2f} Tm ({rng.choice('ABM')}) Tj")
                x -= gap
            else:
                word = "".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(n))
                ops.append(f"1 0 0 1 {x:.2f} {y:.2f} Tm ({word}) Tj")
                x += n * adv + gap
    return ops


def test_justified_paragraphs_stay_text(tmp_path):
    """An Arabic and a Latin paragraph on each page; their gaps line up well
    enough to pass for the channels of a four-column table (on page 1 the
    Arabic one did, on page 2 the Latin one). Every line must come back
    whole, in order, and no table may form."""
    pdf = PDF()
    arabic_font, latin_font = pdf.add(ARABIC_FONT), pdf.add(LATIN_FONT)
    for seed in (3, 0):
        rng = random.Random(seed)
        ops = (["BT", "/F1 12 Tf"] + justified_paragraph(rng, arabic=True, top=720) +
               ["/F2 12 Tf"] + justified_paragraph(rng, arabic=False, top=420) + ["ET"])
        content = pdf.stream("\n".join(ops))
        pdf.page(f"/MediaBox [0 0 612 792] /Resources << /Font << /F1 {arabic_font} 0 R "
                 f"/F2 {latin_font} 0 R >> >> /Contents {content} 0 R")
    doc = document(pdf, tmp_path)
    for page in doc:
        assert page.tables == []
        assert [b.kind for b in page.blocks] == ["text", "text"]
        assert [len(line.split()) for line in page.text.split("\n")] == [4, 4, 4, 5, 4, 4, 4] * 2
        assert [l.direction for l in page.lines] == ["rtl"] * 7 + ["ltr"] * 7


def prose_ops(lines: list[list[str]], *, top: float = 700, size: float = 12, gap: float = 24) -> list[str]:
    """Lines of word groups set from the left at one even gap, 1.6 sizes apart."""
    ops = ["BT", f"/F1 {size} Tf"]
    for ln, groups in enumerate(lines):
        x = 72.0
        for g in groups:
            ops.append(f"1 0 0 1 {x:.2f} {top - ln * size * 1.6:.2f} Tm ({escape(g)}) Tj")
            x += len(g) * size * 0.556 + gap
    return ops + ["ET"]


PROSE = [["Tables drawn", "without rules", "are found from", "their glyphs"],
         ["alone and the", "rows of a band", "are crossed by", "white channels"],
         ["which become", "the boundaries", "of the columns", "of the table,"],
         ["but the lines", "of a paragraph", "can line up in", "the same way"],
         ["when the words", "happen to fall", "at the places", "of the gaps."]]


@pytest.mark.parametrize("lines, table", [
    # A paragraph whose gaps line up, set at one spacing on every line: each
    # line ends inside a sentence and the next goes on with a small letter.
    (PROSE, False),
    # The same layout with figures at the ends of the rows: a table.
    ([row[:3] + [f"{17 * i + 3}.50"] for i, row in enumerate(PROSE)], True),
])
def test_rows_that_read_on_as_a_paragraph_are_no_table(tmp_path, lines, table):
    doc = document(pdf_of([prose_ops(lines)]), tmp_path)
    page = doc.pages[0]
    if table:
        assert [t.to_rows() for t in page.tables] == [lines]
    else:
        assert page.tables == []
        assert page.text.split("\n") == [" ".join(row) for row in lines]
