"""End-to-end speed and faithfulness of murvo against the extractors a user
would otherwise pick, side by side in one run.

    python3 bench/peers.py [--setup] [--repeat N]             # throughput, per producer
    python3 bench/peers.py --faithfulness [--repeat N] [FILES...]

--setup installs the peers first (PyMuPDF, pdfminer.six, pypdfium2 with pip;
poppler's pdftotext and Debian's PyMuPDF, python3-fitz, with apt-get); they
are benchmark tools, not project dependencies.

The default run takes the long document of each producer in the corpus's
throughput/ folder. Every (tool, file) is measured in a child process of its
own: the best of --repeat extractions (after one untimed run) gives the
pages per second, and a second child that extracts the file once gives its
peak resident memory (the whole process: interpreter, library and work;
for pdftotext the tool's own process, measured by /usr/bin/time). murvo runs `extract_text` on one
thread and, beside it, on every core; Debian's PyMuPDF runs under the
system Python (/usr/bin/python3), where apt installs it. The ratio columns
are murvo's single-thread pages per second over the peer's. The memory
table adds murvo-sys: murvo on one thread under the system interpreter that
runs Debian's PyMuPDF, whose own footprint is several MiB below that of
a separately built Python, so that the two are compared like for like.

--faithfulness gives, over the generated corpus and the real-world files (or
FILES), each extractor's pages per second, murvo's speed ratio and the mean
character error rate on the files that have an expected text.
"""

from __future__ import annotations

import argparse
import importlib.util
import json
import os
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
    subprocess.run(["apt-get", "install", "-y", "-qq", "poppler-utils", "python3-fitz", "time"], check=False)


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


# ---- throughput, per producer: each measurement in a child process ----------

# Run as `python -c CHILD TOOL PATH REPEAT`; prints {"seconds", "pages", "rss_kib"}.
# REPEAT 0 extracts once (for the memory figure); otherwise one untimed run,
# then the best of REPEAT.
CHILD = r"""
import json, subprocess, sys, time
tool, path, repeat = sys.argv[1], sys.argv[2], int(sys.argv[3])

def run():
    if tool.startswith("murvo"):
        import murvo
        threads = 1 if tool == "murvo" else None
        text = murvo.extract_text(path, threads=threads)
        return text.count("\f") or 0
    if tool in ("pymupdf", "fitz-debian"):
        try:
            import pymupdf as fitz
        except ImportError:
            import fitz
        with fitz.open(path) as doc:
            "\n".join(page.get_text() for page in doc)
            return doc.page_count
    if tool == "pypdfium2":
        import pypdfium2 as pdfium
        doc = pdfium.PdfDocument(path)
        try:
            texts = []
            for i in range(len(doc)):
                page = doc[i]
                tp = page.get_textpage()
                texts.append(tp.get_text_range())
                tp.close()
                page.close()
            return len(doc)
        finally:
            doc.close()
    if tool == "pdftotext":
        out = subprocess.run(["pdftotext", "-enc", "UTF-8", path, "-"], capture_output=True, check=True)
        return out.stdout.count(b"\f")
    raise SystemExit("unknown tool " + tool)

best = None
pages = run()
for _ in range(repeat):
    t0 = time.perf_counter()
    run()
    dt = time.perf_counter() - t0
    best = dt if best is None else min(best, dt)
# The high-water mark of this process's own memory since it started (not
# ru_maxrss, which keeps the figure of the process it was forked from).
rss = 0
for line in open("/proc/self/status"):
    if line.startswith("VmHWM:"):
        rss = int(line.split()[1])
if tool == "pdftotext":
    timed = subprocess.run(["/usr/bin/time", "-f", "%M", "pdftotext", "-enc", "UTF-8", path, "/dev/null"],
                           capture_output=True, text=True)
    rss = int(timed.stderr.strip().splitlines()[-1]) if timed.returncode == 0 else 0
print(json.dumps({"seconds": best, "pages": pages, "rss_kib": rss}))
"""

SYSTEM_PYTHON = "/usr/bin/python3"


def throughput_tools() -> dict[str, str]:
    """Tool name -> interpreter that runs it, for the tools present."""
    tools = {"murvo": sys.executable, "murvo-all": sys.executable}
    if importlib.util.find_spec("pymupdf"):
        tools["pymupdf"] = sys.executable
    if Path(SYSTEM_PYTHON).exists():
        probe = subprocess.run([SYSTEM_PYTHON, "-c", "import fitz; print(fitz.VersionBind)"],
                               capture_output=True, text=True, env=_system_env())
        if probe.returncode == 0:
            tools["fitz-debian"] = SYSTEM_PYTHON
    if importlib.util.find_spec("pypdfium2"):
        tools["pypdfium2"] = sys.executable
    if shutil.which("pdftotext"):
        tools["pdftotext"] = sys.executable
    return tools


def _system_env() -> dict[str, str]:
    # The system interpreter must find Debian's fitz, not the pip release
    # that a PYTHONPATH of the benchmark's own interpreter may show it.
    env = dict(os.environ)
    env.pop("PYTHONPATH", None)
    env.pop("PYTHONHOME", None)
    return env


def _murvo_on_system_env() -> dict[str, str]:
    # murvo's abi3 extension loaded by the system interpreter, so that its
    # memory can be set beside Debian's PyMuPDF under the same interpreter
    # (the two interpreters' own footprints differ by several MiB).
    env = _system_env()
    env["PYTHONPATH"] = str(Path(murvo.__file__).resolve().parent.parent)
    return env


def murvo_on_system_python() -> bool:
    if not Path(SYSTEM_PYTHON).exists():
        return False
    probe = subprocess.run([SYSTEM_PYTHON, "-c", "import murvo"], capture_output=True,
                           env=_murvo_on_system_env())
    return probe.returncode == 0


def measure(tool: str, python: str, path: Path, repeat: int) -> dict:
    if tool == "murvo-sys":
        env = _murvo_on_system_env()
        tool = "murvo"
    else:
        env = _system_env() if tool == "fitz-debian" else dict(os.environ)
    out = subprocess.run([python, "-c", CHILD, tool, str(path), str(repeat)], capture_output=True,
                         text=True, env=env)
    if out.returncode != 0:
        return {"seconds": None, "pages": 0, "rss_kib": 0, "error": out.stderr.strip().splitlines()[-1:]}
    return json.loads(out.stdout)


def throughput(repeat: int) -> int:
    from cer import find_corpus

    files = sorted((find_corpus(None) / "throughput").glob("*.pdf"))
    tools = throughput_tools()
    memory_tools = dict(tools)
    if "fitz-debian" in tools and murvo_on_system_python():
        memory_tools = {"murvo": sys.executable, "murvo-sys": SYSTEM_PYTHON, **tools}
    print("tools:", ", ".join(tools), "| murvo = one thread, murvo-all = every core")
    rows = []
    for path in files:
        pages = len(murvo.Document(path, threads=1))
        rate, rss = {}, {}
        for tool, python in tools.items():
            r = measure(tool, python, path, repeat)
            rate[tool] = pages / r["seconds"] if r.get("seconds") else 0.0
        for tool, python in memory_tools.items():
            rss[tool] = measure(tool, python, path, 0)["rss_kib"] / 1024
        rows.append((path.stem, pages, rate, rss))
    peers = [t for t in tools if not t.startswith("murvo")]
    head = f"{'producer':12} {'pages':>5} {'murvo':>7} {'all':>7}" + "".join(f" {t:>11} {'x':>5}" for t in peers)
    print("\npages per second (x: murvo one thread over the peer)")
    print(head)
    for name, pages, rate, _ in rows:
        line = f"{name:12} {pages:5} {rate['murvo']:7.0f} {rate['murvo-all']:7.0f}"
        for t in peers:
            ratio = rate["murvo"] / rate[t] if rate[t] else float("inf")
            line += f" {rate[t]:11.0f} {ratio:5.2f}"
        print(line)
    print("\npeak resident memory, MiB (whole process)")
    if "murvo-sys" in memory_tools:
        print(f"murvo-sys: murvo on one thread under {SYSTEM_PYTHON}, the interpreter fitz-debian runs under")
    print(f"{'producer':12} " + " ".join(f"{t:>11}" for t in memory_tools))
    for name, _, _, rss in rows:
        print(f"{name:12} " + " ".join(f"{rss[t]:11.1f}" for t in memory_tools))
    return 0


def faithfulness(args: argparse.Namespace) -> int:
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


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("files", nargs="*", type=Path)
    ap.add_argument("--setup", action="store_true")
    ap.add_argument("--faithfulness", action="store_true")
    ap.add_argument("--repeat", type=int, default=5)
    args = ap.parse_args()
    if args.setup:
        setup()
    if args.faithfulness or args.files:
        return faithfulness(args)
    return throughput(args.repeat)


if __name__ == "__main__":
    sys.exit(main())
