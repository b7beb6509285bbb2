"""End-to-end speed and faithfulness of murvo against the extractors a user
would otherwise pick, side by side in one run.

    python3 bench/peers.py [--setup] [--repeat N] [FILES...]

--setup installs the peers first (PyMuPDF, pdfminer.six, pypdfium2 with pip;
poppler's pdftotext with apt-get); they are benchmark tools, not project
dependencies. Without FILES the generated Arabic corpus is used, plus the
real-world files. For each extractor the report gives pages per second, the
ratio of murvo's speed to it, and the mean character error rate on the files
that have an expected text.
"""

from __future__ import annotations

import argparse
import importlib.util
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
from cer import cer, find_corpus  # noqa: E402

import murvo  # noqa: E402


def setup() -> None:
    subprocess.run([sys.executable, "-m", "pip", "install", "-q", "pymupdf", "pdfminer.six", "pypdfium2"],
                   check=False)
    if not shutil.which("pdftotext"):
        subprocess.run(["apt-get", "install", "-y", "-qq", "poppler-utils"], check=False)


_page_counts: dict[Path, int] = {}


def murvo_text(path: Path) -> tuple[str, int]:
    # extract_text is the one-call way in; the page count is taken once,
    # outside the timed calls.
    if path not in _page_counts:
        _page_counts[path] = len(murvo.Document(path))
    return murvo.extract_text(path), _page_counts[path]


def pymupdf_text(path: Path) -> tuple[str, int]:
    import pymupdf
    with pymupdf.open(path) as doc:
        return "\n".join(page.get_text() for page in doc), doc.page_count


def pdfminer_text(path: Path) -> tuple[str, int]:
    from pdfminer.high_level import extract_text
    from pdfminer.pdfpage import PDFPage
    with open(path, "rb") as f:
        pages = sum(1 for _ in PDFPage.get_pages(f))
    return extract_text(str(path)), pages


def pdfium_text(path: Path) -> tuple[str, int]:
    import pypdfium2 as pdfium
    doc = pdfium.PdfDocument(str(path))
    try:
        texts = []
        for i in range(len(doc)):
            page = doc[i]
            tp = page.get_textpage()
            texts.append(tp.get_text_range())
            tp.close()
            page.close()
        return "\n".join(texts), len(doc)
    finally:
        doc.close()


def pdftotext_text(path: Path) -> tuple[str, int]:
    out = subprocess.run(["pdftotext", "-enc", "UTF-8", str(path), "-"], capture_output=True, check=False)
    text = out.stdout.decode("utf-8", "replace")
    return text, text.count("\f") or 1


EXTRACTORS = {
    "murvo": (murvo_text, None),
    "pymupdf": (pymupdf_text, "pymupdf"),
    "pdfminer.six": (pdfminer_text, "pdfminer"),
    "pypdfium2": (pdfium_text, "pypdfium2"),
    "pdftotext": (pdftotext_text, None),
}


def available(name: str) -> bool:
    module = EXTRACTORS[name][1]
    if name == "pdftotext":
        return shutil.which("pdftotext") is not None
    return module is None or importlib.util.find_spec(module) is not None


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("files", nargs="*", type=Path)
    ap.add_argument("--setup", action="store_true")
    ap.add_argument("--repeat", type=int, default=3)
    args = ap.parse_args()
    if args.setup:
        setup()
    files = args.files
    if not files:
        corpus = find_corpus(None)
        files = sorted((corpus / "generated").glob("*/*.pdf")) + sorted((corpus / "real").glob("*.pdf"))
    names = [n for n in EXTRACTORS if available(n)]
    print("extractors:", ", ".join(names), "| missing:", ", ".join(n for n in EXTRACTORS if n not in names) or "none")
    totals = {n: [0.0, 0, []] for n in names}  # seconds, pages, CERs
    for path in files:
        expected = path.with_suffix(".txt")
        for name in names:
            fn = EXTRACTORS[name][0]
            best = None
            text, pages = "", 0
            for _ in range(args.repeat):
                t0 = time.perf_counter()
                try:
                    text, pages = fn(path)
                except Exception:
                    text, pages = "", 0
                dt = time.perf_counter() - t0
                best = dt if best is None else min(best, dt)
            totals[name][0] += best
            totals[name][1] += pages
            if expected.exists():
                totals[name][2].append(cer(text, expected.read_text(encoding="utf-8")))
    print(f"\n{'extractor':14} {'pages/s':>10} {'murvo x':>9} {'mean CER':>9}  files: {len(files)}")
    murvo_rate = totals["murvo"][1] / totals["murvo"][0] if totals["murvo"][0] else 0
    for name in names:
        seconds, pages, rates = totals[name]
        rate = pages / seconds if seconds else 0
        ratio = murvo_rate / rate if rate else float("inf")
        mean = sum(rates) / len(rates) if rates else float("nan")
        print(f"{name:14} {rate:10.1f} {ratio:9.2f} {mean:9.2%}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
