"""What murvo reads of the broken corpus, file by file, beside what the
peers (PyMuPDF, pypdfium2, where installed) read of the same files.

    python3 bench/broken.py [--save OUT.json] [--before BEFORE.json] [--all]

Each file is opened in a child process (60 s, 2 GiB) so that one file
cannot take the run down. For murvo the table gives the number of pages
and characters, or the error; for the peers pages and characters. With
--before (a file written by an earlier run with --save) the table shows
murvo's result before and after, and lists the files whose result changed.
Without --all only the files murvo refuses (before or now) are listed.
"""

from __future__ import annotations

import argparse
import json
import resource
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
from cer import find_corpus  # noqa: E402

CHILD = r"""
import json, sys
which, path = sys.argv[1], sys.argv[2]
out = {}
try:
    if which == "murvo":
        import murvo
        try:
            doc = murvo.Document(path)
            text = doc.text
            out = {"ok": True, "pages": len(doc), "chars": len(text.strip())}
        except (murvo.MurvoError, OSError, IndexError) as e:
            out = {"ok": False, "error": f"{type(e).__name__}: {e}"}
    elif which == "pymupdf":
        import pymupdf
        pymupdf.TOOLS.mupdf_display_errors(False)
        with pymupdf.open(path) as doc:
            text = "".join(p.get_text() for p in doc)
            out = {"ok": True, "pages": doc.page_count, "chars": len(text.strip())}
    elif which == "pdfium":
        import pypdfium2 as pdfium
        doc = pdfium.PdfDocument(path)
        text = "".join(doc[i].get_textpage().get_text_range() for i in range(len(doc)))
        out = {"ok": True, "pages": len(doc), "chars": len(text.strip())}
except Exception as e:
    out = {"ok": False, "error": f"{type(e).__name__}: {e}"}
print(json.dumps(out))
"""

PEERS = ["pymupdf", "pdfium"]


def _limit() -> None:
    resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def run(which: str, path: Path) -> dict:
    try:
        p = subprocess.run([sys.executable, "-c", CHILD, which, str(path)], capture_output=True,
                           timeout=60, preexec_fn=_limit)
    except subprocess.TimeoutExpired:
        return {"ok": False, "error": "timeout"}
    lines = p.stdout.decode("utf-8", "replace").strip().splitlines()
    if p.returncode != 0 or not lines:
        return {"ok": False, "error": f"crashed ({p.returncode})"}
    return json.loads(lines[-1])


def available(which: str) -> bool:
    mod = {"pymupdf": "pymupdf", "pdfium": "pypdfium2"}[which]
    return subprocess.run([sys.executable, "-c", f"import {mod}"], capture_output=True).returncode == 0


def cell(r: dict | None) -> str:
    if r is None:
        return ""
    if r.get("ok"):
        return f"{r['pages']} p, {r['chars']} ch"
    return r["error"]


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--save", type=Path, help="write murvo's results (and the peers') as JSON")
    ap.add_argument("--before", type=Path, help="an earlier --save file to compare with")
    ap.add_argument("--all", action="store_true", help="list every file, not only refused ones")
    ap.add_argument("--no-peers", action="store_true")
    args = ap.parse_args()

    corpus = find_corpus(None)
    files = sorted((corpus / "broken").glob("*.pdf"))
    peers = [] if args.no_peers else [p for p in PEERS if available(p)]
    before = json.loads(args.before.read_text()) if args.before else {}
    # The peers do not change between runs: their results are taken from
    # the earlier run when it has them.
    have = next(iter(before.values()), {})
    jobs = [(w, f) for f in files for w in ["murvo", *(p for p in peers if p not in have)]]
    with ThreadPoolExecutor(2) as pool:
        results = list(pool.map(lambda j: run(*j), jobs))
    now: dict[str, dict] = {f.name: {} for f in files}
    for (w, f), r in zip(jobs, results):
        now[f.name][w] = r
    for name, r in now.items():
        for p in peers:
            if p not in r and p in before.get(name, {}):
                r[p] = before[name][p]
    if args.save:
        args.save.write_text(json.dumps(now, indent=1, ensure_ascii=False))

    cols = (["before"] if before else []) + ["murvo"] + peers
    print("| file | " + " | ".join(cols) + " |")
    print("|" + " --- |" * (len(cols) + 1))
    changed = []
    for name, r in now.items():
        b = before.get(name, {}).get("murvo")
        refused = not r["murvo"].get("ok") or (b is not None and not b.get("ok"))
        if not args.all and not refused:
            continue
        row = ([cell(b)] if before else []) + [cell(r["murvo"])] + [cell(r.get(p)) for p in peers]
        print(f"| {name} | " + " | ".join(row) + " |")
        if b is not None and cell(b) != cell(r["murvo"]):
            changed.append(name)
    reads = sum(1 for r in now.values() if r["murvo"].get("ok"))
    print(f"\nmurvo reads {reads} of {len(now)} files, refuses {len(now) - reads}")
    if before:
        was = sum(1 for r in before.values() if r["murvo"].get("ok"))
        print(f"before: reads {was}, refuses {len(before) - was}; changed: {len(changed)}")
        for p in peers:
            n = sum(1 for r in now.values() if r.get(p, {}).get("ok"))
            print(f"{p} opens {n}")


if __name__ == "__main__":
    main()
