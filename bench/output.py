"""Output benchmark: JSON and HTML rendering, and the cost of the Python objects.

    python3 bench/output.py [PDF ...] [--repeat N]

For each PDF (by default the corpus's long100.pdf and a generated 500-page
document) it prints, best of N runs:
  - extract_text(path) against Document(path): the difference is what building
    the Page, Line, block and Cell objects costs, also given as objects/s;
  - Document.to_json() against json.dumps of the same structure as Python
    lists and dicts (indent=2, the same text);
  - Document.to_html() with and without images.
"""

from __future__ import annotations

import argparse
import json
import sys
import tempfile
import time
from pathlib import Path

import murvo

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "py"))

from pdfgen import PDF  # noqa: E402

CORPUS_LONG = HERE.parent.parent / "shared" / "corpus" / "generated" / "libreoffice" / "long100.pdf"


def synthetic(pages: int, path: Path) -> Path:
    """`pages` pages of 40 Latin lines each, in a font with stated widths."""
    pdf = PDF()
    font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
                   "/FirstChar 32 /LastChar 126 /Widths [278" + " 556" * 94 + "] >>")
    for n in range(pages):
        ops = ["BT /F1 10 Tf"]
        for i in range(40):
            ops.append(f"1 0 0 1 72 {750 - 17 * i} Tm (Page {n + 1} line {i + 1}: the quick brown "
                       f"fox jumps over the lazy dog) Tj")
        ops.append("ET")
        content = pdf.stream("\n".join(ops), flate=True)
        pdf.page(f"/MediaBox [0 0 612 792] /Resources << /Font << /F1 {font} 0 R >> >> "
                 f"/Contents {content} 0 R")
    return pdf.write(path)


def best(f, repeat: int) -> float:
    times = []
    for _ in range(repeat):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return min(times)


def object_count(doc: murvo.Document) -> int:
    n = 0
    for page in doc:
        n += 1 + len(page.lines) + len(page.blocks)
        for block in page.blocks:
            if block.kind == "text":
                n += len(block.lines)
            elif block.kind == "table":
                n += sum(len(r) for r in block.rows)
    return n


def run(path: Path, repeat: int) -> None:
    doc = murvo.Document(path)
    # Interleaved, so that a busy machine slows both alike.
    t_text = t_doc = float("inf")
    for _ in range(repeat):
        t_text = min(t_text, best(lambda: murvo.extract_text(path), 1))
        t_doc = min(t_doc, best(lambda: murvo.Document(path), 1))
    objects = object_count(doc)
    extra = max(t_doc - t_text, 1e-9)

    text = doc.to_json()
    value = json.loads(text)
    assert json.dumps(value, indent=2, ensure_ascii=False) == text
    t_json = best(doc.to_json, repeat)
    t_dumps = best(lambda: json.dumps(value, indent=2, ensure_ascii=False), repeat)
    t_html = best(doc.to_html, repeat)
    t_html_bare = best(lambda: doc.to_html(include_images=False), repeat)
    html_len = len(doc.to_html().encode())

    pages = len(doc)
    print(f"{path.name}: {pages} pages, {objects} objects, "
          f"{len(text.encode()) / 1e6:.2f} MB JSON, {html_len / 1e6:.2f} MB HTML")
    print(f"  extract_text         {t_text * 1e3:9.1f} ms  ({t_text / pages * 1e3:.2f} ms/page)")
    print(f"  Document             {t_doc * 1e3:9.1f} ms  (+{extra * 1e3:.1f} ms for objects, "
          f"{(t_doc / t_text - 1) * 100:+.1f}%, {objects / extra / 1e6:.2f} M objects/s)")
    print(f"  to_json              {t_json * 1e3:9.2f} ms")
    print(f"  json.dumps (same)    {t_dumps * 1e3:9.2f} ms  (to_json is {t_dumps / t_json:.1f}x faster)")
    print(f"  to_html              {t_html * 1e3:9.2f} ms")
    print(f"  to_html, no images   {t_html_bare * 1e3:9.2f} ms")


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("pdfs", nargs="*", type=Path)
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--pages", type=int, default=500, help="pages of the generated document")
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        pdfs = args.pdfs
        if not pdfs:
            pdfs = [p for p in [CORPUS_LONG] if p.exists()]
            pdfs.append(synthetic(args.pages, Path(tmp) / f"synthetic{args.pages}.pdf"))
        for pdf in pdfs:
            run(pdf, args.repeat)
    return 0


if __name__ == "__main__":
    sys.exit(main())
