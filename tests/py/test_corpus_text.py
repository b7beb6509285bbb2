"""End to end: the Arabic documents of ten real producers give their text.

Every generated/PRODUCER/NAME.pdf and generated-next/PRODUCER/NAME.pdf of the
corpus has NAME.txt beside it, the text it must give in logical order.
Compared as a reader would (NFKC, runs of whitespace collapsed), the
character error rate must stay low on every file: reversed words, detached
vowel marks, letters told twice, interleaved columns or presentation forms
all show up here at once.
"""

import unicodedata

import pytest
from rapidfuzz.distance import Levenshtein

import murvo
from conftest import CORPUS

GENERATED = sorted((CORPUS / "generated").glob("*/*.pdf")) if CORPUS else []
GENERATED_NEXT = sorted((CORPUS / "generated-next").glob("*/*.pdf")) if CORPUS else []
# Line breaks a producer puts inside a number ("0123-" / "456-789") cannot be
# told from a word space; long100 has a handful of them in 93 pages.
LIMIT = 0.005

def normalise(text: str) -> str:
    return " ".join(unicodedata.normalize("NFKC", text).split())


def character_error_rate(extracted: str, expected: str) -> float:
    a, b = normalise(extracted), normalise(expected)
    return Levenshtein.distance(a, b) / max(len(b), 1)


def name(pdf) -> str:
    return f"{pdf.parent.name}/{pdf.stem}"


@pytest.mark.parametrize("pdf", GENERATED + GENERATED_NEXT,
                         ids=lambda p: f"{p.parent.parent.name}/{name(p)}")
def test_generated_documents_read_as_written(pdf, corpus):
    expected = pdf.with_suffix(".txt").read_text(encoding="utf-8")
    doc = murvo.Document(pdf)
    assert doc.pages_needing_ocr == []
    rate = character_error_rate(doc.text, expected)
    assert rate < LIMIT, f"character error rate {rate:.2%}"
    assert murvo.extract_text(pdf) == doc.text


def test_corpus_is_present_when_expected(corpus):
    assert GENERATED, "the corpus has no generated documents"
    assert GENERATED_NEXT, "the corpus has no generated-next documents"


@pytest.mark.parametrize("name, first_lines", [
    ("pdfjs_issue5677", ["عذراً.", "إشترى", "ماذا؟", "السّيّدة"]),
    ("pypdf_multilang", ["English:", "Hello World", "Arabic:", "مرحبا بالعالم"]),
    ("pdfcpu_UserFont_Urdu", ["اس کتاب میں درج کی گئی زیادہ تر مہم جوئی واقعتا؛ پیش آئی ہے۔ ایک یا"]),
    # Arabic-Indic digits that the map names as ASCII ones: the font program
    # has neither cmap nor glyph names, and its digit outlines tell.
    ("naturalpdf_arabic", ["٢ الجريدة الرسمية - العدد ٩ (مكرر) فى ٦ مارس سنة ٢٠٢٢",
                           "قانون رقم ٨ لسنة ٢٠٢٢"]),
    # Persian digits and Farsi yeh that the map names as ASCII digits and
    # Arabic yeh, and a section number that starts a heading.
    ("docling_right_to_left_03", ["امیدنامه پذیرش در بازار اصلی - کالای داخلی", "شرکت بورس کالای ایران",
                                  "۲-۵- استاندارد کالا"]),
])
def test_real_world_lines(name, first_lines, corpus):
    page = murvo.Document(corpus / "real" / f"{name}.pdf").page(1)
    assert [line.text for line in page.lines][: len(first_lines)] == first_lines


# The real-world files whose NAME.expect.txt (the first lines of page 1,
# read by eye) page 1 gives: each line, compared as the corpus README says,
# is found in the page's text. docling_right_to_left_02 (a map that is
# wrong for many glyphs, fonts without cmap or names) and
# pdfjs_complex_ttf_font (no map and a program without cmap, names or a
# standard glyph order) are not among them.
@pytest.mark.parametrize("name", [
    "docling_right_to_left_01", "docling_right_to_left_03", "naturalpdf_arabic", "pdfbox_BidiSample",
    "pdfcpu_UserFont_Urdu", "tabula_arabic",
])
def test_expectation_files_are_found(name, corpus):
    expected = (corpus / "real" / f"{name}.expect.txt").read_text(encoding="utf-8").splitlines()
    text = normalise(murvo.Document(corpus / "real" / f"{name}.pdf").page(1).text)
    missing = [line for line in expected if normalise(line) not in text]
    assert missing == []


@pytest.mark.parametrize("name", [
    "pdfjs_ThuluthFeatures", "pdfjs_complex_ttf_font", "pdfjs_issue5874", "pdfjs_issue5994",
    "pdfjs_arial_unicode_ab_cidfont",
])
def test_fonts_without_a_text_mapping_are_not_passed_off_as_text(name, corpus):
    doc = murvo.Document(corpus / "real" / f"{name}.pdf")
    assert doc.pages_needing_ocr == [1]
    assert doc.text == ""


def test_brackets_drawn_mirrored_read_paired(corpus):
    """Right-to-left text whose bracket glyphs are mapped to the shape drawn
    gives its brackets in logical order; Latin brackets stay as they are."""
    lines = [line.text for line in murvo.Document(corpus / "real" / "pdfbox_BidiSample.pdf").page(1).lines]
    for bracketed in ["(يناير)", "«إختبار ذاتي»", "(january)", "«self test»"]:
        assert bracketed in lines
