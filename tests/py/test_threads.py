"""Extraction releases the interpreter lock, so callers run it from many
threads: the results must not depend on what else runs at the same time."""

from __future__ import annotations

import threading
from pathlib import Path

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
