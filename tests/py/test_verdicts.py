"""Page verdicts on small files that show one fault each: standard fonts
without /Encoding, decimal points that look like digit grouping, and maps
that damaged or lost the texts of some glyphs."""

from __future__ import annotations

import unicodedata

import pytest

import murvo
from pdfgen import PDF
from test_objects import LATIN_FONT, document, escape, text_page_pdf

NO_SOURCE = "fonts have neither /ToUnicode nor a usable /Encoding"


def one_font_page(font: str, shown: bytes, tmp_path, name="x.pdf") -> murvo.Page:
    pdf = PDF()
    f = pdf.add(font)
    content = pdf.stream(b"BT /F1 12 Tf 72 700 Td (" + shown + b") Tj ET")
    pdf.page(f"/MediaBox [0 0 612 792] /Resources << /Font << /F1 {f} 0 R >> >> /Contents {content} 0 R")
    (page,) = document(pdf, tmp_path, name).pages
    return page


@pytest.mark.parametrize(
    "base_font, shown, text",
    [
        ("Helvetica", b"Hello, world!", "Hello, world!"),
        ("Times-Roman", b"Hello, world!", "Hello, world!"),
        ("Courier-BoldOblique", b"Hello, world!", "Hello, world!"),
        ("ABCDEF+Helvetica-Bold", b"Hello, world!", "Hello, world!"),  # subset prefix
        ("Arial,Bold", b"Hello, world!", "Hello, world!"),  # the usual aliases
        ("ArialMT", b"Hello, world!", "Hello, world!"),
        ("TimesNewRomanPS-BoldMT", b"Hello, world!", "Hello, world!"),
        ("CourierNew", b"It's", "It\u2019s"),  # StandardEncoding: 0x27 is quoteright
        ("Symbol", b"abg \xa5", "\u03b1\u03b2\u03b3 \u221e"),
        ("ZapfDingbats", b"ln", "\u25cf\u25a0"),
    ],
)
def test_standard_fonts_without_encoding_use_their_builtin_encoding(tmp_path, base_font, shown, text):
    page = one_font_page(f"<< /Type /Font /Subtype /Type1 /BaseFont /{base_font} >>", shown, tmp_path)
    assert page.text == text
    assert page.verdict == "ok", page.reasons
    assert not any(NO_SOURCE in r for r in page.reasons)


def test_differences_over_a_standard_font_keep_the_builtin_base(tmp_path):
    font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [72 /Eacute] >> >>"
    assert one_font_page(font, b"Hello", tmp_path).text == "\u00c9ello"


def test_other_fonts_without_encoding_still_have_no_text_source(tmp_path):
    page = one_font_page("<< /Type /Font /Subtype /Type1 /BaseFont /Futura >>", b"Hello, world!", tmp_path)
    assert page.text == "\ufffd" * 13
    assert page.verdict == "needs_ocr"
    assert any(NO_SOURCE in r for r in page.reasons)


# A "," or "." before exactly three digits groups digits only where the
# number shows it.
@pytest.mark.parametrize(
    "line, mixed",
    [
        ("The square root of 2 is about 1.414; the city has 1,234,567 people.", False),
        ("It costs 2,500 and weighs 1.250 kg.", False),
        ("It costs 2,500,000 and 1.250.000 were paid.", True),
        ("Totals: 1.234,5 and 1,234.5", True),
        ("Totals: 1,234.5 and 2,345.75", False),
    ],
)
def test_digit_grouping(tmp_path, line, mixed):
    (page,) = document(text_page_pdf([line]), tmp_path).pages
    assert page.text == line
    flagged = any("digits are grouped with both" in r for r in page.reasons)
    assert flagged == mixed
    assert page.verdict == ("degraded" if mixed else "ok")


# A map whose second character lost its high byte to the low byte of the
# first (a re-distilled file writes U+0623 U+064E as U+0623 U+234E): taken
# back where that gives an Arabic mark; otherwise the foreign character is
# never passed on as text, and the page says its text is doubtful.
@pytest.mark.parametrize(
    "shown, text, verdict",
    [
        (b"AB", "\u0623\u064e\u0628", "ok"),
        (b"AC", None, "degraded"),
    ],
)
def test_damaged_map_texts_are_taken_back_or_flagged(tmp_path, shown, text, verdict):
    pdf = PDF()
    cmap = pdf.stream("begincmap 1 begincodespacerange <00> <FF> endcodespacerange 3 beginbfchar "
                      "<41> <0628> <42> <0623234E> <43> <06442500> endbfchar endcmap")
    f = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 67 "
                f"/Widths [500 300 300] /ToUnicode {cmap} 0 R >>")
    content = pdf.stream(b"BT /F1 12 Tf 72 700 Td (" + shown + b") Tj ET")
    pdf.page(f"/MediaBox [0 0 612 792] /Resources << /Font << /F1 {f} 0 R >> >> /Contents {content} 0 R")
    (page,) = document(pdf, tmp_path).pages
    assert not any(0x2300 <= ord(c) <= 0x25FF for c in page.text), page.text
    if text is not None:
        assert page.text == text
    else:
        assert "\u0644" in page.text and "\ufffd" in page.text
    assert page.verdict == verdict, page.reasons
    assert (verdict == "degraded") == ("1 of 2 glyph codes unresolved" in page.reasons)


def _bar(x, y, w, h):  # a slanted bar, as fatha is drawn
    return [(x, y), (x + w, y + h * 2 // 3), (x + w, y + h), (x, y + h // 3)]


def _ring(x0, y0, x1, y1, t):  # a box with a hole, as a damma is drawn here
    return [[(x0, y0), (x1, y0), (x1, y1), (x0, y1)],
            [(x0 + t, y0 + t), (x0 + t, y1 - t), (x1 - t, y1 - t), (x1 - t, y0 + t)]]


# A rewritten simple TrueType font whose map kept one text per glyph: the
# shadda glyph tells "fatha shadda" wherever it is drawn, and the small vowel
# glyphs drawn over it have no map entry at all. Their shapes, alike to the
# known fatha and damma, say which vowel each cluster shows; a vowel glyph
# that looks like no known mark stays unresolved and the page says so.
@pytest.mark.parametrize(
    "second_vowel, text, verdict",
    [
        (6, "\u0637\u064e\u0651\u0628\u064f\u0651", "ok"),   # a small damma over the second shadda
        (5, "\u0637\u064e\u0651\u0628\u064e\u0651", "ok"),   # a small fatha there too
        (7, None, "degraded"),                               # a shape like no known mark
    ],
)
def test_vowel_glyphs_without_map_entries_read_from_their_shapes(tmp_path, second_vowel, text, verdict):
    from pdfgen import truetype

    glyphs = [
        [[(0, 0), (500, 0), (500, 600), (0, 600)]],     # 1 tah
        [[(0, 0), (500, 0), (500, 300), (0, 300)]],     # 2 beh
        [_bar(100, 800, 250, 200)],                     # 3 fatha
        _ring(100, 800, 300, 1000, 50),                  # 4 damma
        [_bar(120, 1050, 200, 130)],                    # 5 small fatha, no map entry
        _ring(150, 1050, 330, 1250, 45),                 # 6 small damma, no map entry
        [[(200, 1050), (300, 1150), (200, 1250), (100, 1150)], [(150, 1100), (250, 1100), (250, 1300)]],  # 7
        [[(100, 800), (400, 800), (400, 1000), (300, 900), (200, 1000), (100, 900)]],  # 8 shadda
    ]
    pdf = PDF()
    program = pdf.stream(truetype(glyphs), "/Length1 0", flate=True)
    descriptor = pdf.add(f"<< /Type /FontDescriptor /FontName /X /Flags 4 /FontFile2 {program} 0 R >>")
    cmap = pdf.stream("begincmap 1 begincodespacerange <00> <FF> endcodespacerange 5 beginbfchar "
                      "<01> <0637> <02> <0628> <03> <064E> <04> <064F> <08> <064E0651> endbfchar endcmap")
    font = pdf.add(f"<< /Type /Font /Subtype /TrueType /BaseFont /X /FirstChar 1 /LastChar 8 "
                   f"/Widths [500 500 0 0 0 0 0 0] /FontDescriptor {descriptor} 0 R /ToUnicode {cmap} 0 R >>")
    # Visual order, left to right: beh with its shadda and vowel, then tah
    # with its shadda and small fatha. The known fatha and damma (codes 3
    # and 4) are in the map but not drawn.
    ops = ["BT /F1 20 Tf",
           f"1 0 0 1 100 700 Tm <08{second_vowel:02X}02> Tj",
           "1 0 0 1 110 700 Tm <080501> Tj", "ET"]
    content = pdf.stream("\n".join(ops))
    pdf.page(f"/MediaBox [0 0 612 792] /Resources << /Font << /F1 {font} 0 R >> >> /Contents {content} 0 R")
    (page,) = document(pdf, tmp_path).pages
    (line,) = page.lines
    first = line.text
    if text is not None:
        assert unicodedata.normalize("NFKC", first) == text
    else:
        assert "\ufffd" in first and "\u064f" not in first
    assert page.verdict == verdict, page.reasons
