"""The murvo command on many inputs: the output tree, resuming, parallel
runs, the report, exit codes, the progress bar, standard input, and the
extraction options it hands to murvo.Document."""

from __future__ import annotations

import json
import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

import murvo
from murvo import cli
from pdfgen import PDF
from test_cli import err, out, run, with_newline
from test_objects import LATIN_FONT, escape, text_page_pdf


def pages_pdf(texts: list[str]) -> PDF:
    """One page per text, each showing its text in Helvetica."""
    pdf = PDF()
    font = pdf.add(LATIN_FONT)
    for text in texts:
        content = pdf.stream(f"BT /F1 12 Tf 1 0 0 1 72 700 Tm ({escape(text)}) Tj ET")
        pdf.page(f"/MediaBox [0 0 612 792] /Resources << /Font << /F1 {font} 0 R >> >> "
                 f"/Contents {content} 0 R")
    return pdf


def blank_second_page(text: str) -> PDF:
    pdf = text_page_pdf([text])
    pdf.page("/MediaBox [0 0 612 792]")  # nothing on it: needs OCR
    return pdf


@pytest.fixture
def tree(tmp_path) -> Path:
    """in/a.pdf, in/sub/b.PDF, in/sub/deeper/c.pdf, in/notes.txt and other/d.pdf."""
    root = tmp_path / "in"
    for rel, text in [("a.pdf", "Alpha"), ("sub/b.PDF", "Bravo"), ("sub/deeper/c.pdf", "Charlie")]:
        (root / rel).parent.mkdir(parents=True, exist_ok=True)
        text_page_pdf([text]).write(root / rel)
    (root / "notes.txt").write_text("not a PDF")
    (tmp_path / "other").mkdir()
    text_page_pdf(["Delta"]).write(tmp_path / "other" / "d.pdf")
    return tmp_path


def files_under(folder: Path) -> list[str]:
    return sorted(p.relative_to(folder).as_posix() for p in folder.rglob("*") if p.is_file())


@pytest.mark.parametrize("flags, ext, render", [
    ([], ".txt", lambda d: d.text),
    (["--json"], ".json", lambda d: d.to_json()),
    (["--html"], ".html", lambda d: d.to_html()),
    (["--markdown"], ".md", lambda d: d.to_markdown()),
    (["--pages"], ".tsv", lambda d: cli._page_lines(d)),
], ids=["text", "json", "html", "markdown", "pages"])
def test_directory_glob_and_file_mirrored(tree, flags, ext, render):
    o = tree / "out"
    p = run(*flags, "-o", o, "in", "other/*.pdf", "in/a.pdf", cwd=tree)
    assert (p.returncode, out(p), err(p)) == (0, "", "")
    # a.pdf is named twice (in its folder and alone) and written once.
    assert files_under(o) == sorted(f"{n}{ext}" for n in ["a", "sub/b", "sub/deeper/c", "d"])
    for rel, pdf in [("sub/deeper/c", "in/sub/deeper/c.pdf"), ("d", "other/d.pdf")]:
        expected = with_newline(render(murvo.Document(tree / pdf)))
        assert (o / f"{rel}{ext}").read_text(encoding="utf-8") == expected


def test_no_recursive_and_recursive_glob(tree):
    p = run("--no-recursive", "-o", tree / "flat", "in", cwd=tree)
    assert p.returncode == 0 and files_under(tree / "flat") == ["a.txt"]
    p = run("-o", tree / "globbed", "in/**/*.pdf", cwd=tree)
    assert p.returncode == 0
    # Only c.pdf matches the lower-case pattern below in/; the tree below the pattern's base is kept.
    assert files_under(tree / "globbed") == ["a.txt", "sub/deeper/c.txt"]


def test_existing_outputs_are_skipped_unless_forced(tree):
    o = tree / "out"
    assert run("-o", o, "in", cwd=tree).returncode == 0
    (o / "a.txt").write_text("kept")
    (o / "sub" / "b.txt").unlink()
    p = run("-o", o, "--report", tree / "r.jsonl", "in", cwd=tree)
    assert p.returncode == 0
    assert (o / "a.txt").read_text() == "kept"
    assert (o / "sub" / "b.txt").read_text(encoding="utf-8") == "Bravo\n"
    report = {Path(r["path"]).name: r for r in map(json.loads, (tree / "r.jsonl").open())}
    assert report["a.pdf"]["skipped"] and not report["b.PDF"]["skipped"]
    assert run("-o", o, "--force", "in", cwd=tree).returncode == 0
    assert (o / "a.txt").read_text(encoding="utf-8") == "Alpha\n"
    # Written under temporary names and renamed: nothing else is left behind.
    assert files_under(o) == ["a.txt", "sub/b.txt", "sub/deeper/c.txt"]


def test_failures_do_not_stop_the_batch_and_are_reported(tree):
    (tree / "in" / "junk.pdf").write_text("this is not a PDF")
    (tree / "in" / "scan.pdf").write_bytes(blank_second_page("Echo").bytes())
    report = tree / "run.jsonl"
    p = run("-o", tree / "out", "--report", report, "-j", "2", "in", "missing.pdf", "nothing/*.pdf",
            cwd=tree)
    assert p.returncode == 1
    assert files_under(tree / "out") == ["a.txt", "scan.txt", "sub/b.txt", "sub/deeper/c.txt"]
    lines = err(p).splitlines()
    assert len(lines) == 3 and "Traceback" not in err(p)
    assert any(l.startswith("murvo: in/junk.pdf: malformed PDF: ") for l in lines), lines
    assert any("missing.pdf" in l for l in lines) and any("nothing/*.pdf" in l for l in lines)

    rows = {r["path"]: r for r in map(json.loads, report.read_text(encoding="utf-8").splitlines())}
    assert len(rows) == 7
    assert rows["in/junk.pdf"]["error"].startswith("malformed PDF: ")
    assert rows["in/junk.pdf"]["output"] == str(tree / "out" / "junk.txt")
    assert rows["nothing/*.pdf"]["error"] == "nothing/*.pdf: no file matches"
    scan = rows["in/scan.pdf"]
    assert (scan["pages"], scan["pages_needing_ocr"], scan["error"]) == (2, [2], None)
    assert scan["verdicts"] == {"ok": 1, "degraded": 0, "needs_ocr": 1}
    assert scan["seconds"] >= 0 and scan["skipped"] is False
    assert rows["in/a.pdf"]["verdicts"]["ok"] == 1


@pytest.mark.parametrize("batch", [False, True], ids=["one-file", "batch"])
def test_fail_on_ocr(tmp_path, batch):
    scan = blank_second_page("Echo").write(tmp_path / "scan.pdf")
    args = ["-o", tmp_path / "out", scan, scan.parent / "*.pdf"] if batch else [scan]
    assert run(*args).returncode == 0
    p = run("--fail-on-ocr", "--force", *args)
    assert p.returncode == 1
    # Still written: routing the file elsewhere is the caller's business.
    if batch:
        assert (tmp_path / "out" / "scan.txt").read_text(encoding="utf-8") == "Echo\n"
    else:
        assert out(p) == "Echo\n"


def test_parallel_runs_give_the_same_outputs(tree):
    for name in "efghij":
        pages_pdf([f"{name} one", f"{name} two", f"{name} three"]).write(tree / "in" / f"{name}.pdf")
    assert run("-j", "1", "-o", tree / "one", "in", cwd=tree).returncode == 0
    assert run("-j", "4", "-o", tree / "four", "in", cwd=tree).returncode == 0
    names = files_under(tree / "one")
    assert len(names) == 9 and names == files_under(tree / "four")
    for n in names:
        assert (tree / "one" / n).read_bytes() == (tree / "four" / n).read_bytes()


@pytest.mark.parametrize("args, message", [
    (["a.pdf", "b.pdf"], "-o DIR is required"),
    (["."], "-o DIR is required"),
    (["*.pdf"], "-o DIR is required"),
    (["-o", "x", "-", "a.pdf"], "standard input (-) can only be read on its own"),
], ids=["two-files", "directory", "pattern", "stdin-in-batch"])
def test_several_inputs_need_an_output_folder(tmp_path, args, message):
    p = run(*args, cwd=tmp_path)
    assert p.returncode == 2 and message in err(p) and out(p) == ""


def test_two_inputs_with_one_output_name(tmp_path):
    for d in ["x", "y"]:
        (tmp_path / d).mkdir()
        text_page_pdf([f"Folder {d}"]).write(tmp_path / d / "same.pdf")
    p = run("-o", tmp_path / "out", "x/same.pdf", "y/same.pdf", cwd=tmp_path)
    assert p.returncode == 1 and "already written from x/same.pdf" in err(p)
    assert (tmp_path / "out" / "same.txt").read_text(encoding="utf-8") == "Folder x\n"


def test_images_and_tables_go_to_a_folder_per_document(tmp_path):
    from test_objects import TABLE, image_pdf, ruled_table_pdf

    (tmp_path / "in" / "sub").mkdir(parents=True)
    image_pdf(pages=2).write(tmp_path / "in" / "sub" / "pics.pdf")
    ruled_table_pdf(TABLE).write(tmp_path / "in" / "table.pdf")
    p = run("-o", tmp_path / "out", "--images", tmp_path / "img", "--tables", tmp_path / "csv",
            "in", cwd=tmp_path)
    assert p.returncode == 0, err(p)
    assert files_under(tmp_path / "img") == ["sub/pics/p1-Im0.png", "sub/pics/p2-Im0.png"]
    assert files_under(tmp_path / "csv") == ["table/p1-t1.csv"]


# ---- standard input --------------------------------------------------------------------

def test_standard_input(tmp_path):
    pdf = pages_pdf(["From a pipe", "Second"]).write(tmp_path / "piped.pdf")
    for flags, render in [([], lambda d: d.text), (["--json"], lambda d: d.to_json())]:
        with pdf.open("rb") as f:
            p = subprocess.run([sys.executable, "-m", "murvo.cli", *flags, "-"], stdin=f,
                               capture_output=True, timeout=120)
        assert (p.returncode, err(p)) == (0, "")
        assert out(p) == with_newline(render(murvo.Document(pdf)))
    p = subprocess.run([sys.executable, "-m", "murvo.cli", "-"], input=b"not a PDF",
                       capture_output=True, timeout=120)
    assert p.returncode == 1 and err(p).startswith("murvo: malformed PDF: ")


class FakeDocument:
    """Stands for murvo.Document: records its arguments and fails like a
    damaged file, so the command stops right after the call."""
    calls: list[tuple[object, dict]] = []
    takes_bytes = True

    def __init__(self, source, **options):
        FakeDocument.calls.append((source, options))
        if isinstance(source, bytes) and not FakeDocument.takes_bytes:
            raise TypeError("path should be string, bytes or os.PathLike, not bytes")
        if not isinstance(source, bytes):
            assert Path(source).read_bytes() == b"%PDF-1.4 data\0"
        raise murvo.MurvoError("malformed PDF: fake")


@pytest.fixture
def fake(monkeypatch):
    FakeDocument.calls = []
    monkeypatch.setattr(murvo, "Document", FakeDocument)
    return FakeDocument


@pytest.mark.parametrize("takes_bytes", [True, False], ids=["bytes-input", "temporary-file"])
def test_standard_input_reaches_the_document(fake, monkeypatch, capsys, takes_bytes):
    import io

    fake.takes_bytes = takes_bytes
    monkeypatch.setattr(sys, "stdin", io.TextIOWrapper(io.BytesIO(b"%PDF-1.4 data\0")))
    assert cli.main(["--order", "layout", "-"]) == 1
    assert capsys.readouterr().err == "murvo: malformed PDF: fake\n"
    sources = [s for s, _ in fake.calls]
    assert all(o == {"order": "layout"} for _, o in fake.calls)
    if takes_bytes:
        assert sources == [b"%PDF-1.4 data\0"]
    else:
        assert sources[0] == b"%PDF-1.4 data\0" and len(sources) == 2
        assert not os.path.exists(sources[1])  # the temporary file is gone


# ---- extraction options ----------------------------------------------------------------

@pytest.mark.parametrize("flags, env, expected", [
    ([], None, {}),
    (["--order", "structure"], None, {"order": "structure"}),
    (["--threads", "3"], None, {"threads": 3}),
    (["-f", "2", "-l", "4"], None, {"pages": [range(2, 5)]}),
    (["--last-page", "2"], None, {"pages": [range(1, 3)]}),
    (["--page-range", "9,3-5,4"], None, {"pages": [range(9, 10), range(3, 6), range(4, 5)]}),
    (["--password", "s3cret"], None, {"password": "s3cret"}),
    ([], "from-env", {"password": "from-env"}),
    (["--password", "s3cret"], "from-env", {"password": "s3cret"}),
    (["--no-annotations"], None, {"annotations": False}),
    (["--order", "layout", "--threads", "1", "--page-range", "2", "--no-annotations"], None,
     {"order": "layout", "threads": 1, "pages": [range(2, 3)], "annotations": False}),
])
def test_extraction_options_are_passed(fake, monkeypatch, capsys, tmp_path, flags, env, expected):
    pdf = tmp_path / "x.pdf"
    pdf.write_bytes(b"%PDF-1.4 data\0")
    if env is None:
        monkeypatch.delenv("MURVO_PASSWORD", raising=False)
    else:
        monkeypatch.setenv("MURVO_PASSWORD", env)
    report = tmp_path / "r.jsonl"
    assert cli.main([*flags, "--report", str(report), str(pdf)]) == 1
    assert fake.calls == [(str(pdf), expected)]
    printed = capsys.readouterr()
    for secret in ("s3cret", "from-env"):
        assert secret not in printed.out + printed.err + report.read_text()


def test_open_page_ranges_reach_past_the_last_page(fake, tmp_path):
    pdf = tmp_path / "x.pdf"
    pdf.write_bytes(b"%PDF-1.4 data\0")
    for flags in (["-f", "3"], ["--page-range", "1,3-"]):
        fake.calls = []
        cli.main([*flags, str(pdf)])
        pages = fake.calls[0][1]["pages"]
        assert pages[-1].start == 3 and pages[-1].stop > 2**31  # clipped by the document


def test_batch_runs_each_document_on_one_thread_unless_told(fake, tmp_path):
    for name in ("a", "b"):
        (tmp_path / f"{name}.pdf").write_bytes(b"%PDF-1.4 data\0")
    args = ["-q", "-o", str(tmp_path / "out"), str(tmp_path / "a.pdf"), str(tmp_path / "b.pdf")]
    assert cli.main(["-j", "2", *args]) == 1
    assert [o for _, o in fake.calls] == [{"threads": 1}] * 2
    fake.calls = []
    assert cli.main(["-j", "2", "--threads", "2", *args]) == 1
    assert [o for _, o in fake.calls] == [{"threads": 2}] * 2


@pytest.mark.parametrize("flags, message", [
    (["--threads", "0"], "must be at least 1"),
    (["--threads", "two"], "not a whole number"),
    (["-j", "0"], "must be at least 1"),
    (["--order", "visual"], "invalid choice"),
    (["-f", "0"], "must be at least 1"),
    (["-f", "5", "-l", "3"], "comes before"),
    (["--page-range", "7-3"], "not a page range"),
    (["--page-range", "1,x"], "not a page range"),
    (["--page-range", "0"], "not a page range"),
    (["--page-range", "2", "-f", "1"], "cannot be combined"),
])
def test_bad_options_are_usage_errors(flags, message):
    p = run(*flags, "x.pdf")
    assert p.returncode == 2 and message in err(p), err(p)


def test_page_selection_end_to_end(tmp_path):
    pdf = pages_pdf(["one", "two", "three", "four"]).write(tmp_path / "four.pdf")
    for flags, numbers in [(["--page-range", "1,3-"], ["1", "3", "4"]),
                           (["-f", "2", "-l", "3"], ["2", "3"]),
                           (["-l", "1"], ["1"])]:
        p = run("--pages", *flags, pdf)
        assert p.returncode == 0, err(p)
        assert [line.split("\t")[0] for line in out(p).splitlines()] == numbers
    assert out(run("--page-range", "2,4", pdf)) == "two\n\nfour\n"


# ---- progress ------------------------------------------------------------------------

def run_on_terminal(args: list, cwd: Path) -> tuple[int, str]:
    """Runs the command with standard error on a pseudo-terminal of 160
    columns; returns the status and what the terminal received."""
    import fcntl
    import pty
    import struct
    import termios

    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 160, 0, 0))
    proc = subprocess.Popen([sys.executable, "-m", "murvo.cli", *map(str, args)], cwd=cwd,
                            stdout=subprocess.DEVNULL, stderr=slave, stdin=subprocess.DEVNULL)
    os.close(slave)
    chunks = []
    while True:
        try:
            data = os.read(master, 65536)
        except OSError:  # the other side closed
            break
        if not data:
            break
        chunks.append(data)
    os.close(master)
    return proc.wait(timeout=120), b"".join(chunks).decode("utf-8", "replace")


def test_progress_bar_on_a_terminal_only(tree):
    (tree / "in" / "junk.pdf").write_text("not a PDF")
    (tree / "in" / "scan.pdf").write_bytes(blank_second_page("Echo").bytes())
    status, screen = run_on_terminal(["-o", tree / "out", "in"], tree)
    assert status == 1
    last = screen.replace("\r", "\n").strip().splitlines()[-1]
    assert "5/5" in last and "100%" in last, screen
    assert re.search(r", 5 pages, [0-9.]+ pages/s, 1 failed, 1 need OCR\]$", last), last
    assert "junk.pdf: malformed PDF" in screen
    # --quiet, or standard error not a terminal: only the failure's line.
    status, screen = run_on_terminal(["-q", "--force", "-o", tree / "out", "in"], tree)
    assert status == 1 and "pages/s" not in screen and "junk.pdf: malformed PDF" in screen
    p = run("--force", "-o", tree / "out", "in", cwd=tree)
    assert p.returncode == 1 and len(err(p).splitlines()) == 1
