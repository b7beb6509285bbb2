"""The murvo command: outputs, files written, and errors as one line on
standard error with a non-zero status."""

from __future__ import annotations

import json
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import murvo
from pdfgen import PDF
from test_objects import image_pdf, text_page_pdf


def run(*args: str | os.PathLike, cwd: Path | None = None) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, "-m", "murvo.cli", *map(str, args)],
                          capture_output=True, timeout=120, cwd=cwd)


def out(p: subprocess.CompletedProcess) -> str:
    return p.stdout.decode("utf-8")


def err(p: subprocess.CompletedProcess) -> str:
    return p.stderr.decode("utf-8")


def with_newline(s: str) -> str:
    return s if not s or s.endswith("\n") else s + "\n"


@pytest.fixture
def two_pages(tmp_path) -> Path:
    pdf = text_page_pdf(["Hello world"])
    pdf.page("/MediaBox [0 0 612 792]")  # a second page with nothing on it
    return pdf.write(tmp_path / "two.pdf")


@pytest.mark.parametrize("flags, render", [
    ([], lambda d: d.text),
    (["--json"], lambda d: d.to_json()),
    (["--html"], lambda d: d.to_html()),
    (["--html", "--no-images", "--no-color", "--title", "T & T"],
     lambda d: d.to_html(include_images=False, include_color=False, title="T & T")),
], ids=["text", "json", "html", "html-options"])
def test_outputs_match_the_api(two_pages, tmp_path, flags, render):
    expected = with_newline(render(murvo.Document(two_pages)))
    # Only the plain text leaves pages out, and then names them.
    note = "murvo: left out of the text, needing OCR: page(s) 2\n" if not flags else ""
    p = run(*flags, two_pages)
    assert (p.returncode, err(p)) == (0, note)
    assert out(p) == expected
    # The same into a file, nothing on standard output.
    target = tmp_path / "out.txt"
    p = run(*flags, "-o", target, two_pages)
    assert (p.returncode, out(p), err(p)) == (0, "", note)
    assert target.read_text(encoding="utf-8") == expected


def test_json_output_parses(two_pages):
    value = json.loads(out(run("--json", two_pages)))
    assert value["page_count"] == 2


def test_text_output(two_pages):
    assert out(run(two_pages)) == "Hello world\n"


def test_pages_report(two_pages):
    doc = murvo.Document(two_pages)
    p = run("--pages", two_pages)
    assert p.returncode == 0
    rows = [line.split("\t") for line in out(p).splitlines()]
    assert rows == [[str(pg.number), pg.verdict, f"{pg.confidence:.2f}", "; ".join(pg.reasons)]
                    for pg in doc]
    assert rows[1][1] == "needs_ocr"


def test_images_saved_per_page(tmp_path):
    pdf = image_pdf(pages=2, undecoded=True).write(tmp_path / "pics.pdf")
    folder = tmp_path / "new" / "images"
    p = run("--images", folder, "--pages", pdf)
    assert p.returncode == 0
    assert sorted(os.listdir(folder)) == ["p1-Im0.png", "p2-Im0.png"]
    doc = murvo.Document(pdf)
    assert (folder / "p2-Im0.png").read_bytes() == doc.pages[1].images[0].data
    # Undecoded images are named on standard error, one line each.
    assert err(p).count("not saved") == 2
    assert "Traceback" not in err(p)


def test_images_folder_is_created_even_when_empty(two_pages, tmp_path):
    folder = tmp_path / "a" / "b"
    p = run("--images", folder, two_pages)
    assert p.returncode == 0 and folder.is_dir()


@pytest.mark.parametrize("case", ["missing", "not-a-pdf", "bad-output",
                                  "images-over-file", "empty-file"])
def test_errors_are_one_line(tmp_path, two_pages, case):
    if case == "missing":
        args, text = [tmp_path / "nope.pdf"], f"murvo: could not read `{tmp_path / 'nope.pdf'}`: "
    elif case == "not-a-pdf":
        junk = tmp_path / "junk.pdf"
        junk.write_text("this is not a PDF at all")
        args, text = [junk], "murvo: malformed PDF: "
    elif case == "empty-file":
        empty = tmp_path / "empty.pdf"
        empty.write_bytes(b"")
        args, text = [empty], "murvo: malformed PDF: "
    elif case == "bad-output":
        args, text = ["-o", tmp_path / "no" / "dir" / "x.txt", two_pages], "murvo: "
    else:
        (tmp_path / "file").write_text("x")
        args, text = ["--images", tmp_path / "file", two_pages], "murvo: "
    p = run(*args)
    assert p.returncode == 1
    assert out(p) == ""
    lines = err(p).splitlines()
    assert len(lines) == 1 and lines[0].startswith(text), err(p)
    assert "Traceback" not in err(p)


def test_permission_denied(tmp_path, two_pages):
    if os.geteuid() == 0:
        pytest.skip("root reads every file")
    locked = tmp_path / "locked.pdf"
    shutil.copy(two_pages, locked)
    locked.chmod(0)
    p = run(locked)
    assert p.returncode == 1
    assert err(p).startswith(f"murvo: could not read `{locked}`: Permission denied")


def test_usage(tmp_path):
    p = run("--help")
    assert p.returncode == 0
    for word in ["FILE.pdf", "--json", "--html", "--pages", "--images", "-o", "OCR"]:
        assert word in out(p)
    p = run()
    assert p.returncode == 2 and "usage: murvo" in err(p)
    p = run("--json", "--html", "x.pdf")
    assert p.returncode == 2 and "not allowed with" in err(p)


def test_console_script_installed(two_pages):
    exe = shutil.which("murvo")
    if exe is None:
        pytest.skip("the murvo console script is not on PATH")
    p = subprocess.run([exe, "--pages", str(two_pages)], capture_output=True, timeout=120)
    assert p.returncode == 0 and out(p).startswith("1\t")


def test_closed_pipe_is_not_an_error(tmp_path):
    pdf = text_page_pdf([f"line {i}" for i in range(40)]).write(tmp_path / "long.pdf")
    p = subprocess.run(f"{sys.executable} -m murvo.cli --json {pdf} | head -c 10",
                       shell=True, capture_output=True, timeout=120)
    assert "Traceback" not in p.stderr.decode()


def test_image_file_names_stay_inside_the_folder():
    from murvo.cli import _image_file_name

    taken: set[str] = set()
    names = [_image_file_name(3, n, taken) for n in
             ["Im0.png", "Fm0/Im0.png", "../x.jpg", "Im0.png", "IM0.PNG", "noext"]]
    assert names == ["p3-Im0.png", "p3-Fm0_Im0.png", "p3-.._x.jpg", "p3-Im0-2.png",
                     "p3-IM0-3.PNG", "p3-noext"]
    assert all("/" not in n and os.sep not in n for n in names)


def test_bundled_sample_reads_as_its_source_text():
    """The demo document gives the text it was typeset from (its markup
    dropped, whitespace collapsed): word spaces that a ligature's kerning
    reaches into stay spaces."""
    examples = Path(__file__).resolve().parents[2] / "examples"
    source = (examples / "sample.txt").read_text(encoding="utf-8")
    expected = " ".join(re.sub(r"<[^>]+>", "", source).split())
    p = run(examples / "sample.pdf")
    assert p.returncode == 0, err(p)
    assert " ".join(out(p).split()) == expected
