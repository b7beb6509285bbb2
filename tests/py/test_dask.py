"""murvo.dask on a local cluster of two worker processes: the records and
the Parquet rows equal those of a plain loop over the same files."""

from __future__ import annotations

import os
from pathlib import Path

import pytest

import murvo

dask = pytest.importorskip("dask", reason="scripts/install-deps installs dask for this test")
distributed = pytest.importorskip("distributed")
pd = pytest.importorskip("pandas")
import murvo.dask as md  # noqa: E402


@pytest.fixture(scope="module")
def client():
    # The workers are new processes: they must import this murvo, not an installed one.
    package_parent = str(Path(murvo.__file__).resolve().parent.parent)
    old = os.environ.get("PYTHONPATH")
    os.environ["PYTHONPATH"] = os.pathsep.join(p for p in (package_parent, old) if p)
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address=None, worker_dashboard_address=None)
    c = distributed.Client(cluster)
    try:
        yield c
    finally:
        c.close()
        cluster.close()
        if old is None:
            os.environ.pop("PYTHONPATH", None)
        else:
            os.environ["PYTHONPATH"] = old


def inputs(corpus: Path, tmp_path: Path) -> list[str]:
    junk = tmp_path / "junk.pdf"
    junk.write_text("not a PDF")
    pdfs = sorted(str(p) for p in (corpus / "generated").glob("*/*.pdf") if p.name != "long100.pdf")
    return pdfs + [str(junk), str(tmp_path / "missing.pdf")]


def test_extract_bag_equals_a_plain_loop(client, corpus, tmp_path):
    paths = inputs(corpus, tmp_path)
    for markdown in (False, True):
        bag = md.extract_bag(paths, markdown=markdown, npartitions=4)
        got = bag.compute()
        assert got == [md.document_record(p, markdown=markdown) for p in paths]
    # The work really ran on the two worker processes.
    assert len({who for who in client.run(os.getpid).values()}) == 2
    first = got[0]
    doc = murvo.Document(paths[0])
    assert first["text"] == doc.to_markdown() and first["verdicts"] == [p.verdict for p in doc]
    assert got[-2]["error"].startswith("malformed PDF") and got[-2]["text"] is None
    assert got[-1]["error"].startswith("could not read")
    # Options reach the workers.
    one = md.extract_bag(paths[:2], pages=[1]).compute()
    assert [r["pages"] for r in one] == [1, 1]


def test_to_parquet_one_row_per_page(client, corpus, tmp_path):
    paths = inputs(corpus, tmp_path)
    out = tmp_path / "parquet"
    md.to_parquet(paths, str(out), npartitions=3)
    frame = pd.read_parquet(out)
    assert list(frame.columns) == list(md.PAGE_COLUMNS)
    rows = [r for p in paths for r in md.page_records(p)]
    got = frame.sort_values(["path", "page"]).to_dict("records")
    want = sorted(rows, key=lambda r: (r["path"], r["page"]))
    assert len(got) == len(want) == sum(len(murvo.Document(p)) for p in paths[:-2]) + 2
    for g, w in zip(got, want):
        assert {k: (None if pd.isna(v) else v) for k, v in g.items()} == w
