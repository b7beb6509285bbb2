"""Dumps `to_json` of every corpus PDF into a folder, or compares two such
folders, so a change meant only for speed can be shown to leave every
output as it was.

    python3 bench/corpus_json.py dump OUT [--threads N] [--corpus DIR]
    python3 bench/corpus_json.py compare OLD NEW

The files are those of generated/, generated-next/, real/ and throughput/;
a file that fails is recorded by its error. compare prints each file that
differs and exits 1 when any does.
"""

from __future__ import annotations

import argparse
import os
import sys
from pathlib import Path

FOLDERS = ("generated", "generated-next", "real", "throughput")


def find_corpus(arg: Path | None) -> Path:
    for c in (arg, os.environ.get("MURVO_CORPUS"),
              Path(__file__).resolve().parents[1].parent / "shared" / "corpus", "/work/shared/corpus"):
        if c and (Path(c) / "generated").is_dir():
            return Path(c)
    sys.exit("corpus not found: pass --corpus or set MURVO_CORPUS")


def corpus_files(corpus: Path) -> list[Path]:
    return sorted(p for d in FOLDERS for p in (corpus / d).rglob("*.pdf"))


def dump(out: Path, threads: int | None, corpus: Path) -> int:
    import murvo

    out.mkdir(parents=True, exist_ok=True)
    files = corpus_files(corpus)
    for path in files:
        name = str(path.relative_to(corpus)).replace("/", "__") + ".json"
        try:
            text = murvo.Document(path, threads=threads).to_json()
        except Exception as e:  # noqa: BLE001 - the outcome is what is compared
            text = f"{type(e).__name__}: {e}\n"
        (out / name).write_text(text, encoding="utf-8")
    print(f"{len(files)} files dumped to {out}")
    return 0


def compare(old: Path, new: Path) -> int:
    names = sorted({p.name for p in old.glob("*.json")} | {p.name for p in new.glob("*.json")})
    differ = 0
    for name in names:
        a, b = old / name, new / name
        if not a.exists() or not b.exists() or a.read_bytes() != b.read_bytes():
            differ += 1
            print("differs:", name)
    print(f"{len(names)} files, {differ} differ")
    return 1 if differ else 0


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="command", required=True)
    d = sub.add_parser("dump")
    d.add_argument("out", type=Path)
    d.add_argument("--threads", type=int, default=None)
    d.add_argument("--corpus", type=Path, default=None)
    c = sub.add_parser("compare")
    c.add_argument("old", type=Path)
    c.add_argument("new", type=Path)
    args = ap.parse_args()
    if args.command == "dump":
        return dump(args.out, args.threads, find_corpus(args.corpus))
    return compare(args.old, args.new)


if __name__ == "__main__":
    sys.exit(main())
