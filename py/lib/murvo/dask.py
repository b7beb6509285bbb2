"""murvo on a Dask cluster: an archive of PDFs extracted by many workers.

Install with ``pip install murvo[dask]``; every worker needs murvo too.

    from dask.distributed import Client
    import murvo.dask

    client = Client("scheduler:8786")          # or Client() for this machine
    bag = murvo.dask.extract_bag(paths, markdown=True)
    bag.filter(lambda r: r["pages_needing_ocr"]).pluck("path").compute()
    murvo.dask.to_parquet(paths, "s3://bucket/text/")   # one row per page

Each document is opened once, by the worker that runs it; a file that cannot
be read gives a record with its error instead of failing the computation.
"""

from __future__ import annotations

import glob
import os
from collections.abc import Iterable
from typing import Any

import dask.bag as db

import murvo

__all__ = ["extract_bag", "to_parquet", "document_record", "page_records"]

# Parquet columns of to_parquet, in order, with their pandas types.
PAGE_COLUMNS = {
    "path": "string",
    "page": "int64",
    "verdict": "string",
    "confidence": "float64",
    "text": "string",
    "error": "string",
}


def _paths(paths: str | os.PathLike | Iterable[str | os.PathLike]) -> list[str]:
    """A glob pattern (a str with wildcards) or an iterable of paths."""
    if isinstance(paths, (str, os.PathLike)):
        text = os.fspath(paths)
        if glob.has_magic(text):
            return sorted(glob.glob(text, recursive=True))
        return [text]
    return [os.fspath(p) for p in paths]


def document_record(path: str, *, markdown: bool = False, **options: Any) -> dict[str, Any]:
    """One document as a plain dict: path, text (Markdown when asked),
    pages, verdicts (one per page, in order), pages_needing_ocr, error."""
    try:
        doc = murvo.Document(path, **options)
    except (OSError, murvo.MurvoError, IndexError, ValueError, TypeError) as exc:
        return {"path": path, "text": None, "pages": 0, "verdicts": [], "pages_needing_ocr": [],
                "error": str(exc) or type(exc).__name__}
    return {
        "path": path,
        "text": doc.to_markdown() if markdown else doc.text,
        "pages": len(doc),
        "verdicts": [p.verdict for p in doc],
        "pages_needing_ocr": list(doc.pages_needing_ocr),
        "error": None,
    }


def page_records(path: str, **options: Any) -> list[dict[str, Any]]:
    """One row per page: path, page, verdict, confidence, text (empty for a
    page needing OCR), error; a document that failed gives one row with
    page 0 and its error."""
    try:
        doc = murvo.Document(path, **options)
    except (OSError, murvo.MurvoError, IndexError, ValueError, TypeError) as exc:
        return [{"path": path, "page": 0, "verdict": None, "confidence": 0.0, "text": None,
                 "error": str(exc) or type(exc).__name__}]
    return [{"path": path, "page": p.number, "verdict": p.verdict, "confidence": p.confidence,
             "text": "" if p.needs_ocr else p.text, "error": None} for p in doc]


def extract_bag(paths: str | os.PathLike | Iterable[str | os.PathLike], *,
                markdown: bool = False, npartitions: int | None = None,
                **options: Any) -> db.Bag:
    """A dask bag of document_record() dicts, one per path, extracted where
    the bag is computed. `options` are murvo.Document's (order, threads,
    pages, password, annotations)."""
    items = _paths(paths)
    parts = npartitions or max(1, min(len(items), 256))
    return db.from_sequence(items, npartitions=parts).map(document_record, markdown=markdown,
                                                         **options)


def to_parquet(paths: str | os.PathLike | Iterable[str | os.PathLike], out_dir: str, *,
               npartitions: int | None = None, **options: Any) -> None:
    """Extracts every path and writes one row per page as Parquet files in
    out_dir (any location dask.dataframe writes to), with the columns
    path, page, verdict, confidence, text and error."""
    import pandas as pd  # type: ignore[import-untyped,unused-ignore]

    items = _paths(paths)
    parts = npartitions or max(1, min(len(items), 256))
    bag = db.from_sequence(items, npartitions=parts).map(page_records, **options).flatten()
    meta = pd.DataFrame({name: pd.Series(dtype=kind) for name, kind in PAGE_COLUMNS.items()})
    frame = bag.to_dataframe(meta=meta)
    frame.to_parquet(out_dir, write_index=False)
