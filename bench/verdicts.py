"""Page verdicts of every corpus file, one row per file.

    python3 bench/verdicts.py [--json OUT] [--compare BEFORE.json] [DIR ...]

Without DIR: the corpus folders real/, generated/ and generated-next/.
Each row names the file and its pages' verdicts as a run of letters
(o ok, d degraded, N needs_ocr), with the first reason of every page that
is not ok. --json writes the verdicts and reasons; --compare prints only the
files whose verdicts differ from an earlier --json run, before and after.
"""
import argparse
import json
import os
import sys
from pathlib import Path

import murvo

CORPUS = Path(os.environ.get("MURVO_CORPUS", Path(__file__).resolve().parents[2] / "shared" / "corpus"))
if not CORPUS.is_dir():
    CORPUS = Path("/work/shared/corpus")
LETTER = {"ok": "o", "degraded": "d", "needs_ocr": "N"}


def verdicts(path):
    try:
        doc = murvo.Document(path)
        return [(p.verdict, list(p.reasons)) for p in doc.pages]
    except murvo.MurvoError as e:
        return [("error", [str(e)])]


def files(dirs):
    for d in dirs:
        yield from sorted(Path(d).rglob("*.pdf"))


def row(pages):
    return "".join(LETTER.get(v, "E") for v, _ in pages)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dirs", nargs="*")
    ap.add_argument("--json")
    ap.add_argument("--compare")
    args = ap.parse_args()
    dirs = args.dirs or [CORPUS / "real", CORPUS / "generated", CORPUS / "generated-next"]
    before = json.load(open(args.compare)) if args.compare else None
    out = {}
    for f in files(dirs):
        name = str(f.relative_to(CORPUS)) if f.is_relative_to(CORPUS) else str(f)
        pages = verdicts(f)
        out[name] = pages
        if before is not None:
            old = before.get(name)
            if old is None or [v for v, _ in old] != [v for v, _ in pages]:
                print(f"{name}\n  before {row(old or [])}\n  after  {row(pages)}")
                for i, ((ov, orr), (nv, nr)) in enumerate(zip(old or [], pages)):
                    if ov != nv:
                        why = f"now: {nr[0]}" if nr else f"was: {orr[0]}" if orr else ""
                        print(f"    p{i + 1}: {ov} -> {nv}: {why}")
            continue
        notes = sorted({r[0] for v, r in pages if v != "ok" and r})
        print(f"{name}\t{row(pages)}\t{' | '.join(notes)[:160]}")
    if args.json:
        json.dump(out, open(args.json, "w"), ensure_ascii=False, indent=0)


if __name__ == "__main__":
    sys.exit(main())
