"""The ``murvo`` command: a PDF's text, JSON or HTML on standard output.

    murvo FILE.pdf                  the document text (pages needing OCR left out)
    murvo --json FILE.pdf           the extraction as JSON
    murvo --html FILE.pdf -o x.html one standalone HTML page, written to a file
    murvo --pages FILE.pdf          page number, verdict, confidence and reasons
    murvo --images DIR FILE.pdf     also save every decoded image under DIR

Errors go to standard error as one line and the status is non-zero: 1 when
the file cannot be read or parsed, or an output cannot be written; 2 for a
wrong command line.
"""

from __future__ import annotations

import argparse
import os
import re
import sys
from typing import TextIO

import murvo

_DESCRIPTION = "Extract the text of an Arabic (or any) PDF without OCR."

_EPILOG = """\
By default the document text is printed: pages in order, separated by a blank
line. Pages whose text layer is missing or unreadable are left out of it and
named on standard error; --pages shows which ones and why.

--images saves each decoded image as pN-NAME.EXT (p3-Im0.jpg is image Im0 of
page 3); images that could not be decoded are reported on standard error.

Exit status: 0 on success, 1 when the PDF cannot be read or parsed or an
output cannot be written, 2 for a wrong command line."""

# The errors a caller can expect from a bad path or a bad file: reported as
# one line, never as a traceback.
_EXPECTED = (OSError, murvo.MurvoError, IndexError)

_UNSAFE = re.compile(r"[^A-Za-z0-9._-]")


def _parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(
        prog="murvo",
        description=_DESCRIPTION,
        epilog=_EPILOG,
        formatter_class=argparse.RawDescriptionHelpFormatter,
    )
    p.add_argument("file", metavar="FILE.pdf", help="the PDF to read")
    mode = p.add_mutually_exclusive_group()
    mode.add_argument("--json", action="store_const", dest="mode", const="json",
                      help="print the whole extraction as pretty-printed JSON")
    mode.add_argument("--html", action="store_const", dest="mode", const="html",
                      help="print one standalone HTML page (headings, tables, inlined images)")
    mode.add_argument("--pages", action="store_const", dest="mode", const="pages",
                      help="print one line per page: number, verdict, confidence, reasons "
                           "(tab-separated)")
    p.add_argument("-o", "--output", metavar="PATH",
                   help="write to PATH (UTF-8) instead of standard output")
    p.add_argument("--images", metavar="DIR",
                   help="also save every decoded image into DIR (created if missing)")
    html = p.add_argument_group("HTML options")
    html.add_argument("--title", help="the HTML page title (default: \"Extracted document\")")
    html.add_argument("--no-images", action="store_false", dest="include_images",
                      help="leave pictures out of the HTML page instead of inlining them")
    html.add_argument("--no-color", action="store_false", dest="include_color",
                      help="leave text colours out of the HTML page")
    p.add_argument("--version", action="version", version=f"%(prog)s {_version()}")
    return p


def _version() -> str:
    try:
        from importlib.metadata import version

        return version("murvo")
    except Exception:  # not installed as a distribution (a source tree)
        return "unknown"


def _page_lines(doc: murvo.Document) -> str:
    return "".join(
        f"{p.number}\t{p.verdict}\t{p.confidence:.2f}\t{'; '.join(p.reasons)}\n" for p in doc
    )


def _render(doc: murvo.Document, args: argparse.Namespace) -> str:
    if args.mode == "json":
        out = doc.to_json()
    elif args.mode == "html":
        out = doc.to_html(include_images=args.include_images, include_color=args.include_color,
                          title=args.title)
    elif args.mode == "pages":
        out = _page_lines(doc)
    else:
        out = doc.text
    if out and not out.endswith("\n"):
        out += "\n"
    return out


def _image_file_name(page: int, name: str, taken: set[str]) -> str:
    """``p{page}-{name}`` with anything but letters, digits, '.', '_' and '-'
    replaced, so a qualified name such as Fm0/Im0 stays inside the folder;
    a numeric suffix keeps two images from landing on one file."""
    base = f"p{page}-{_UNSAFE.sub('_', name)}"
    candidate, n = base, 1
    while candidate.lower() in taken:
        n += 1
        stem, dot, ext = base.rpartition(".")
        candidate = f"{stem}-{n}.{ext}" if dot else f"{base}-{n}"
    taken.add(candidate.lower())
    return candidate


def _save_images(doc: murvo.Document, folder: str, err: TextIO) -> int:
    os.makedirs(folder, exist_ok=True)
    taken: set[str] = set()
    saved = 0
    for page in doc:
        for image in page.images:
            if image.file_name is None:
                err.write(f"murvo: page {page.number}: image {image.reading_index} not saved: "
                          f"{image.unsupported_reason}\n")
                continue
            image.save(os.path.join(folder, _image_file_name(page.number, image.file_name, taken)))
            saved += 1
    return saved


def _write(text: str, path: str | None) -> None:
    if path is not None:
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(text)
        return
    data = text.encode("utf-8")
    buffer = getattr(sys.stdout, "buffer", None)
    if buffer is not None:
        buffer.write(data)
        buffer.flush()
    else:
        sys.stdout.write(text)
        sys.stdout.flush()


def _message(exc: BaseException) -> str:
    if isinstance(exc, OSError) and exc.strerror and exc.filename is not None:
        return f"{exc.filename}: {exc.strerror}"  # raised by open() or makedirs()
    return str(exc) or type(exc).__name__


def main(argv: list[str] | None = None) -> int:
    """Runs the command; returns the exit status."""
    args = _parser().parse_args(argv)
    try:
        doc = murvo.Document(args.file)
        if args.images is not None:
            _save_images(doc, args.images, sys.stderr)
        _write(_render(doc, args), args.output)
        if args.mode is None and doc.pages_needing_ocr:
            # The text leaves these pages out; say so rather than let it pass unnoticed.
            numbers = ", ".join(map(str, doc.pages_needing_ocr))
            print(f"murvo: left out of the text, needing OCR: page(s) {numbers}", file=sys.stderr)
    except BrokenPipeError:
        # The reader went away (murvo x.pdf | head): not an error of ours.
        try:
            devnull = os.open(os.devnull, os.O_WRONLY)
            os.dup2(devnull, sys.stdout.fileno())
        except (OSError, ValueError):
            pass
        return 0
    except _EXPECTED as exc:
        print(f"murvo: {_message(exc)}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        return 130
    return 0


if __name__ == "__main__":
    sys.exit(main())
