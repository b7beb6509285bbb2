"""What users hand murvo (passwords, bytes, file objects) and what they get
back beyond the page text: annotation and form-field text, images drawn
inside forms, word boxes, metadata and the outline."""

from __future__ import annotations

import io
import json
import shutil
import subprocess
import tomllib
from pathlib import Path

import pytest

import murvo
from pdfgen import HELVETICA, PDF, text_page_pdf

ROOT = Path(__file__).resolve().parents[2]

# Arabic letters through glyph names: A alef, B beh, M meem, L lam, H heh.
ARABIC_FONT = ("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 77 "
               "/Widths [500 500 500 500 500 500 500 500 500 500 500 500 500] "
               "/Encoding << /Type /Encoding /Differences [65 /alefarabic /beharabic "
               "72 /heharabic 76 /lamarabic /meemarabic] >> >>")
ARABIC = {"A": "\u0627", "B": "\u0628", "H": "\u0647", "L": "\u0644", "M": "\u0645"}


def arabic_ops(words: list[str], right: float, y: float, size: float = 10) -> str:
    """Draws words (codes in logical order) glyph by glyph from `right`
    leftwards, a gap of one size between words, as a producer lays Arabic out."""
    ops = [f"BT /F1 {size} Tf"]
    x = right
    for word in words:
        for code in word:
            x -= size * 0.5
            ops.append(f"1 0 0 1 {x:.2f} {y} Tm ({code}) Tj")
        x -= size
    ops.append("ET")
    return "\n".join(ops)


def logical(word: str) -> str:
    return "".join(ARABIC[c] for c in word)


# ---- passwords --------------------------------------------------------------------

def encrypt(tmp_path: Path, bits: int) -> Path:
    if shutil.which("qpdf") is None:
        pytest.fail("the qpdf command-line tool is missing: run scripts/install-deps")
    plain = text_page_pdf(["Secret text"]).write(tmp_path / "plain.pdf")
    out = tmp_path / f"locked-{bits}.pdf"
    aes = ["--use-aes=y"] if bits == 128 else []
    subprocess.run(["qpdf", "--encrypt", "user-pw", "owner-pw", str(bits), *aes, "--", str(plain),
                    str(out)], check=True)
    return out


@pytest.mark.parametrize("bits", [128, 256])
def test_password_opens_with_user_or_owner_password(tmp_path, bits):
    path = encrypt(tmp_path, bits)
    for password in ("user-pw", "owner-pw"):
        doc = murvo.Document(path, password=password)
        assert doc.text == "Secret text"
        assert "pw" not in repr(doc)
        assert murvo.extract_text(path, password=password) == "Secret text"
        assert murvo.Document(path.read_bytes(), password=password).text == "Secret text"
    cases = [({}, "this PDF is encrypted: a password is needed"),
             ({"password": "wrong-pw"}, "this PDF is encrypted: the password is wrong"),
             ({"password": ""}, "this PDF is encrypted: the password is wrong")]
    for kwargs, message in cases:
        for call in (murvo.Document, murvo.extract_text):
            with pytest.raises(murvo.PasswordError) as info:
                call(path, **kwargs)
            assert str(info.value) == message
            assert isinstance(info.value, murvo.MurvoError)
            assert "pw" not in repr(info.value)


def test_command_line_password(tmp_path):
    """--password and MURVO_PASSWORD open the file; neither a missing nor a
    wrong password is ever echoed."""
    import os
    import sys

    path = encrypt(tmp_path, 256)

    def run(*args: str, env_password: str | None = None) -> subprocess.CompletedProcess:
        env = {k: v for k, v in os.environ.items() if k != "MURVO_PASSWORD"}
        if env_password is not None:
            env["MURVO_PASSWORD"] = env_password
        return subprocess.run([sys.executable, "-m", "murvo.cli", *args, str(path)],
                              capture_output=True, text=True, env=env)

    for p in (run("--password", "user-pw"), run(env_password="owner-pw")):
        assert p.returncode == 0 and p.stdout.strip() == "Secret text", p.stderr
    for p, message in ((run(), "a password is needed"),
                       (run("--password", "wrong-pw"), "the password is wrong"),
                       (run(env_password="wrong-pw"), "the password is wrong")):
        assert p.returncode == 1 and f"this PDF is encrypted: {message}" in p.stderr
        assert "pw" not in p.stdout + p.stderr.replace(str(tmp_path), "")


def test_password_on_a_plain_file_is_ignored(tmp_path):
    path = text_page_pdf(["Open text"]).write(tmp_path / "x.pdf")
    assert murvo.Document(path, password="anything").text == "Open text"


def test_password_must_be_a_str(tmp_path):
    path = text_page_pdf(["x"]).write(tmp_path / "x.pdf")
    with pytest.raises(TypeError) as info:
        murvo.Document(path, password=b"user-pw")
    assert info.value.__notes__ == ["while processing 'password'"]


def test_corpus_encrypted_files(corpus):
    broken = corpus / "broken"
    cases = [("qpdf_enc-R2-V1-U_view-O_master.pdf", "view"),
             ("qpdf_enc-R2-V1-U_view-O_master.pdf", "master"),
             ("qpdf_enc-XI-R6-V5-U_view-O_master.pdf", "view"),
             ("qpdf_enc-XI-R6-V5-U_view-O_master.pdf", "master"),
             ("pdfium_encrypted.pdf", "1234"),
             ("pdfium_encrypted.pdf", "5678")]
    for name, password in cases:
        if not (broken / name).exists():
            continue
        assert len(murvo.Document(broken / name, password=password)) > 0
        with pytest.raises(murvo.PasswordError, match="needed$"):
            murvo.Document(broken / name)
        with pytest.raises(murvo.PasswordError, match="wrong$"):
            murvo.Document(broken / name, password=password + "x")


# ---- bytes, file objects, directories ---------------------------------------------

class NamedReader:
    """A binary file object that is not a real file."""

    def __init__(self, data, name="upload.pdf"):
        self.data = data
        self.name = name

    def read(self):
        return self.data


@pytest.mark.parametrize("wrap", [bytes, bytearray, memoryview, io.BytesIO, NamedReader],
                         ids=["bytes", "bytearray", "memoryview", "BytesIO", "reader"])
def test_pdf_in_memory(wrap):
    data = text_page_pdf(["Hello from memory"]).bytes()
    assert murvo.Document(wrap(data)).text == "Hello from memory"
    assert murvo.extract_text(wrap(data)) == "Hello from memory"
    assert murvo.Document(path=wrap(data)).text == "Hello from memory"


def test_open_binary_file(tmp_path):
    path = text_page_pdf(["From a file object"]).write(tmp_path / "x.pdf")
    with open(path, "rb") as f:
        assert murvo.Document(f).text == "From a file object"


def test_memory_input_errors():
    with pytest.raises(murvo.MurvoError, match="^malformed PDF: couldn't parse input: invalid file header$"):
        murvo.Document(b"not a PDF at all")
    with pytest.raises(TypeError) as info:
        murvo.Document(NamedReader("a str, not bytes"))
    assert str(info.value) == "read() of upload.pdf returned str, not bytes"
    assert info.value.__notes__ == ["while processing 'path'"]
    with pytest.raises(TypeError, match=r"^read\(\) of <file> returned str"):
        murvo.Document(io.StringIO("text mode"))

    class Failing:
        name = "broken-upload"

        def read(self):
            raise OSError("connection reset")

    with pytest.raises(OSError, match="connection reset") as info:
        murvo.extract_text(Failing())
    assert info.value.__notes__ == ["while processing 'path'"]


# ---- annotations and form fields ----------------------------------------------------

def form(pdf: PDF, content: str, *, bbox="0 0 100 20", extra="", font: int | None = None,
         font_body: str = HELVETICA) -> int:
    font = font if font is not None else pdf.add(font_body)
    return pdf.stream(content, f"/Type /XObject /Subtype /Form /BBox [{bbox}] {extra} "
                               f"/Resources << /Font << /F1 {font} 0 R >> >>")


def annotated_pdf(annots: list[str], body: str = "BT /F1 12 Tf 72 700 Td (Body text) Tj ET",
                  pdf: PDF | None = None) -> PDF:
    pdf = pdf or PDF()
    font = pdf.add(HELVETICA)
    refs = " ".join(f"{pdf.add(a)} 0 R" for a in annots)
    content = pdf.stream(body)
    pdf.page(f"/MediaBox [0 0 612 792] /Resources << /Font << /F1 {font} 0 R >> >> "
             f"/Contents {content} 0 R /Annots [{refs}]")
    return pdf


def note(pdf: PDF, text: str, *, rect="300 400 400 420", extra="", ap_extra="",
         bbox="0 0 100 20") -> str:
    ap = form(pdf, f"BT /F1 10 Tf 2 5 Td ({text}) Tj ET", bbox=bbox, extra=ap_extra)
    return f"<< /Type /Annot /Subtype /FreeText /Rect [{rect}] /AP << /N {ap} 0 R >> {extra} >>"


def test_free_text_note_joins_the_page_after_its_content(tmp_path):
    pdf = PDF()
    doc = murvo.Document(annotated_pdf([note(pdf, "A note")], pdf=pdf).write(tmp_path / "x.pdf"))
    page = doc.pages[0]
    assert page.text == "Body text\nA note"
    assert page.verdict == "ok"
    (body, line) = page.lines
    # Drawn at 2, 5 inside a box placed at the rectangle's corner.
    assert line.bbox[0] == pytest.approx(302)
    assert line.baseline == pytest.approx(405)
    assert line.size == pytest.approx(10)
    assert murvo.Document(tmp_path / "x.pdf", annotations=False).text == "Body text"
    assert murvo.extract_text(tmp_path / "x.pdf", annotations=False) == "Body text"


@pytest.mark.parametrize("rect, ap_extra, x, baseline, size", [
    # The box is stretched onto a rectangle twice its size.
    ("300 400 500 440", "", 304, 410, 20),
    # The /Matrix moves the box; the rectangle still receives the moved box.
    ("300 400 400 420", "/Matrix [1 0 0 1 50 0]", 302, 405, 10),
    # A rectangle given with its corners swapped is the same rectangle.
    ("400 420 300 400", "", 302, 405, 10),
])
def test_appearance_placement(tmp_path, rect, ap_extra, x, baseline, size):
    pdf = PDF()
    pdf = annotated_pdf([note(pdf, "Placed", rect=rect, ap_extra=ap_extra)], body="", pdf=pdf)
    (line,) = murvo.Document(pdf.write(tmp_path / "x.pdf")).pages[0].lines
    assert (line.bbox[0], line.baseline, line.size) == pytest.approx((x, baseline, size))


def test_appearance_starts_from_a_clean_state(tmp_path):
    # The page content leaves a scaled CTM, an open q and an open text object.
    pdf = PDF()
    body = "q 0.5 0 0 0.5 0 0 cm BT /F1 12 Tf 144 1400 Td (Body text) Tj"
    pdf = annotated_pdf([note(pdf, "Clean")], body=body, pdf=pdf)
    page = murvo.Document(pdf.write(tmp_path / "x.pdf")).pages[0]
    assert page.text == "Body text\nClean"
    assert page.lines[1].bbox[0] == pytest.approx(302)


@pytest.mark.parametrize("extra, shown", [
    ("/F 1", False),  # invisible
    ("/F 2", False),  # hidden
    ("/F 6", False),
    ("/F 4", True),   # print
    ("/F 32", True),
    ("", True),
])
def test_hidden_annotations(tmp_path, extra, shown):
    pdf = PDF()
    pdf = annotated_pdf([note(pdf, "Maybe", extra=extra)], pdf=pdf)
    text = murvo.Document(pdf.write(tmp_path / "x.pdf")).text
    assert text == ("Body text\nMaybe" if shown else "Body text")


def test_appearance_state_is_chosen_by_as(tmp_path):
    pdf = PDF()
    on = form(pdf, "BT /F1 10 Tf 2 5 Td (Checked) Tj ET")
    off = form(pdf, "BT /F1 10 Tf 2 5 Td (Unchecked) Tj ET")
    states = f"/AP << /N << /On {on} 0 R /Off {off} 0 R >> >>"
    annots = [f"<< /Type /Annot /Subtype /Widget /Rect [300 400 400 420] {states} /AS /Off >>",
              f"<< /Type /Annot /Subtype /Widget /Rect [300 300 400 320] {states} >>",
              f"<< /Type /Annot /Subtype /Popup /Rect [300 200 400 220] /AP << /N {on} 0 R >> >>"]
    pdf = annotated_pdf(annots, pdf=pdf)
    # Without /AS no state is known to be showing; a popup is not drawn.
    assert murvo.Document(pdf.write(tmp_path / "x.pdf")).text == "Body text\nUnchecked"


def test_shared_and_self_drawing_appearances(tmp_path):
    pdf = PDF()
    font = pdf.add(HELVETICA)
    ap = pdf.reserve()
    # The appearance draws itself again: the form depth limit ends it.
    pdf.set(ap, f"<< /Type /XObject /Subtype /Form /BBox [0 0 100 20] "
                f"/Resources << /Font << /F1 {font} 0 R >> /XObject << /Me {ap} 0 R >> >> "
                f"/Length 35 >>\nstream\nBT /F1 10 Tf 2 5 Td (Twice) Tj ET /Me Do\nendstream")
    annots = [f"<< /Type /Annot /Subtype /Stamp /Rect [300 {y} 400 {y + 20}] /AP << /N {ap} 0 R >> >>"
              for y in (400, 300)]
    page = murvo.Document(annotated_pdf(annots, pdf=pdf).write(tmp_path / "x.pdf")).pages[0]
    # Each annotation draws the shared appearance once at its own place.
    assert page.text.split("\n")[:3] == ["Body text", "Twice", "Twice"]
    assert [line.baseline for line in page.lines[1:3]] == pytest.approx([405, 305])


def test_filled_arabic_form(tmp_path):
    pdf = PDF()
    arabic = pdf.add(ARABIC_FONT)
    # A field with its appearance: the value drawn in an Arabic font.
    ap = form(pdf, arabic_ops(["MLH", "BAB"], right=196, y=6), bbox="0 0 200 20", font=arabic)
    name_field = (f"<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [350 600 550 620] "
                  f"/V <FEFF0645064406470020062806270628> /AP << /N {ap} 0 R >> >>")
    # A field with a value but no appearance: the value itself stands in the rectangle.
    parent = pdf.add("<< /FT /Tx /T (city) /V <FEFF06270644062806270628> /DA (/Helv 12 Tf 0 g) >>")
    city_widget = f"<< /Type /Annot /Subtype /Widget /Parent {parent} 0 R /Rect [350 500 550 520] /Q 2 >>"
    empty = "<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [350 450 550 470] >>"
    pdf.catalog_extra = b"/AcroForm << /Fields [] >>"
    pdf = annotated_pdf([name_field, city_widget, empty], pdf=pdf)
    path = pdf.write(tmp_path / "form.pdf")
    page = murvo.Document(path).pages[0]
    assert page.text.split("\n") == ["Body text", logical("MLH") + " " + logical("BAB"),
                                     "\u0627\u0644\u0628\u0627\u0628"]
    assert [line.direction for line in page.lines] == ["ltr", "rtl", "rtl"]
    assert page.lines[2].bbox[2] == pytest.approx(548, abs=1)  # /Q 2: set against the right edge
    assert murvo.Document(path, annotations=False).text == "Body text"


def test_annotation_only_page_on_corpus(corpus):
    path = corpus / "real" / "pdfjs_issue20504.pdf"
    page = murvo.Document(path).pages[0]
    assert "\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645" in page.text.split("\n")
    assert page.verdict != "needs_ocr"
    off = murvo.Document(path, annotations=False).pages[0]
    assert off.reasons == ["no text layer: the page paints no glyphs at all"]
    # The same through the command line.
    import sys

    def run(*args: str) -> subprocess.CompletedProcess:
        return subprocess.run([sys.executable, "-m", "murvo.cli", "--pages", *args, str(path)],
                              capture_output=True, text=True)

    assert "\tneeds_ocr\t" not in run().stdout
    assert "\tneeds_ocr\t" in run("--no-annotations").stdout


# ---- images inside forms -------------------------------------------------------------

GRAY_2x2 = b"\x00\x80\x80\xff"


def image(pdf: PDF) -> int:
    return pdf.stream(GRAY_2x2, "/Type /XObject /Subtype /Image /Width 2 /Height 2 "
                                "/ColorSpace /DeviceGray /BitsPerComponent 8")


def test_image_in_nested_form_at_its_real_placement(tmp_path):
    pdf = PDF()
    img = image(pdf)
    unused = image(pdf)
    inner = pdf.stream("q 20 0 0 10 5 5 cm /Im0 Do Q",
                       f"/Type /XObject /Subtype /Form /BBox [0 0 100 100] "
                       f"/Resources << /XObject << /Im0 {img} 0 R /Im9 {unused} 0 R >> >>")
    outer = pdf.stream("q 1 0 0 1 100 200 cm /Fm1 Do Q",
                       f"/Type /XObject /Subtype /Form /BBox [0 0 1000 1000] /Matrix [2 0 0 2 0 0] "
                       f"/Resources << /XObject << /Fm1 {inner} 0 R >> >>")
    # The page also names the image itself, and draws it once directly.
    content = pdf.stream("q 1 0 0 1 10 10 cm /Fm0 Do Q q 30 0 0 30 500 700 cm /Im0 Do Q")
    pdf.page(f"/MediaBox [0 0 612 792] /Resources << /XObject << /Fm0 {outer} 0 R "
             f"/Im0 {img} 0 R >> >> /Contents {content} 0 R")
    images = murvo.Document(pdf.write(tmp_path / "x.pdf")).pages[0].images
    boxes = sorted(im.bbox for im in images)
    assert boxes == [pytest.approx((220, 420, 260, 440)), pytest.approx((500, 700, 530, 730))]
    assert all(im.width == 2 and im.format == "png" for im in images)
    assert {im.file_name for im in images} == {"Im0.png", "Fm0/Fm1/Im0.png"}


def test_image_only_drawn_in_a_form_is_not_also_reported_undrawn(tmp_path):
    pdf = PDF()
    img = image(pdf)
    fm = pdf.stream("q 10 0 0 10 0 0 cm /Im0 Do Q", "/Type /XObject /Subtype /Form /BBox [0 0 10 10]")
    # The form has no resources of its own: it draws from the page's.
    content = pdf.stream("q 1 0 0 1 50 60 cm /Fm0 Do Q")
    pdf.page(f"/MediaBox [0 0 612 792] /Resources << /XObject << /Fm0 {fm} 0 R /Im0 {img} 0 R >> >> "
             f"/Contents {content} 0 R")
    (im,) = murvo.Document(pdf.write(tmp_path / "x.pdf")).pages[0].images
    assert im.bbox == pytest.approx((50, 60, 60, 70))


def test_images_in_forms_on_corpus(corpus):
    doc = murvo.Document(corpus / "real" / "pdfjs_issue19971.pdf")
    images = [im for page in doc for im in page.images]
    # Seven are drawn by forms; the eighth is painted by a Type 3 glyph.
    assert len(images) == 8
    assert all(im.bbox is not None for im in images)
    assert [im.file_name for im in images if "/F29/" in im.file_name] == ["Xf3/F29/Xg239.png"]


def test_image_painted_by_a_type3_glyph(tmp_path):
    pdf = PDF()
    img = image(pdf)
    proc = pdf.stream("100 0 0 0 0 100 d1 q 100 0 0 50 0 0 cm /Im0 Do Q")
    other = pdf.stream("100 0 d0")
    font = pdf.add(f"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] "
                   f"/FontMatrix [0.01 0 0 0.01 0 0] /FirstChar 97 /LastChar 98 /Widths [100 100] "
                   f"/Encoding << /Differences [97 /pic /blank] >> "
                   f"/CharProcs << /pic {proc} 0 R /blank {other} 0 R >> "
                   f"/Resources << /XObject << /Im0 {img} 0 R >> >> >>")
    # Drawn twice, the second time at twice the size; "b" draws nothing.
    content = pdf.stream("BT /T3 20 Tf 100 500 Td (ab) Tj 2 0 0 2 300 600 Tm (a) Tj ET")
    pdf.page(f"/MediaBox [0 0 612 792] /Resources << /Font << /T3 {font} 0 R >> >> "
             f"/Contents {content} 0 R")
    images = murvo.Document(pdf.write(tmp_path / "x.pdf")).pages[0].images
    assert sorted(im.bbox for im in images) == [pytest.approx((100, 500, 120, 510)),
                                                pytest.approx((300, 600, 340, 620))]
    assert {im.file_name for im in images} == {"T3/Im0.png"}


# ---- words and boxes --------------------------------------------------------------

# Helvetica with widths, so that glyphs advance: 500 units for every code.
LATIN_FONT = ("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
              "/FirstChar 32 /LastChar 126 /Widths [" + " ".join(["500"] * 95) + "] >>")


def test_latin_words(tmp_path):
    pdf = PDF()
    font = pdf.add(LATIN_FONT)
    content = pdf.stream("BT /F1 10 Tf 72 700 Td (Hello big world) Tj 0 -20 Td (Second line) Tj ET")
    pdf.page(f"/MediaBox [0 0 612 792] /Resources << /Font << /F1 {font} 0 R >> >> "
             f"/Contents {content} 0 R")
    doc = murvo.Document(pdf.write(tmp_path / "x.pdf"))
    page = doc.pages[0]
    words = page.words
    assert [w.text for w in words] == ["Hello", "big", "world", "Second", "line"]
    # Twice the type size apart, the lines make two blocks.
    assert [(w.line, w.block) for w in words] == [(0, 0)] * 3 + [(1, 1)] * 2
    first = page.lines[0]
    assert " ".join(w.text for w in first.words) == first.text
    x0s = [w.bbox[0] for w in first.words]
    assert x0s == pytest.approx([72, 102, 122])  # 5 points a character, spaces included
    for w in first.words:
        assert first.bbox[0] - 1e-9 <= w.bbox[0] < w.bbox[2] <= first.bbox[2] + 1e-9
        assert (w.bbox[1], w.bbox[3]) == pytest.approx((first.bbox[1], first.bbox[3]))
    # Boxes of neighbouring words do not overlap.
    assert all(a.bbox[2] < b.bbox[0] for a, b in zip(first.words, first.words[1:]))
    assert str(words[0]) == "Hello" and repr(words[0]) == '<Word "Hello">'
    assert page.words[0] is words[0]  # made once, same objects on every call
    # The block's own lines carry the same positions.
    block = page.blocks[1]
    assert [(w.text, w.line, w.block) for w in block.lines[0].words] == [("Second", 1, 1), ("line", 1, 1)]


def test_arabic_words_read_right_to_left(tmp_path):
    pdf = PDF()
    font = pdf.add(ARABIC_FONT)
    content = pdf.stream(arabic_ops(["BAB", "MLH", "AB"], right=500, y=700, size=20))
    pdf.page(f"/MediaBox [0 0 612 792] /Resources << /Font << /F1 {font} 0 R >> >> "
             f"/Contents {content} 0 R")
    (line,) = murvo.Document(pdf.write(tmp_path / "x.pdf")).pages[0].lines
    assert [w.text for w in line.words] == [logical("BAB"), logical("MLH"), logical("AB")]
    # The first word is the rightmost: 3 glyphs of 10 points from x = 500.
    boxes = [w.bbox for w in line.words]
    assert boxes[0][0] == pytest.approx(470) and boxes[0][2] == pytest.approx(500)
    assert boxes[1][2] == pytest.approx(450) and boxes[2][2] == pytest.approx(400)


def test_json_words_only_when_asked(tmp_path):
    pdf = PDF()
    font = pdf.add(LATIN_FONT)
    content = pdf.stream("BT /F1 10 Tf 72 700 Td (Hello big world) Tj ET")
    pdf.page(f"/MediaBox [0 0 612 792] /Resources << /Font << /F1 {font} 0 R >> >> "
             f"/Contents {content} 0 R")
    doc = murvo.Document(pdf.write(tmp_path / "x.pdf"))
    plain = json.loads(doc.to_json())
    (line,) = plain["pages"][0]["blocks"][0]["lines"]
    assert "words" not in line
    assert tuple(line["bbox"]) == doc.pages[0].lines[0].bbox
    value = json.loads(doc.to_json(words=True))
    (line,) = value["pages"][0]["blocks"][0]["lines"]
    assert list(line)[-1] == "words"
    assert [(w["text"], tuple(w["bbox"])) for w in line["words"]] == [
        (w.text, w.bbox) for w in doc.pages[0].words]
    assert doc.to_json(words=False) == doc.to_json()
    with pytest.raises(TypeError) as info:
        doc.to_json(words=1)
    assert info.value.__notes__ == ["while processing 'words'"]


def test_words_on_corpus_rebuild_every_line(corpus):
    for path in sorted((corpus / "real").glob("*.pdf"))[:15]:
        for page in murvo.Document(path):
            for line in page.lines:
                assert " ".join(w.text for w in line.words) == line.text, path.name


# ---- metadata and outline -----------------------------------------------------------

def utf16(text: str) -> str:
    return "<FEFF" + text.encode("utf-16-be").hex().upper() + ">"


def test_metadata_and_outline(tmp_path):
    pdf = PDF()
    for _ in range(3):
        pdf.page("/MediaBox [0 0 612 792]")
    p1, p2, p3 = pdf.pages
    outlines = pdf.reserve()
    o1, o1a, o2, o3 = (pdf.reserve() for _ in range(4))
    pdf.set(outlines, f"<< /Type /Outlines /First {o1} 0 R /Last {o3} 0 R /Count 3 >>")
    pdf.set(o1, f"<< /Title {utf16('مقدمة')} /Parent {outlines} 0 R /Next {o2} 0 R "
                f"/First {o1a} 0 R /Dest [{p1} 0 R /Fit] >>")
    pdf.set(o1a, b"<< /Title (Sub \x84 one) /Parent %d 0 R /Dest /chap3 >>" % o1)
    pdf.set(o2, f"<< /Title (Second) /Next {o3} 0 R /A << /S /GoTo /D (intro) >> >>")
    # The last entry points back at the first: the cycle ends the list.
    pdf.set(o3, f"<< /Title (Nowhere) /Next {o1} 0 R /A << /S /URI /URI (http://x) >> >>")
    pdf.catalog_extra = (f"/Outlines {outlines} 0 R /Dests << /chap3 [{p3} 0 R /XYZ 0 0 0] >> "
                         f"/Names << /Dests << /Kids [<< /Limits [(a) (z)] /Names [(intro) << /D [{p2} 0 R /Fit] >>] >>] >> >>"
                         ).encode()
    info = pdf.add(f"<< /Title {utf16('تقرير سنوي')} /Author (Ann \x92 Co) /Keywords 42 "
                   f"/CreationDate (D:20240131120000+03'00') /Producer <EFBBBF{'محرر'.encode().hex()}> >>")
    pdf.trailer_extra = f"/Info {info} 0 R"
    doc = murvo.Document(pdf.write(tmp_path / "x.pdf"))
    assert doc.metadata == {
        "title": "تقرير سنوي", "author": "Ann \u2122 Co", "subject": None, "keywords": None,
        "creator": None, "producer": "محرر", "creation_date": "D:20240131120000+03'00'",
        "modification_date": None}
    assert doc.outline == [(1, "مقدمة", 1), (2, "Sub \u2014 one", 3), (1, "Second", 2),
                           (1, "Nowhere", None)]
    assert doc.metadata is not doc.metadata and doc.outline is not doc.outline


def test_no_metadata_no_outline(tmp_path):
    doc = murvo.Document(text_page_pdf(["x"]).write(tmp_path / "x.pdf"))
    assert set(doc.metadata.values()) == {None}
    assert doc.outline == []


# ---- the module ------------------------------------------------------------------------

def test_version_and_all():
    project = tomllib.loads((ROOT / "pyproject.toml").read_text(encoding="utf-8"))["project"]
    assert murvo.__version__ == project["version"]
    assert sorted(murvo.__all__) == murvo.__all__
    public = {n for n in vars(murvo) if not n.startswith("_")} - {"cli", "dask"}  # submodules
    assert set(murvo.__all__) == public
    assert issubclass(murvo.PasswordError, murvo.MurvoError)
    assert murvo.PasswordError.__module__ == "murvo"


def test_stub_matches_the_module(tmp_path):
    # mypy's stubtest compares the stub with the imported module, every name
    # and signature; scripts/install-deps installs mypy.
    import os
    import sys

    package_dir = Path(murvo.__file__).resolve().parent.parent
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([str(package_dir), *sys.path]))
    p = subprocess.run([sys.executable, "-m", "mypy.stubtest", "murvo"], capture_output=True,
                       text=True, env=env, cwd=tmp_path)
    assert p.returncode == 0, p.stdout + p.stderr
