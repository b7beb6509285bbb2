"""The ``murvo`` command: a PDF's text, JSON, HTML or Markdown, for one file
on standard output or for a whole archive into a folder.

    murvo FILE.pdf                  the document text (pages needing OCR left out)
    murvo --json FILE.pdf           the extraction as JSON
    murvo --html FILE.pdf -o x.html one standalone HTML page, written to a file
    murvo --markdown FILE.pdf       the document as Markdown
    murvo --pages FILE.pdf          page number, verdict, confidence and reasons
    murvo --images DIR FILE.pdf     also save every decoded image under DIR
    murvo --tables DIR FILE.pdf     also save every table as CSV under DIR
    murvo -o OUT a.pdf docs/ 'scans/*.pdf'
                                    one output per PDF under OUT, mirroring the inputs
    murvo - < FILE.pdf              read the PDF from standard input

Errors go to standard error as one line. The status is 0 when every input
succeeded, 1 when any failed (or, with --fail-on-ocr, had pages needing OCR),
2 for a wrong command line.
"""

from __future__ import annotations

import argparse
import concurrent.futures as futures
import contextlib
import csv
import glob
import io
import json
import os
import re
import sys
import tempfile
import time
from dataclasses import dataclass, field
from typing import Any, Iterator, TextIO

import murvo

_DESCRIPTION = "Extract the text of an Arabic (or any) PDF without OCR."

_EPILOG = """\
By default the document text is printed: pages in order, separated by a blank
line. Pages whose text layer is missing or unreadable are left out of it and
named on standard error; --pages shows which ones and why.

Inputs may be files, directories (searched for *.pdf, recursively unless
--no-recursive) and glob patterns ('scans/**/*.pdf'); '-' reads one PDF from
standard input. With more than one input, -o DIR is required: each PDF gives
one file under DIR (.txt, .json, .html, .md or .tsv for --pages), mirroring
the folders below each directory or pattern given. An output that exists is
skipped unless --force, so an interrupted run resumes where it stopped.

--images saves each decoded image as pN-NAME.EXT (p3-Im0.jpg is image Im0 of
page 3); images that could not be decoded are reported on standard error.
--tables saves each table as pN-tK.csv (UTF-8 with a byte order mark; a
table continued on the next pages is one file, named after its first page). With
several inputs both go to a folder per document below DIR.

--password (or the MURVO_PASSWORD environment variable) opens encrypted files.
--first-page, --last-page and --page-range choose pages: '3-7,12', '5-'.

Exit status: 0 when every input succeeded, 1 when any failed (could not be
read or parsed, or an output could not be written) and, with --fail-on-ocr,
when any page needs OCR; 2 for a wrong command line."""

# The errors a caller can expect from a bad path or a bad file: reported as
# one line, never as a traceback.
_EXPECTED = (OSError, murvo.MurvoError, IndexError, ValueError, TypeError)

_UNSAFE = re.compile(r"[^A-Za-z0-9._-]")

_EXTENSIONS = {None: ".txt", "json": ".json", "html": ".html", "markdown": ".md", "pages": ".tsv"}

# An open page range ("5-", --first-page alone) reaches this far: further
# than any real document, which simply has no pages there.
_OPEN_END = (1 << 32) - 1

_IMAGE_LINK = re.compile(r"^!\[\]\((p[0-9]+-[A-Za-z0-9._-]+)\)$", re.MULTILINE)


def _positive(text: str) -> int:
    try:
        n = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a whole number: {text!r}") from None
    if n < 1:
        raise argparse.ArgumentTypeError(f"must be at least 1, not {n}")
    return n


def _page_range(text: str) -> list[tuple[int, int]]:
    """'3-7,12,20-' as (first, last) pairs."""
    spans = []
    for part in text.split(","):
        part = part.strip()
        m = re.fullmatch(r"([0-9]+)(?:\s*-\s*([0-9]*))?", part)
        if not m:
            raise argparse.ArgumentTypeError(f"not a page range: {part!r} (expected e.g. 3-7,12)")
        first = int(m.group(1))
        last = first if m.group(2) is None else (int(m.group(2)) if m.group(2) else _OPEN_END)
        if first < 1 or last < first:
            raise argparse.ArgumentTypeError(f"not a page range: {part!r}")
        spans.append((first, last))
    return spans


def _parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(
        prog="murvo",
        description=_DESCRIPTION,
        epilog=_EPILOG,
        formatter_class=argparse.RawDescriptionHelpFormatter,
    )
    p.add_argument("inputs", metavar="FILE.pdf", nargs="+",
                   help="the PDFs to read: files, directories, glob patterns, or - for "
                        "standard input")
    mode = p.add_mutually_exclusive_group()
    mode.add_argument("--json", action="store_const", dest="mode", const="json",
                      help="print the whole extraction as pretty-printed JSON")
    mode.add_argument("--html", action="store_const", dest="mode", const="html",
                      help="print one standalone HTML page (headings, tables, inlined images)")
    mode.add_argument("--markdown", action="store_const", dest="mode", const="markdown",
                      help="print Markdown (headings, paragraphs, pipe tables, page comments)")
    mode.add_argument("--pages", action="store_const", dest="mode", const="pages",
                      help="print one line per page: number, verdict, confidence, reasons "
                           "(tab-separated)")
    p.add_argument("-o", "--output", metavar="PATH",
                   help="write to PATH (UTF-8) instead of standard output; with more than "
                        "one input, the folder to write into (required then)")
    p.add_argument("--images", metavar="DIR",
                   help="also save every decoded image into DIR (created if missing)")
    p.add_argument("--tables", metavar="DIR",
                   help="also save every table as CSV into DIR (created if missing)")

    ext = p.add_argument_group("extraction options")
    ext.add_argument("--order", choices=("auto", "structure", "layout"),
                     help="reading order: the structure tree of tagged pages, the layout, "
                          "or auto (the default)")
    ext.add_argument("--threads", metavar="N", type=_positive,
                     help="threads for the pages of one document (default: one per core, or "
                          "one when -j runs several documents at once)")
    ext.add_argument("-f", "--first-page", metavar="N", type=_positive,
                     help="first page to extract")
    ext.add_argument("-l", "--last-page", metavar="N", type=_positive,
                     help="last page to extract")
    ext.add_argument("--page-range", metavar="RANGES", type=_page_range,
                     help="pages to extract, e.g. 3-7,12 or 5-")
    ext.add_argument("--password", metavar="TEXT",
                     help="password of an encrypted PDF (default: $MURVO_PASSWORD)")
    ext.add_argument("--no-annotations", action="store_false", dest="annotations",
                     help="leave out the text of annotations (form fields, stamps)")

    batch = p.add_argument_group("several inputs")
    batch.add_argument("--no-recursive", action="store_false", dest="recursive",
                       help="read only the PDFs directly inside a directory given")
    batch.add_argument("--force", action="store_true",
                       help="write outputs that exist already (default: skip their inputs)")
    batch.add_argument("-j", "--jobs", metavar="N", type=_positive,
                       help="documents extracted at once (default: the number of cores)")
    batch.add_argument("-q", "--quiet", action="store_true",
                       help="no progress bar on standard error")
    batch.add_argument("--report", metavar="FILE.jsonl",
                       help="write one JSON line per input: path, pages, seconds, verdicts, "
                            "pages needing OCR, error")
    batch.add_argument("--fail-on-ocr", action="store_true",
                       help="count a document with pages needing OCR as failed (status 1)")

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


def _extract_options(args: argparse.Namespace, parser: argparse.ArgumentParser,
                     several: bool) -> dict[str, Any]:
    """The keyword arguments of murvo.Document for the command line."""
    options: dict[str, Any] = {}
    if args.order is not None:
        options["order"] = args.order
    if args.threads is not None:
        options["threads"] = args.threads
    elif several and (args.jobs or os.cpu_count() or 1) > 1:
        options["threads"] = 1  # the documents run in parallel already
    if args.page_range is not None and (args.first_page or args.last_page):
        parser.error("--page-range cannot be combined with --first-page/--last-page")
    spans = args.page_range
    if args.first_page or args.last_page:
        first, last = args.first_page or 1, args.last_page or _OPEN_END
        if last < first:
            parser.error(f"--last-page {last} comes before --first-page {first}")
        spans = [(first, last)]
    if spans is not None:
        # Ranges are clipped to the document: '5-' and --last-page past the
        # end read as far as the document goes.
        options["pages"] = [range(a, b + 1) for a, b in spans]
    password = args.password if args.password is not None else os.environ.get("MURVO_PASSWORD")
    if password is not None:
        options["password"] = password
    if not args.annotations:
        options["annotations"] = False
    return options


# ---- inputs --------------------------------------------------------------------------


@dataclass
class Input:
    path: str          # as found ("-" for standard input)
    relative: str      # where its outputs go below an output folder, without extension
    error: str | None = None  # an input that names nothing


def _stem(path: str) -> str:
    stem, ext = os.path.splitext(path)
    return stem if ext.lower() == ".pdf" else path


def _is_pdf(name: str) -> bool:
    return name.lower().endswith(".pdf")


def _walk(folder: str, recursive: bool) -> Iterator[str]:
    if not recursive:
        with os.scandir(folder) as it:
            names = sorted(e.name for e in it if e.is_file() and _is_pdf(e.name))
        yield from (os.path.join(folder, n) for n in names)
        return
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            if _is_pdf(name):
                yield os.path.join(root, name)


def _glob_base(pattern: str) -> str:
    """The folders of a pattern before its first wildcard."""
    parts = pattern.replace(os.sep, "/").split("/")
    base = []
    for part in parts[:-1]:
        if glob.has_magic(part):
            break
        base.append(part)
    return "/".join(base) or "."


def _expand(raw: list[str], recursive: bool) -> list[Input]:
    found: list[Input] = []
    for arg in raw:
        if arg == "-":
            found.append(Input("-", "stdin"))
        elif os.path.isdir(arg):
            for path in _walk(arg, recursive):
                found.append(Input(path, _stem(os.path.relpath(path, arg))))
        elif glob.has_magic(arg) and not os.path.exists(arg):
            matches = [m for m in sorted(glob.glob(arg, recursive=True)) if os.path.isfile(m)]
            if not matches:
                found.append(Input(arg, "", f"{arg}: no file matches"))
            base = _glob_base(arg)
            found.extend(Input(m, _stem(os.path.relpath(m, base))) for m in matches)
        else:
            found.append(Input(arg, _stem(os.path.basename(arg)) or arg))
    # The same file named twice (a file and its folder, two patterns) is read once.
    seen: set[str] = set()
    unique = []
    for item in found:
        key = item.path if item.path == "-" or item.error else os.path.realpath(item.path)
        if key not in seen:
            seen.add(key)
            unique.append(item)
    return unique


def _several(raw: list[str]) -> bool:
    if len(raw) > 1:
        return True
    arg = raw[0]
    return arg != "-" and (os.path.isdir(arg) or (glob.has_magic(arg) and not os.path.exists(arg)))


# ---- one document ----------------------------------------------------------------------


def _open(path: str, options: dict[str, Any]) -> murvo.Document:
    if path != "-":
        return murvo.Document(path, **options)
    data = sys.stdin.buffer.read()
    # Document reads bytes as the PDF itself where it can; where it reads
    # them as a path instead, a short input naming a file must not be taken
    # for that file.
    if b"\0" in data or len(data) > 4096 or not os.path.exists(data):
        try:
            return murvo.Document(data, **options)
        except (TypeError, ValueError, OSError):
            pass  # no bytes input here: go through a temporary file
    fd, temp = tempfile.mkstemp(prefix="murvo-stdin-", suffix=".pdf")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        return murvo.Document(temp, **options)
    finally:
        with contextlib.suppress(OSError):
            os.unlink(temp)


def _page_lines(doc: murvo.Document) -> str:
    return "".join(
        f"{p.number}\t{p.verdict}\t{p.confidence:.2f}\t{'; '.join(p.reasons)}\n" for p in doc
    )


def _posix(path: str) -> str:
    return path.replace(os.sep, "/")


def _render(doc: murvo.Document, args: argparse.Namespace, output: str | None,
            images: str | None) -> str:
    if args.mode == "json":
        out = doc.to_json()
    elif args.mode == "html":
        out = doc.to_html(include_images=args.include_images, include_color=args.include_color,
                          title=args.title)
    elif args.mode == "markdown":
        out = doc.to_markdown(include_images=images is not None)
        if images is not None:
            # Link the images where --images saved them, seen from the Markdown file.
            start = os.path.dirname(os.path.abspath(output)) if output else os.getcwd()
            rel = os.path.relpath(os.path.abspath(images), start)
            if rel != ".":
                prefix = _posix(rel) + "/"
                out = _IMAGE_LINK.sub(lambda m: f"![]({prefix}{m.group(1)})", out)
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


@contextlib.contextmanager
def _atomic(path: str, mode: str = "w", **kwargs: Any) -> Iterator[Any]:
    """A file written under a temporary name in the same folder and renamed
    over PATH once complete, so PATH is never half-written."""
    folder = os.path.dirname(path) or "."
    fd, temp = tempfile.mkstemp(dir=folder, prefix=f".{os.path.basename(path)}.", suffix=".part")
    try:
        with os.fdopen(fd, mode, **kwargs) as f:
            yield f
        os.replace(temp, path)
    except BaseException:
        with contextlib.suppress(OSError):
            os.unlink(temp)
        raise


def _save_images(doc: murvo.Document, folder: str, err: TextIO | _Notes | None) -> int:
    os.makedirs(folder, exist_ok=True)
    taken: set[str] = set()
    saved = 0
    for page in doc:
        for image in page.images:
            if image.file_name is None:
                if err is not None:
                    err.write(f"murvo: page {page.number}: image {image.reading_index} not saved: "
                              f"{image.unsupported_reason}\n")
                continue
            name = _image_file_name(page.number, image.file_name, taken)
            with _atomic(os.path.join(folder, name), "wb") as f:
                f.write(image.data)
            saved += 1
    return saved


def _csv_text(rows: list[list[str]]) -> str:
    """The rows as TableBlock.to_csv() writes them: RFC 4180 after a byte order mark."""
    buffer = io.StringIO()
    csv.writer(buffer).writerows(rows)
    return "\ufeff" + buffer.getvalue()


def _save_tables(doc: murvo.Document, folder: str) -> int:
    """Every logical table as one CSV named after the page it starts on: the
    parts a table continues into on later pages are joined into it, as
    Document.tables() joins them."""
    os.makedirs(folder, exist_ok=True)
    starts: list[str] = []
    for page in doc:
        for n, table in enumerate(page.tables, 1):
            if not table.continues or not starts:
                starts.append(f"p{page.number}-t{n}.csv")
    saved = 0
    for name, rows in zip(starts, doc.tables()):
        with _atomic(os.path.join(folder, name), "w", encoding="utf-8", newline="") as f:
            f.write(_csv_text(rows))
        saved += 1
    return saved


def _write(text: str, path: str | None) -> None:
    if path is not None:
        with _atomic(path, "w", encoding="utf-8", newline="") as f:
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


@dataclass
class Outcome:
    item: Input
    output: str | None = None
    pages: int = 0
    seconds: float = 0.0
    verdicts: dict[str, int] = field(default_factory=lambda: {"ok": 0, "degraded": 0,
                                                              "needs_ocr": 0})
    pages_needing_ocr: list[int] = field(default_factory=list)
    error: str | None = None
    skipped: bool = False
    notes: list[str] = field(default_factory=list)  # lines for standard error

    def report_line(self) -> str:
        return json.dumps({
            "path": self.item.path, "output": self.output, "pages": self.pages,
            "seconds": round(self.seconds, 3), "verdicts": self.verdicts,
            "pages_needing_ocr": self.pages_needing_ocr, "error": self.error,
            "skipped": self.skipped,
        }, ensure_ascii=False) + "\n"


class _Notes:
    """Collects what _save_images has to say, to be printed by the main thread."""

    def __init__(self, outcome: Outcome) -> None:
        self.outcome = outcome

    def write(self, text: str) -> None:
        self.outcome.notes.append(text.rstrip("\n"))


def _process(item: Input, args: argparse.Namespace, options: dict[str, Any], output: str | None,
             images: str | None, tables: str | None, make_folder: bool = False) -> Outcome:
    """Extracts one document and writes what was asked for; never raises for
    a bad file or an unwritable output: the outcome says what went wrong."""
    outcome = Outcome(item, output)
    if item.error is not None:
        outcome.error = item.error
        return outcome
    start = time.perf_counter()
    try:
        doc = _open(item.path, options)
        outcome.pages = len(doc)
        for page in doc:
            outcome.verdicts[page.verdict] = outcome.verdicts.get(page.verdict, 0) + 1
        outcome.pages_needing_ocr = list(doc.pages_needing_ocr)
        if images is not None:
            _save_images(doc, images, _Notes(outcome))
        if tables is not None:
            _save_tables(doc, tables)
        if output is not None and make_folder:
            os.makedirs(os.path.dirname(output) or ".", exist_ok=True)
        text = _render(doc, args, output, images)
        del doc
        _write(text, output)
    except BrokenPipeError:
        raise
    except _EXPECTED as exc:
        outcome.error = _message(exc)
    outcome.seconds = time.perf_counter() - start
    return outcome


# ---- progress --------------------------------------------------------------------------


class _Progress:
    """Files and pages done, pages per second, time left and the failures,
    as a bar on standard error (only when it is a terminal)."""

    def __init__(self, total: int, enabled: bool) -> None:
        self.bar = None
        self.pages = 0
        self.failed = 0
        self.ocr = 0
        self.start = time.perf_counter()
        if enabled:
            from tqdm import tqdm  # type: ignore[import-untyped,unused-ignore]

            self.bar = tqdm(total=total, unit="file", file=sys.stderr, dynamic_ncols=True,
                            desc="murvo", smoothing=0.1)

    def note(self, line: str) -> None:
        if self.bar is not None:
            self.bar.write(line, file=sys.stderr)
        else:
            print(line, file=sys.stderr)

    def done(self, outcome: Outcome, failed: bool) -> None:
        self.pages += outcome.pages
        self.failed += failed
        self.ocr += len(outcome.pages_needing_ocr)
        if self.bar is None:
            return
        rate = self.pages / max(time.perf_counter() - self.start, 1e-9)
        self.bar.set_postfix_str(f"{self.pages} pages, {rate:.1f} pages/s, "
                                 f"{self.failed} failed, {self.ocr} need OCR", refresh=False)
        self.bar.update(1)

    def close(self) -> None:
        if self.bar is not None:
            self.bar.close()


# ---- the runs ---------------------------------------------------------------------------


def _failed(outcome: Outcome, args: argparse.Namespace) -> bool:
    return outcome.error is not None or bool(args.fail_on_ocr and outcome.pages_needing_ocr)


def _run_one(item: Input, args: argparse.Namespace, options: dict[str, Any],
             report: TextIO | None) -> int:
    outcome = _process(item, args, options, args.output, args.images, args.tables)
    for line in outcome.notes:
        print(line, file=sys.stderr)
    if report is not None:
        report.write(outcome.report_line())
    if outcome.error is not None:
        print(f"murvo: {outcome.error}", file=sys.stderr)
        return 1
    if args.mode is None and outcome.pages_needing_ocr:
        # The text leaves these pages out; say so rather than let it pass unnoticed.
        numbers = ", ".join(map(str, outcome.pages_needing_ocr))
        print(f"murvo: left out of the text, needing OCR: page(s) {numbers}", file=sys.stderr)
    return 1 if _failed(outcome, args) else 0


def _run_many(items: list[Input], args: argparse.Namespace, options: dict[str, Any],
              report: TextIO | None) -> int:
    ext = _EXTENSIONS[args.mode]
    # Two inputs must not write one output.
    owners: dict[str, str] = {}
    jobs: list[tuple[Input, str | None, str | None, str | None]] = []
    skipped: list[Outcome] = []
    for item in items:
        rel = item.relative
        output = os.path.join(args.output, rel + ext) if not item.error else None
        if output is not None:
            key = os.path.normcase(os.path.abspath(output))
            if key in owners:
                item = Input(item.path, rel, f"{item.path}: its output {output} is already "
                                             f"written from {owners[key]}")
            else:
                owners[key] = item.path
        if item.error is None and not args.force and output is not None and os.path.exists(output):
            skipped.append(Outcome(item, output, skipped=True))
            continue
        images = os.path.join(args.images, rel) if args.images is not None else None
        tables = os.path.join(args.tables, rel) if args.tables is not None else None
        jobs.append((item, output, images, tables))

    progress = _Progress(len(jobs), not args.quiet and sys.stderr.isatty())
    status = 0
    for outcome in skipped:
        if report is not None:
            report.write(outcome.report_line())
    workers = args.jobs or os.cpu_count() or 1
    pool = futures.ThreadPoolExecutor(max_workers=workers)
    pending: set[futures.Future] = set()
    queue = iter(jobs)
    try:
        while True:
            # At most `workers` documents in flight: memory stays bounded.
            while len(pending) < workers:
                job = next(queue, None)
                if job is None:
                    break
                pending.add(pool.submit(_process, job[0], args, options, *job[1:], True))
            if not pending:
                break
            done, pending = futures.wait(pending, return_when=futures.FIRST_COMPLETED)
            for f in done:
                outcome = f.result()
                failed = _failed(outcome, args)
                status |= failed
                for line in outcome.notes:
                    progress.note(f"murvo: {outcome.item.path}: {line.removeprefix('murvo: ')}")
                if outcome.error is not None:
                    progress.note(f"murvo: {outcome.error}" if outcome.error.startswith(
                        outcome.item.path) else f"murvo: {outcome.item.path}: {outcome.error}")
                if report is not None:
                    report.write(outcome.report_line())
                    report.flush()
                progress.done(outcome, failed)
    except BaseException:
        for f in pending:
            f.cancel()
        pool.shutdown(wait=False, cancel_futures=True)
        raise
    finally:
        progress.close()
    pool.shutdown()
    return int(status)


def main(argv: list[str] | None = None) -> int:
    """Runs the command; returns the exit status."""
    parser = _parser()
    args = parser.parse_args(argv)
    several = _several(args.inputs)
    if several and args.output is None:
        parser.error("-o DIR is required with more than one input (or a directory or pattern)")
    if several and "-" in args.inputs:
        parser.error("standard input (-) can only be read on its own")
    options = _extract_options(args, parser, several)
    try:
        report = None
        if args.report is not None:
            report = open(args.report, "w", encoding="utf-8")
        with report if report is not None else contextlib.nullcontext():
            if not several:
                item = Input(args.inputs[0], _stem(os.path.basename(args.inputs[0])))
                return _run_one(item, args, options, report)
            items = _expand(args.inputs, args.recursive)
            return _run_many(items, args, options, report)
    except BrokenPipeError:
        # The reader went away (murvo x.pdf | head): not an error of ours.
        try:
            devnull = os.open(os.devnull, os.O_WRONLY)
            os.dup2(devnull, sys.stdout.fileno())
        except (OSError, ValueError):
            pass
        return 0
    except OSError as exc:  # the report cannot be written
        print(f"murvo: {_message(exc)}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        return 130


if __name__ == "__main__":
    sys.exit(main())
