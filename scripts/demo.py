"""Prints, for every page of a PDF, its number, verdict, confidence and text."""

import sys

import murvo


def main(path: str) -> int:
    doc = murvo.Document(path)
    print(repr(doc))
    for page in doc:
        print(f"--- page {page.number}: {page.verdict} (confidence {page.confidence:.2f})")
        for reason in page.reasons:
            print(f"    {reason}")
        print(page.text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "examples/sample.pdf"))
