"""Hostile input: every corpus file and purpose-built hostile PDFs are
extracted in a child process under a time and address-space limit. Each
must give a result or a clean MurvoError / OSError / IndexError, print
nothing, write no file, and stay within 5 s of processor time and 1 GiB.

Under the sanitizer run (MURVO_SANITIZED=1) the address-space limit is
left off (the sanitizer reserves terabytes of shadow memory) and the time
limits are widened.
"""

from __future__ import annotations

import json
import os
import resource
import subprocess
import sys
import tempfile
import zlib
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

from conftest import CORPUS
from pdfgen import PDF, HELVETICA

SANITIZED = os.environ.get("MURVO_SANITIZED") == "1"
CPU_SECONDS = 5.0 * (8 if SANITIZED else 1)
# Only a hang guard: the limit that counts is processor time, so that a
# loaded machine does not fail the tests.
WALL_SECONDS = 600.0
ADDRESS_SPACE = 1 << 30
PARALLEL = 2

# Runs in the child: extracts the file named by argv[1], renders it, and
# writes a summary as JSON to the file named by argv[2] (outside the
# folder it runs in, which must stay empty). A clean error
# is a summary too; anything else escapes as a traceback on stderr.
CHILD = r"""
import json, os, resource, sys
import murvo

def cpu():
    r = resource.getrusage(resource.RUSAGE_SELF)
    return r.ru_utime + r.ru_stime

start = cpu()
out = {}
try:
    doc = murvo.Document(sys.argv[1])
    doc.to_json()
    doc.to_html()
    out = {
        "ok": True,
        "text": doc.text,
        "pages": [
            {
                "number": p.number,
                "glyph_lines": len(p.lines),
                "text_len": len(p.text),
                "verdict": p.verdict,
                "tagged": p.tagged,
                "images": [(i.unsupported_reason, i.bbox is not None) for i in p.images],
            }
            for p in doc.pages
        ],
    }
except (murvo.MurvoError, OSError, IndexError) as e:
    out = {"ok": False, "error": type(e).__name__, "message": str(e)}
out["cpu"] = cpu() - start
out["max_rss_kib"] = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
with open(sys.argv[2], "w") as f:
    json.dump(out, f)
"""


def _limit() -> None:
    if not SANITIZED:
        resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE, ADDRESS_SPACE))
    cpu = int(CPU_SECONDS * 4) + 1
    resource.setrlimit(resource.RLIMIT_CPU, (cpu, cpu))
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def extract_in_child(path: Path) -> dict:
    """Extracts `path` in a limited child process run in an empty folder.

    Returns the child's summary plus "stdout", "stderr", "returncode" and
    "left_files" (whatever the child left in its working or temp folder).
    """
    with tempfile.TemporaryDirectory() as work, tempfile.TemporaryDirectory() as results:
        summary_path = Path(results) / "summary.json"
        env = dict(os.environ, TMPDIR=work, TMP=work, TEMP=work, HOME=work)
        env.pop("MURVO_DBG", None)
        proc = subprocess.Popen(
            [sys.executable, "-c", CHILD, str(path.resolve()), str(summary_path)],
            cwd=work, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, preexec_fn=_limit)
        try:
            stdout, stderr = proc.communicate(timeout=WALL_SECONDS)
        except subprocess.TimeoutExpired:
            proc.kill()
            stdout, stderr = proc.communicate()
            return {"timeout": True, "stdout": stdout, "stderr": stderr, "returncode": None,
                    "left_files": []}
        result = json.loads(summary_path.read_bytes()) if summary_path.exists() else {}
        result.update(stdout=stdout, stderr=stderr, returncode=proc.returncode,
                      left_files=sorted(os.listdir(work)))
        return result


def check_clean(result: dict, name: str) -> None:
    """A normal result or a clean error, quickly, silently, writing nothing."""
    assert not result.get("timeout"), f"{name}: still running after {WALL_SECONDS} s"
    assert result["returncode"] == 0, (
        f"{name}: child ended with {result['returncode']}: {result['stderr'][-2000:]!r}")
    assert "ok" in result, f"{name}: no result: {result['stderr'][-2000:]!r}"
    assert result["stdout"] == b"", f"{name}: printed {result['stdout'][:500]!r}"
    assert result["stderr"] == b"", f"{name}: printed {result['stderr'][:500]!r}"
    assert result["left_files"] == [], f"{name}: wrote {result['left_files']}"
    assert result["cpu"] < CPU_SECONDS, f"{name}: took {result['cpu']:.2f} s of processor time"
    if not result["ok"]:
        assert result["message"], f"{name}: {result['error']} without a message"


# --- the corpus -------------------------------------------------------------

def _corpus_files(corpus: Path) -> list[Path]:
    return sorted(p for d in ("broken", "real", "generated") for p in (corpus / d).rglob("*.pdf"))


@pytest.fixture(scope="module")
def corpus_results() -> dict[str, dict]:
    if CORPUS is None:
        pytest.skip("the shared PDF corpus (../shared/corpus or $MURVO_CORPUS) is not present")
    corpus = CORPUS
    files = _corpus_files(corpus)
    with ThreadPoolExecutor(PARALLEL) as pool:
        results = list(pool.map(extract_in_child, files))
    return {str(p.relative_to(corpus)): r for p, r in zip(files, results)}


def test_every_corpus_file_gives_a_result_or_a_clean_error(corpus_results):
    assert len([n for n in corpus_results if n.startswith("broken/")]) >= 1
    failures = []
    for name, result in corpus_results.items():
        try:
            check_clean(result, name)
        except AssertionError as e:
            failures.append(str(e))
    assert not failures, "\n".join(failures)


def test_only_files_meant_to_work_extract(corpus_results):
    # Every producer's and every real-world file reads; of the broken ones,
    # those that are not PDFs at all, or whose password we lack, do not.
    for name, result in corpus_results.items():
        if not name.startswith("broken/"):
            assert result.get("ok"), f"{name}: {result.get('message')}"
    refused = {
        "broken/qpdf_bad1.pdf": ("MurvoError", "malformed PDF: "),  # not a PDF
        # These need the user password (1234, view).
        "broken/pdfium_encrypted.pdf": ("PasswordError", "this PDF is encrypted: a password is needed"),
        "broken/qpdf_enc-R2-V1-U_view-O_master.pdf": (
            "PasswordError", "this PDF is encrypted: a password is needed"),
    }
    for name, (error, message) in refused.items():
        if name in corpus_results:
            assert corpus_results[name].get("ok") is False, name
            assert corpus_results[name]["error"] == error, name
            assert corpus_results[name]["message"].startswith(message), name
    opened = {
        "broken/qpdf_enc-XI-R6-V5-O_master.pdf",     # empty user password
        "broken/qpdf_leading-junk.pdf",              # junk before the header
        "broken/pdfjs_recursiveCompositGlyf.pdf",    # self-referencing composite glyph
        "broken/pdfium_bug_555784.pdf",              # bad RunLengthDecode image
    }
    for name in opened:
        if name in corpus_results:
            assert corpus_results[name].get("ok") is True, (name, corpus_results[name].get("message"))


def test_damaged_files_whose_pages_can_be_reached(corpus_results):
    # (file, pages, a piece of the text or None): page-tree loops cut, the
    # catalog or the pages found among the objects, the cross-reference
    # data rebuilt without a trailer or past a number out of range.
    recovered = [
        ("broken/qpdf_pages-loop.pdf", 1, "Potato"),                  # the root is its own kid
        ("broken/pdfjs_Pages-tree-refs.pdf", 1, None),                # a loop of three nodes beside the page
        ("broken/qpdf_bad7.pdf", 1, "Potato"),                        # "trailer 3 <<"
        ("broken/qpdf_issue-202.pdf", 10, "Sample"),                  # no trailer at all
        ("broken/pdfium_parser_rebuildxref_error_notrailer.pdf", 1, None),
        ("broken/pdfium_trailer_unterminated.pdf", 1, None),
        ("broken/pdfjs_PDFBOX-3148-2-fuzzed.pdf", 1, None),           # no trailer, an xref stream
        ("broken/qpdf_issue-99.pdf", 2, None),                        # no /Root: two catalogs among the objects
        ("broken/pdfium_bug_455199.pdf", 1, None),                    # object 2147483648
        ("broken/pdfjs_poppler-85140-0.pdf", 1, None),                # a number past 64 bits
    ]
    for name, pages, text in recovered:
        if name not in corpus_results:
            continue
        result = corpus_results[name]
        assert result.get("ok") is True, (name, result.get("message"))
        assert len(result["pages"]) == pages, name
        if text is not None:
            assert text in result["text"], (name, result["text"][:200])
    # Nothing readable: a clean error in plain words.
    refused = {
        "broken/pdfium_bug_544880.pdf":
            "malformed PDF: the page tree loops back on itself and no page can be reached",
        "broken/pdfium_bug_325_a.pdf": "malformed PDF: a number in the file is out of range (30080000009)",
        "broken/pdfium_bug_454695.pdf": "malformed PDF: no document catalog (/Root) and no page found",
    }
    for name, message in refused.items():
        if name in corpus_results:
            assert corpus_results[name].get("message") == message, name
    for name, result in corpus_results.items():
        message = result.get("message") or ""
        for internal in ("getAllPages", "converting", "signed type", "64-bit integer"):
            assert internal not in message, (name, message)


def test_damaged_files_read_the_same_page_alone(corpus_results):
    # A page asked for alone is found through the page tree's counts; where
    # the tree is damaged that must fall back to the whole walk and its
    # recovery, so that the page reads as it does in the whole document.
    import murvo
    differ = []
    for name, result in corpus_results.items():
        if not (name.startswith("broken/") and result.get("ok") and result["pages"]):
            continue
        path = CORPUS / name
        whole = json.loads(murvo.Document(path).to_json())["pages"]
        for n in sorted({1, len(whole)}):
            (alone,) = json.loads(murvo.Document(path, pages=[n]).to_json())["pages"]
            for page in (alone, whole[n - 1]):
                for block in page["blocks"]:
                    block.pop("continues", None)
            if alone != whole[n - 1]:
                differ.append((name, n))
    assert not differ


# --- purpose-built hostile files ----------------------------------------------

def _page(pdf: PDF, content: bytes | str, resources: str = "", *, flate: bool = False,
          extra: str = "") -> int:
    c = pdf.stream(content, flate=flate)
    return pdf.page(f"/MediaBox [0 0 612 792] /Resources << {resources} >> /Contents {c} 0 R {extra}")


def _bomb(data_size: int, unit: bytes) -> bytes:
    """zlib data that inflates to `data_size` bytes of `unit` repeated."""
    z = zlib.compressobj(9)
    chunk = unit * (1 << 20 // len(unit))
    out = [z.compress(chunk) for _ in range(data_size // len(chunk))]
    out.append(z.flush())
    return b"".join(out)


def _run(tmp_path: Path, pdf: PDF, name: str) -> dict:
    result = extract_in_child(pdf.write(tmp_path / name))
    check_clean(result, name)
    return result


def test_flate_bomb_in_a_content_stream_is_refused(tmp_path):
    # 300 MiB of shown glyphs behind a few hundred kilobytes: past the
    # reader's limit, so the page's content is refused as a whole; the
    # page after it is still read.
    pdf = PDF()
    font = pdf.add(HELVETICA)
    bomb = pdf.add(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % 0 + b"")  # placeholder
    data = _bomb(300 << 20, b"(a) Tj ")
    pdf.set(bomb, b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream")
    pdf.page(f"/MediaBox [0 0 612 792] /Resources << /Font << /F1 {font} 0 R >> >> "
             f"/Contents [{pdf.stream('BT /F1 12 Tf 72 700 Td')} 0 R {bomb} 0 R]")
    _page(pdf, "BT /F1 12 Tf 72 700 Td (after) Tj ET", f"/Font << /F1 {font} 0 R >>")
    result = _run(tmp_path, pdf, "content_bomb.pdf")
    assert result["ok"]
    assert len(result["pages"]) == 2
    assert result["pages"][1]["text_len"] == len("after")
    assert "after" in result["text"]


def test_flate_bomb_in_an_image_is_undecoded(tmp_path):
    pdf = PDF()
    data = _bomb(300 << 20, b"\0")
    img = pdf.add(b"<< /Type /XObject /Subtype /Image /Width 16384 /Height 16384 /ColorSpace /DeviceRGB "
                  b"/BitsPerComponent 8 /Filter /FlateDecode /Length %d >>\nstream\n" % len(data)
                  + data + b"\nendstream")
    _page(pdf, "q 612 0 0 792 0 0 cm /Im0 Do Q", f"/XObject << /Im0 {img} 0 R >>")
    result = _run(tmp_path, pdf, "image_bomb.pdf")
    assert result["ok"]
    [(reason, placed)] = result["pages"][0]["images"]
    assert placed and reason is not None


def test_image_whose_declared_size_overflows(tmp_path):
    pdf = PDF()
    imgs = []
    for w, h, cs in ((4294967295, 4294967295, "/DeviceRGB"), (4294967295, 4294967295, "/DeviceCMYK"),
                     (2147483647, 2147483647, "[/Indexed /DeviceRGB 1 <000000FFFFFF>]")):
        imgs.append(pdf.add(
            f"<< /Type /XObject /Subtype /Image /Width {w} /Height {h} /ColorSpace {cs} "
            f"/BitsPerComponent 8 /Length 4 >>\nstream\n\0\0\0\0\nendstream"))
    xobjects = " ".join(f"/Im{i} {n} 0 R" for i, n in enumerate(imgs))
    _page(pdf, " ".join(f"/Im{i} Do" for i in range(len(imgs))), f"/XObject << {xobjects} >>")
    result = _run(tmp_path, pdf, "image_overflow.pdf")
    reasons = [r for r, _ in result["pages"][0]["images"]]
    assert reasons[0] == "image dimensions overflow"
    assert reasons[1] == "image dimensions overflow"
    assert reasons[2] is not None and reasons[2].startswith("truncated: 4 index bytes")


def test_a_million_glyphs_on_one_page(tmp_path):
    pdf = PDF()
    font = pdf.add(HELVETICA)
    rows = []
    for i in range(1000):
        rows.append(f"1 0 0 1 20 {780 - (i % 100) * 7.5} Tm ({'x' * 1000}) Tj")
    data = ("BT /F1 1 Tf " + " ".join(rows) + " ET").encode()
    _page(pdf, data, f"/Font << /F1 {font} 0 R >>", flate=True)
    result = _run(tmp_path, pdf, "million_glyphs.pdf")
    assert result["ok"] and result["pages"][0]["text_len"] >= 1_000_000


def test_a_million_saved_states_and_open_spans(tmp_path):
    pdf = PDF()
    font = pdf.add(HELVETICA)
    data = (b"q " * 1_000_000 + b"/P BMC " * 1_000_000
            + b"BT /F1 12 Tf 72 700 Td (deep) Tj ET" + b" EMC" * 1_000_000 + b" Q" * 1_000_000)
    _page(pdf, data, f"/Font << /F1 {font} 0 R >>", flate=True)
    result = _run(tmp_path, pdf, "million_q.pdf")
    assert result["ok"] and result["text"] == "deep"


def _structure_pdf(tmp_path: Path, kids_deep: bool, name: str) -> dict:
    pdf = PDF()
    font = pdf.add(HELVETICA)
    page = _page(pdf, "BT /F1 12 Tf 72 700 Td /P << /MCID 0 >> BDC (tagged) Tj EMC ET",
                 f"/Font << /F1 {font} 0 R >>")
    n = 1_000_000
    if kids_deep:
        # Element i's only kid is element i + 1, a million levels down; the
        # deepest names MCID 0. Written as one nested direct object would be
        # refused by the reader's own nesting limit, so they are separate objects.
        first = pdf._next
        objs = []
        for i in range(n):
            k = f"{first + i + 1} 0 R" if i + 1 < n else "0"
            objs.append(f"<< /S /Div /Pg {page} 0 R /K {k} >>")
        for body in objs:
            pdf.add(body)
        root = pdf.add(f"<< /Type /StructTreeRoot /K [{first} 0 R << /S /P /Pg {page} 0 R /K 0 >>] >>")
    else:
        kids = " ".join(f"<< /S /Span /K 0 >>" for _ in range(n))
        root = pdf.add(f"<< /Type /StructTreeRoot /K [<< /S /P /Pg {page} 0 R /K [0 {kids}] >>] >>")
    pdf.catalog_extra = f"/StructTreeRoot {root} 0 R /MarkInfo << /Marked true >>".encode()
    return _run(tmp_path, pdf, name)


def test_a_structure_tree_a_million_deep(tmp_path):
    result = _structure_pdf(tmp_path, True, "deep_tree.pdf")
    assert result["ok"] and result["text"] == "tagged"
    assert result["pages"][0]["tagged"]  # the shallow P element still covers the glyphs


def test_a_structure_tree_a_million_wide(tmp_path):
    result = _structure_pdf(tmp_path, False, "wide_tree.pdf")
    # A million elements naming the page's one span: far more than the
    # repeat limit, so the page is ordered by geometry.
    assert result["ok"] and result["text"] == "tagged"
    assert not result["pages"][0]["tagged"]


def test_a_page_tree_with_a_parent_cycle(tmp_path):
    # Two intermediate nodes are each other's /Parent; /MediaBox and
    # /Resources are nowhere on the chain, so the lookups must stop.
    pdf = PDF()
    font = pdf.add(HELVETICA)
    a, b = pdf.reserve(), pdf.reserve()
    pdf.set(a, f"<< /Type /Pages /Parent {b} 0 R /Kids [] /Count 0 >>")
    pdf.set(b, f"<< /Type /Pages /Parent {a} 0 R /Kids [] /Count 0 >>")
    c = pdf.stream("BT /F1 12 Tf 72 700 Td (cycle) Tj ET")
    pdf.page(f"/Contents {c} 0 R")
    pdf.objects[pdf.pages[0]] = pdf.objects[pdf.pages[0]].replace(b"/Parent 2 0 R", b"/Parent %d 0 R" % a)
    result = _run(tmp_path, pdf, "parent_cycle.pdf")
    if result["ok"]:
        assert all(p["number"] >= 1 for p in result["pages"])
    else:
        assert result["error"] == "MurvoError"


def test_a_page_tree_that_contains_itself(tmp_path):
    # The root's kids are a page, a node whose only kid is the root, and a
    # second page: both pages are read, in order.
    pdf = PDF()
    font = pdf.add(HELVETICA)
    resources = f"/Font << /F1 {font} 0 R >>"
    _page(pdf, "BT /F1 12 Tf 72 700 Td (first) Tj ET", resources)
    pdf.pages.append(pdf.add("<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"))
    _page(pdf, "BT /F1 12 Tf 72 700 Td (second) Tj ET", resources)
    result = _run(tmp_path, pdf, "tree_loop.pdf")
    assert result["ok"], result.get("message")
    assert [p["number"] for p in result["pages"]] == [1, 2]
    assert result["text"].split() == ["first", "second"]


@pytest.mark.parametrize("damage", [
    [(b"/Root 1 0 R >>\nstartxref", b"/Xoot 1 0 R >>\nstartxref")],     # no /Root: the catalog is found
    [(b"/Root 1 0 R >>\nstartxref", b"/Root 3 0 R >>\nstartxref")],     # /Root names the font
    [(b"/Root 1 0 R >>\nstartxref", b"/Xoot 1 0 R >>\nstartxref"),
     (b"/Kids", b"/Kidx")],                                            # no page tree either
])
def test_a_broken_root(tmp_path, damage):
    pdf = PDF()
    font = pdf.add(HELVETICA)
    for word in ("one", "two"):
        _page(pdf, f"BT /F1 12 Tf 72 700 Td ({word}) Tj ET", f"/Font << /F1 {font} 0 R >>")
    assert font == 3
    data = pdf.bytes()
    for old, new in damage:  # same lengths: every offset stays right
        assert data.count(old) == 1
        data = data.replace(old, new)
    path = tmp_path / "broken_root.pdf"
    path.write_bytes(data)
    result = extract_in_child(path)
    check_clean(result, path.name)
    assert result["ok"], result.get("message")
    assert result["text"].split() == ["one", "two"]


def test_ten_thousand_forms_each_drawing_the_next(tmp_path):
    pdf = PDF()
    font = pdf.add(HELVETICA)
    n = 10_000
    first = pdf._next
    for i in range(n):
        nxt = f"/XObject << /Fm0 {first + i + 1} 0 R >>" if i + 1 < n else ""
        body = f"BT /F1 12 Tf 72 {700 - 20 * (i % 30)} Td (f{i}) Tj ET /Fm0 Do"
        pdf.add(f"<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                f"/Resources << /Font << /F1 {font} 0 R >> {nxt} >> /Length {len(body)} >>\n"
                f"stream\n{body}\nendstream")
    _page(pdf, "/Fm0 Do", f"/XObject << /Fm0 {first} 0 R >>")
    result = _run(tmp_path, pdf, "form_chain.pdf")
    assert result["ok"]
    # Eight levels of forms are entered, no more.
    assert sorted(result["text"].split()) == sorted(f"f{i}" for i in range(8))


def test_w_array_with_a_huge_range(tmp_path):
    pdf = PDF()
    desc = pdf.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X "
                   "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                   "/W [0 4294967295 500 1 [" + " ".join(["600"] * 100000) + "] 4294967290 [1 2 3 4 5 6 7 8 9]] >>")
    cmap = pdf.stream("1 begincodespacerange <0000> <FFFF> endcodespacerange "
                      "1 beginbfrange <0000> <FFFF> <0041> endbfrange")
    font = pdf.add(f"<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H "
                   f"/DescendantFonts [{desc} 0 R] /ToUnicode {cmap} 0 R >>")
    _page(pdf, "BT /F1 12 Tf 72 700 Td <000100020003> Tj ET", f"/Font << /F1 {font} 0 R >>")
    result = _run(tmp_path, pdf, "w_range.pdf")
    assert result["ok"] and result["text"] == "BCD"


def test_an_image_drawn_a_quarter_million_times(tmp_path):
    # Every drawing past the page's placement count is executed but not
    # recorded; the records that remain each carry the small image's file.
    pdf = PDF()
    img = pdf.add(b"<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                  b"/BitsPerComponent 8 /Length 4 >>\nstream\n\x00\x40\x80\xff\nendstream")
    draws = "".join(f"q 1 0 0 1 {i % 600} {(i // 600) % 800} cm /Im0 Do Q " for i in range(300_000))
    _page(pdf, draws, f"/XObject << /Im0 {img} 0 R >>", flate=True)
    result = _run(tmp_path, pdf, "many_draws.pdf")
    images = result["pages"][0]["images"]
    assert len(images) == 1 << 18
    assert all(reason is None and placed for reason, placed in images[:10])


def test_an_object_stream_bomb_is_refused(tmp_path):
    # The page object sits in an object stream that inflates to 300 MiB:
    # the reader would decode all of it at once, so the document is refused.
    import struct
    head = b"3 0 "
    z = zlib.compressobj(9)
    data = z.compress(head + b"<< /Type /Page /Parent 2 0 R >>")
    data += b"".join(z.compress(b" " * (1 << 20)) for _ in range(300)) + z.flush()
    out = bytearray(b"%PDF-1.7\n")
    offsets = {}
    for n, body in ((1, b"<< /Type /Catalog /Pages 2 0 R >>"),
                    (2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
                    (4, b"<< /Type /ObjStm /N 1 /First %d /Filter /FlateDecode /Length %d >>\nstream\n"
                     % (len(head), len(data)) + data + b"\nendstream")):
        offsets[n] = len(out)
        out += b"%d 0 obj\n" % n + body + b"\nendobj\n"
    xref = len(out)
    rows = [(0, 0, 65535), (1, offsets[1], 0), (1, offsets[2], 0), (2, 4, 0), (1, offsets[4], 0),
            (1, xref, 0)]
    table = b"".join(struct.pack(">BIH", *r) for r in rows)
    out += (b"5 0 obj\n<< /Type /XRef /Size 6 /W [1 4 2] /Root 1 0 R /Length %d >>\nstream\n" % len(table)
            + table + b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % xref)
    path = tmp_path / "objstm_bomb.pdf"
    path.write_bytes(bytes(out))
    result = extract_in_child(path)
    check_clean(result, path.name)
    assert result["ok"] is False and result["error"] == "MurvoError"
    assert result["message"] == "malformed PDF: object stream 4 decodes to more than 64 MiB"
