"""Character error rate of murvo.extract_text on the generated Arabic corpus.

Every generated/PRODUCER/NAME.pdf and generated-next/PRODUCER/NAME.pdf has
NAME.txt beside it, the text it must
give in logical order. Both sides are compared the way a reader would: NFKC,
every run of whitespace collapsed to one space, then the edit distance
divided by the length of the expected text.

    python3 bench/cer.py [CORPUS_DIR] [--show NAME]

--show prints the extracted and expected text of the files whose path
contains NAME, for looking at what went wrong.
"""

from __future__ import annotations

import argparse
import os
import sys
import time
import unicodedata
from pathlib import Path

from rapidfuzz.distance import Levenshtein

import murvo


def normalise(text: str) -> str:
    return " ".join(unicodedata.normalize("NFKC", text).split())


def cer(extracted: str, expected: str) -> float:
    a, b = normalise(extracted), normalise(expected)
    if not b:
        return 0.0 if not a else 1.0
    return Levenshtein.distance(a, b) / len(b)


def find_corpus(arg: str | None) -> Path:
    for c in (arg, os.environ.get("MURVO_CORPUS"),
              Path(__file__).resolve().parents[1].parent / "shared" / "corpus", "/work/shared/corpus"):
        if c and (Path(c) / "generated").is_dir():
            return Path(c)
    sys.exit("corpus not found: pass its directory or set MURVO_CORPUS")


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("corpus", nargs="?")
    ap.add_argument("--show", help="print texts of files whose path contains this")
    args = ap.parse_args()
    root = find_corpus(args.corpus)
    by_producer: dict[str, list[float]] = {}
    print(f"{'file':42} {'CER':>8} {'pages':>5} {'ms':>8}")
    pdfs = sorted(root.glob("generated/*/*.pdf")) + sorted(root.glob("generated-next/*/*.pdf"))
    for pdf in pdfs:
        expected_path = pdf.with_suffix(".txt")
        if not expected_path.exists():
            continue
        expected = expected_path.read_text(encoding="utf-8")
        t0 = time.perf_counter()
        try:
            doc = murvo.Document(pdf)
            extracted = doc.text
            pages = len(doc)
        except Exception as e:  # a failure is a result worth seeing, not a crash of the report
            extracted, pages = "", 0
            print(f"{pdf.relative_to(root)}: {type(e).__name__}: {e}")
        ms = (time.perf_counter() - t0) * 1000
        rate = cer(extracted, expected)
        by_producer.setdefault(str(pdf.parent.relative_to(root)), []).append(rate)
        print(f"{str(pdf.relative_to(root)):42} {rate:8.2%} {pages:5} {ms:8.1f}")
        if args.show and args.show in str(pdf):
            print("--- extracted\n" + normalise(extracted)[:3000])
            print("--- expected\n" + normalise(expected)[:3000])
    print()
    for producer, rates in sorted(by_producer.items()):
        print(f"{producer:26} mean CER {sum(rates) / len(rates):.2%}  worst {max(rates):.2%}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
