"""The module, Document and Page: construction, errors, lookups and reprs."""

import errno
import os
import pathlib
import resource
import sys

import pytest

import murvo
from pdfgen import PDF, text_page_pdf

DATA = pathlib.Path(__file__).parent / "data"


def empty_pages_pdf(tmp_path, boxes, name="pages.pdf"):
    """A PDF whose pages paint nothing, one per entry of `boxes` (page dictionary entries)."""
    pdf = PDF()
    for entries in boxes:
        pdf.page(entries)
    return pdf.write(tmp_path / name)


def test_module_surface():
    assert murvo.__doc__ == "Arabic PDF text extraction without OCR."
    assert issubclass(murvo.MurvoError, Exception)
    assert murvo.MurvoError.__module__ == "murvo"
    assert murvo.MurvoError.__name__ == "MurvoError"
    assert murvo.MurvoError.__doc__ == "Raised when a PDF cannot be parsed."
    assert murvo.Document.__module__ == "murvo" and murvo.Page.__module__ == "murvo"
    assert murvo.Document.__text_signature__ == '(path, *, order="auto", threads=None, pages=None, password=None, annotations=True)'
    assert murvo.Document.__doc__.startswith("An extracted PDF document.\n\nExtraction happens once")
    assert murvo.extract_text.__text_signature__ == '(path, *, order="auto", threads=None, pages=None, password=None, annotations=True)'
    assert murvo.extract_text.__doc__ == (
        "Extract a document's text in one call.\n\nEquivalent to `Document(path).text`, "
        "and the simplest way in.")
    assert murvo.Page.__doc__ == "One page of a document."
    assert murvo.Document.page.__text_signature__ == "($self, number)"
    assert murvo.Page.needs_ocr.__doc__ == (
        "True when this page has no usable text layer and should go to OCR.")
    assert murvo.Page.verdict.__doc__ == '`"ok"`, `"degraded"` or `"needs_ocr"`.'


def test_only_document_can_be_created():
    with pytest.raises(TypeError, match=r"^cannot create 'murvo.Page' instances$"):
        murvo.Page()


@pytest.mark.parametrize("call, message", [
    (lambda: murvo.Document(), "Document.__new__() missing 1 required positional argument: 'path'"),
    (lambda: murvo.Document("a", "b"),
     "Document.__new__() takes 1 positional arguments but 2 were given"),
    (lambda: murvo.Document("a", path="b"),
     "Document.__new__() got multiple values for argument 'path'"),
    (lambda: murvo.Document(pth="a"), "Document.__new__() got an unexpected keyword argument 'pth'"),
    (lambda: murvo.extract_text(), "extract_text() missing 1 required positional argument: 'path'"),
])
def test_call_errors(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


def test_path_forms(tmp_path):
    path = empty_pages_pdf(tmp_path, [""])

    class BytesPath:
        def __fspath__(self) -> bytes:
            return os.fsencode(path)

    # bytes are the PDF itself; a path given as bytes goes through __fspath__.
    for arg in (str(path), path, BytesPath()):
        assert len(murvo.Document(arg)) == 1
    with pytest.raises(murvo.MurvoError, match="^malformed PDF: "):
        murvo.Document(os.fsencode(path))
    assert len(murvo.Document(path=str(path))) == 1
    with pytest.raises(TypeError) as info:
        murvo.Document(42)
    assert info.value.__notes__ == ["while processing 'path'"]
    with pytest.raises(ValueError) as info:
        murvo.Document("bad\0path.pdf")
    assert info.value.__notes__ == ["while processing 'path'"]


def test_missing_file(tmp_path):
    path = tmp_path / "nope.pdf"
    for call in (murvo.Document, murvo.extract_text):
        with pytest.raises(FileNotFoundError) as info:
            call(path)
        assert info.value.args == (f"could not read `{path}`: No such file or directory",)


def test_other_os_errors_are_plain_oserror(tmp_path):
    # A path through a regular file fails with ENOTDIR: neither not-found nor permission.
    regular = tmp_path / "file"
    regular.write_bytes(b"x")
    with pytest.raises(OSError) as info:
        murvo.Document(regular / "x.pdf")
    assert type(info.value) is OSError
    assert str(info.value) == f"could not read `{regular / 'x.pdf'}`: {os.strerror(errno.ENOTDIR)}"


def test_permission_denied(tmp_path):
    path = text_page_pdf(["secret"]).write(tmp_path / "secret.pdf")
    path.chmod(0)
    if os.geteuid() != 0:
        with pytest.raises(PermissionError, match="^could not read `.*`: Permission denied$"):
            murvo.Document(path)
        return
    # Root reads anything: check the mapping in a child that drops its privileges.
    pid = os.fork()
    if pid == 0:
        code = 1
        try:
            os.setgid(65534)
            os.setuid(65534)
            try:
                murvo.Document(path)
            except PermissionError as e:
                code = 0 if str(e) == f"could not read `{path}`: Permission denied" else 2
        finally:
            os._exit(code)
    _, status = os.waitpid(pid, 0)
    assert os.waitstatus_to_exitcode(status) == 0


@pytest.mark.parametrize("content, message", [
    (b"hello, this is not a PDF\n", "malformed PDF: couldn't parse input: invalid file header"),
    (b"", "malformed PDF: couldn't parse input: invalid file header"),
    (b"%PDF-1.7\n1 0 obj\n<< /Type /Cat", "malformed PDF: couldn't parse input: invalid file trailer"),
])
def test_malformed_files(tmp_path, content, message):
    path = tmp_path / "bad.pdf"
    path.write_bytes(content)
    with pytest.raises(murvo.MurvoError) as info:
        murvo.Document(path)
    assert info.value.args == (message,)


def test_directory_is_refused_like_open(tmp_path):
    for call in (murvo.Document, murvo.extract_text):
        with pytest.raises(IsADirectoryError) as info:
            call(tmp_path)
        assert str(info.value) == f"could not read `{tmp_path}`: Is a directory"


def test_truncated_and_repairable(tmp_path):
    good = text_page_pdf(["Hello"]).bytes()
    truncated = tmp_path / "truncated.pdf"
    truncated.write_bytes(good[: len(good) // 3])
    with pytest.raises(murvo.MurvoError, match="^malformed PDF: "):
        murvo.Document(truncated)
    # A cross-reference table with wrong offsets is rebuilt by the reader.
    broken_xref = tmp_path / "xref.pdf"
    broken_xref.write_bytes(good.replace(b" 00000 n ", b" 99999 n ").replace(
        b"startxref\n", b"startxref\n1"))
    assert len(murvo.Document(broken_xref)) == 1


def test_encryption():
    assert len(murvo.Document(DATA / "encrypted-empty-user-password.pdf")) == 1
    with pytest.raises(murvo.PasswordError, match="^this PDF is encrypted: a password is needed$"):
        murvo.Document(DATA / "encrypted-user-password.pdf")


def test_document_without_pages(tmp_path):
    doc = murvo.Document(empty_pages_pdf(tmp_path, []))
    assert len(doc) == 0
    assert doc.text == "" and doc.confidence == 0.0
    assert doc.pages == [] and doc.pages_needing_ocr == [] and list(doc) == []
    assert repr(doc) == "<Document 0 page(s), confidence=0.00, 0 needing OCR>"


def test_pages_geometry_and_lookup(tmp_path):
    path = empty_pages_pdf(tmp_path, [
        "/MediaBox [0 0 612 792]",
        "/MediaBox [612 792 0 0] /Rotate 90",
        "/MediaBox [0 0 612]",
        "/Rotate -90",
        "/MediaBox [0 0 595.276 841.89] /Rotate 45",
    ])
    doc = murvo.Document(path)
    assert len(doc) == 5
    sizes = [(p.number, p.width, p.height, p.rotation) for p in doc]
    assert sizes == [
        (1, 612.0, 792.0, 0),
        (2, 612.0, 792.0, 90),
        (3, 595.276, 841.89, 0),
        (4, 595.276, 841.89, 270),
        (5, 595.2760009765625, 841.8900146484375, 0),
    ]
    assert doc.page(2) is doc.pages[1] and doc.page(number=2) is doc.page(2)
    assert doc.pages is not doc.pages and doc.pages == doc.pages
    assert repr(doc.page(3)) == "<Page 3 595x842pt needs_ocr confidence=0.00>"
    # Pages that paint nothing need OCR and say why.
    page = doc.page(1)
    assert page.verdict == "needs_ocr" and page.needs_ocr and page.confidence == 0.0
    assert page.reasons == ["no text layer: the page paints no glyphs at all"]
    assert page.reasons is not page.reasons
    assert page.text == "" and str(page) == page.text
    assert page.lines == [] and page.blocks == [] and page.images == [] and page.tables == []
    assert page.tagged is False
    assert doc.pages_needing_ocr == [1, 2, 3, 4, 5]
    assert repr(doc) == "<Document 5 page(s), confidence=0.00, 5 needing OCR>"


@pytest.mark.parametrize("number, error, message", [
    (0, IndexError, "no page 0"),
    (6, IndexError, "no page 6"),
    (-1, OverflowError, None),
    (2**32, OverflowError, None),
    ("1", TypeError, None),
    (1.0, TypeError, None),
])
def test_page_lookup_errors(tmp_path, number, error, message):
    doc = murvo.Document(empty_pages_pdf(tmp_path, [""] * 5))
    with pytest.raises(error) as info:
        doc.page(number)
    if message:
        assert str(info.value) == message
    else:
        assert info.value.__notes__ == ["while processing 'number'"]


def test_page_call_errors(tmp_path):
    doc = murvo.Document(empty_pages_pdf(tmp_path, [""]))
    with pytest.raises(TypeError, match=r"^Document.page\(\) missing 1 required positional argument: 'number'$"):
        doc.page()
    with pytest.raises(TypeError, match=r"^Document.page\(\) takes 1 positional arguments but 2 were given$"):
        doc.page(1, 2)


def test_reprs_follow_the_values(tmp_path):
    doc = murvo.Document(text_page_pdf(["Hello"]).write(tmp_path / "t.pdf"))
    page = doc.page(1)
    assert repr(page) == f"<Page 1 612x792pt {page.verdict} confidence={page.confidence:.2f}>"
    assert repr(doc) == (f"<Document 1 page(s), confidence={doc.confidence:.2f}, "
                         f"{len(doc.pages_needing_ocr)} needing OCR>")
    assert murvo.extract_text(tmp_path / "t.pdf") == doc.text


def test_failing_extractions_do_not_leak(tmp_path):
    bad = tmp_path / "bad.pdf"
    bad.write_bytes(b"%PDF-1.4\n1 0 obj << /Type /Catalog")
    missing = tmp_path / "missing.pdf"

    def churn(n):
        for _ in range(n):
            for path, error in ((bad, murvo.MurvoError), (missing, FileNotFoundError)):
                try:
                    murvo.Document(path)
                except error:
                    pass

    churn(300)
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    churn(3000)
    after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    assert after - before < 4096, f"resident size grew by {after - before} KiB"


def numbered_pages_pdf(tmp_path, count):
    """`count` pages, each showing its own number as "Page N"."""
    from pdfgen import HELVETICA, PDF

    pdf = PDF()
    font = pdf.add(HELVETICA)
    for n in range(1, count + 1):
        content = pdf.stream(f"BT /F1 12 Tf 72 700 Td (Page {n}) Tj ET")
        pdf.page(f"/MediaBox [0 0 612 792] /Resources << /Font << /F1 {font} 0 R >> >> /Contents {content} 0 R")
    return pdf.write(tmp_path / "numbered.pdf")


@pytest.mark.parametrize("pages, held, runs", [
    ([3, 1, 3], [1, 3], "pages 1, 3"),
    (range(4, 8), [4, 5, 6, 7], "pages 4-7"),
    ((n for n in (9, 2, 3, 4, 8)), [2, 3, 4, 8, 9], "pages 2-4, 8-9"),
    ([6], [6], "page 6"),
])
def test_document_holds_only_the_pages_asked_for(tmp_path, pages, held, runs):
    path = numbered_pages_pdf(tmp_path, 9)
    doc = murvo.Document(path, pages=pages)
    assert len(doc) == len(held) and [p.number for p in doc] == held
    assert [p.number for p in doc.pages] == held
    assert [p.text for p in doc] == [f"Page {n}" for n in held]
    assert doc.page(held[-1]) is doc.pages[-1]
    assert doc.text == "\n\n".join(f"Page {n}" for n in held)
    assert murvo.extract_text(path, pages=held) == doc.text
    assert f'"page_count": {len(held)}' in doc.to_json()
    missing = next(n for n in range(1, 10) if n not in held)
    with pytest.raises(IndexError) as e:
        doc.page(missing)
    assert str(e.value) == f"no page {missing}: this Document holds only {runs}"


@pytest.mark.parametrize("pages, first_missing", [([2, 10], 10), ([12, 11], 11), (range(10, 15), 10),
                                                  ([range(12, 20)], 12)])
def test_pages_past_the_end_raise_index_error_naming_the_page_count(tmp_path, pages, first_missing):
    path = numbered_pages_pdf(tmp_path, 9)
    for call in (murvo.Document, murvo.extract_text):
        with pytest.raises(IndexError) as e:
            call(path, pages=pages)
        assert str(e.value) == f"page {first_missing} does not exist in this document (it has 9 pages)"


def test_ranges_are_clipped_to_the_document(tmp_path):
    """A range reaches as far as the document goes, as a slice does; listed
    numbers and ranges mix."""
    path = numbered_pages_pdf(tmp_path, 9)
    assert [p.number for p in murvo.Document(path, pages=range(8, 2**40))] == [8, 9]
    assert [p.number for p in murvo.Document(path, pages=[1, range(7, 100), 3])] == [1, 3, 7, 8, 9]
    assert [p.number for p in murvo.Document(path, pages=[2, range(20, 30)])] == [2]
    with pytest.raises(ValueError, match="pages names no page"):
        murvo.Document(path, pages=range(5, 5))


def test_document_of_every_page_keeps_the_plain_missing_page_message(tmp_path):
    doc = murvo.Document(numbered_pages_pdf(tmp_path, 3))
    with pytest.raises(IndexError, match=r"^no page 4$"):
        doc.page(4)
