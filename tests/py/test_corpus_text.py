"""End to end: the Arabic documents of four real producers give their text.

Every generated/PRODUCER/NAME.pdf of the corpus has NAME.txt beside it, the
text it must give in logical order. Compared as a reader would (NFKC, runs of
whitespace collapsed), the character error rate must stay low on every file:
reversed words, detached vowel marks, interleaved columns or presentation
forms all show up here at once.
"""

import unicodedata

import pytest
from rapidfuzz.distance import Levenshtein

import murvo
from conftest import CORPUS

GENERATED = sorted((CORPUS / "generated").glob("*/*.pdf")) if CORPUS else []
# Line breaks a producer puts inside a number ("0123-" / "456-789") cannot be
# told from a word space; long100 has a handful of them in 93 pages.
LIMIT = 0.005


def normalise(text: str) -> str:
    return " ".join(unicodedata.normalize("NFKC", text).split())


def character_error_rate(extracted: str, expected: str) -> float:
    a, b = normalise(extracted), normalise(expected)
    return Levenshtein.distance(a, b) / max(len(b), 1)


@pytest.mark.parametrize("pdf", GENERATED, ids=lambda p: f"{p.parent.name}/{p.stem}")
def test_generated_documents_read_as_written(pdf, corpus):
    expected = pdf.with_suffix(".txt").read_text(encoding="utf-8")
    doc = murvo.Document(pdf)
    assert doc.pages_needing_ocr == []
    rate = character_error_rate(doc.text, expected)
    assert rate < LIMIT, f"character error rate {rate:.2%}"
    assert murvo.extract_text(pdf) == doc.text


def test_corpus_is_present_when_expected(corpus):
    assert GENERATED, "the corpus has no generated documents"


@pytest.mark.parametrize("name, first_lines", [
    ("pdfjs_issue5677", ["عذراً.", "إشترى", "ماذا؟", "السّيّدة"]),
    ("pypdf_multilang", ["English:", "Hello World", "Arabic:", "مرحبا بالعالم"]),
    ("pdfcpu_UserFont_Urdu", ["اس کتاب میں درج کی گئی زیادہ تر مہم جوئی واقعتا؛ پیش آئی ہے۔ ایک یا"]),
])
def test_real_world_lines(name, first_lines, corpus):
    page = murvo.Document(corpus / "real" / f"{name}.pdf").page(1)
    assert [line.text for line in page.lines][: len(first_lines)] == first_lines


@pytest.mark.parametrize("name", [
    "pdfjs_ThuluthFeatures", "pdfjs_complex_ttf_font", "pdfjs_issue5874", "pdfjs_issue5994",
    "pdfjs_arial_unicode_ab_cidfont",
])
def test_fonts_without_a_text_mapping_are_not_passed_off_as_text(name, corpus):
    doc = murvo.Document(corpus / "real" / f"{name}.pdf")
    assert doc.pages_needing_ocr == [1]
    assert doc.text == ""
