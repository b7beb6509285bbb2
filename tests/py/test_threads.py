"""Extraction releases the interpreter lock, so callers run it from many
threads: the results must not depend on what else runs at the same time."""

from __future__ import annotations

import threading
from pathlib import Path

import pytest

import murvo

THREADS = 8
ROUNDS = 3


def _files(corpus: Path) -> list[Path]:
    return sorted(p for d in ("generated", "real", "broken") for p in (corpus / d).rglob("*.pdf"))


def _outcome(path: Path) -> str:
    try:
        doc = murvo.Document(path)
    except (murvo.MurvoError, OSError, IndexError) as e:
        return f"{type(e).__name__}: {e}"
    return doc.to_json() + doc.to_html() + doc.text + repr(doc.pages_needing_ocr)


def test_corpus_on_eight_threads_matches_a_sequential_run(corpus):
    files = _files(corpus)
    expected = [_outcome(p) for p in files]
    differences: list[str] = []
    errors: list[BaseException] = []
    start = threading.Barrier(THREADS)

    def worker(t: int) -> None:
        try:
            start.wait()
            for _ in range(ROUNDS):
                # Each thread starts at its own place in the list, so many
                # different files are extracted at the same moment.
                for k in range(len(files)):
                    i = (k + t * len(files) // THREADS) % len(files)
                    if _outcome(files[i]) != expected[i]:
                        differences.append(f"{files[i].name} on thread {t}")
        except BaseException as e:  # noqa: BLE001 - reported below
            errors.append(e)

    threads = [threading.Thread(target=worker, args=(t,)) for t in range(THREADS)]
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    assert not errors, errors
    assert not differences, differences


def test_extract_text_and_rendering_overlap_on_one_document(corpus):
    # One document's renderings (which also release the lock) running while
    # other threads extract: the shared Document is only read.
    path = corpus / "generated" / "xelatex" / "twocol.pdf"
    doc = murvo.Document(path)
    want_json, want_html, want_text = doc.to_json(), doc.to_html(), murvo.extract_text(path)
    bad: list[str] = []

    def worker(t: int) -> None:
        for _ in range(10):
            if t % 2:
                if doc.to_json() != want_json or doc.to_html() != want_html:
                    bad.append(f"render on {t}")
            elif murvo.extract_text(path) != want_text:
                bad.append(f"extract on {t}")

    threads = [threading.Thread(target=worker, args=(t,)) for t in range(THREADS)]
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    assert not bad, bad


def tagged_pdf(tmp_path: Path, count: int) -> Path:
    """`count` pages of two lines each, whose structure tree reads the lower
    line first; every fourth page also uses a second font."""
    from pdfgen import HELVETICA, PDF

    pdf = PDF()
    font = pdf.add(HELVETICA)
    other = pdf.add(HELVETICA.replace("Helvetica", "Times-Roman"))
    kids = []
    for n in range(1, count + 1):
        ops = (f"/P <</MCID 0>> BDC BT /F1 12 Tf 72 700 Td (Top{n}) Tj ET EMC "
               f"/P <</MCID 1>> BDC BT /F1 12 Tf 72 600 Td (Bottom{n}) Tj ET EMC")
        fonts = f"/F1 {font} 0 R"
        if n % 4 == 0:
            ops += " BT /F2 9 Tf 72 100 Td (n) Tj ET"
            fonts += f" /F2 {other} 0 R"
        content = pdf.stream(ops)
        page = pdf.page(f"/MediaBox [0 0 612 792] /Resources << /Font << {fonts} >> >> /Contents {content} 0 R")
        for mcid in (1, 0):
            kids.append(pdf.add(f"<< /Type /StructElem /S /P /Pg {page} 0 R /K {mcid} >>"))
    root = pdf.add("<< /Type /StructTreeRoot /K [" + " ".join(f"{k} 0 R" for k in kids) + "] >>")
    pdf.catalog_extra = f"/StructTreeRoot {root} 0 R".encode()
    return pdf.write(tmp_path / "tagged.pdf")


def test_pages_on_several_threads_give_the_one_thread_result(tmp_path):
    path = tagged_pdf(tmp_path, 30)
    one = murvo.Document(path, threads=1)
    assert [p.number for p in one] == list(range(1, 31))
    assert all(p.tagged and p.lines[0].text == f"Bottom{p.number}" for p in one)
    want = (one.to_json(), one.to_html(), one.text)
    for threads in (None, 2, 3, 50):
        for _ in range(4):
            doc = murvo.Document(path, threads=threads)
            assert (doc.to_json(), doc.to_html(), doc.text) == want, threads
            assert murvo.extract_text(path, threads=threads) == one.text
    for pages in ([2, 9, 30], [1], range(10, 20)):
        alone = murvo.Document(path, threads=1, pages=pages).to_json()
        assert murvo.Document(path, threads=2, pages=pages).to_json() == alone


def test_long_corpus_documents_on_all_cores_match_one_thread(corpus):
    files = sorted((corpus / "throughput").glob("*.pdf"))
    if not files:
        pytest.skip("no throughput files in the corpus")
    for path in files:
        assert murvo.Document(path).to_json() == murvo.Document(path, threads=1).to_json(), path.name


def test_callers_on_many_threads_each_using_every_core(tmp_path):
    # Eight callers each asking for every core share one pool of helpers;
    # what each gets must not depend on the others.
    path = tagged_pdf(tmp_path, 12)
    want = murvo.Document(path, threads=1).to_json()
    bad: list[str] = []

    def worker(t: int) -> None:
        for _ in range(5):
            if murvo.Document(path, threads=None).to_json() != want:
                bad.append(f"thread {t}")

    threads = [threading.Thread(target=worker, args=(t,)) for t in range(THREADS)]
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    assert not bad, bad
