// core/content/forms.hpp: a page's content bytes and its form XObjects.
//
// Before a page is interpreted its inputs are gathered from the PDF: the
// decoded content bytes, and every form XObject the page can draw (directly
// or through other forms), keyed by qualified name: the chain of form names
// from the page down, joined with "/" (Fm0, Fm0/Fm1, ...). The same walk
// gives font gathering the forms' resource dictionaries, so fonts inside
// forms get keys (Fm0/F1) that match what the interpreter computes.
//
// Nothing here fails except a missing page: entries of the wrong type,
// references that do not resolve and streams that cannot be decoded are
// skipped or replaced, and the walk goes on.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/extract/document.hpp"
#include "core/extract/reader.hpp"

namespace murvo {

// Forms nest at most this many levels below the page (depth 0..7).
inline constexpr int max_form_depth = 8;

struct FormWalkEntry {
    std::string name;    // qualified name
    pdf::Obj stream;     // the form XObject (dictionary and undecoded data)
    pdf::Obj resources;  // its own /Resources, else the resources of the context that drew it
};

// One entry of the interpreter's form table.
struct FormXObject {
    std::string name;                // qualified name
    std::string content;             // decoded through its filters; raw data when decoding fails
    std::array<double, 6> matrix{1, 0, 0, 1, 0, 0};  // /Matrix when exactly six numbers
};

// Every content stream of the page (/Contents, one stream or an array),
// decoded and joined in order with a line feed between streams. A stream
// that fails to decode contributes what was decoded before the failure.
Result<std::string> page_content(const pdf::Document& doc, std::uint32_t page_number);

// page_content() in two steps, so that the decoding can run away from the
// reader: read_page_content() reads the page's content streams under the
// reader (pdf::Obj::decoded_partial_later(), each distinct stream once),
// and join_page_content() decodes and joins them exactly as page_content()
// does, anywhere; a stream whose data only the reader's filters can read is
// decoded again through `under_reader`.
struct PageContentParts {
    std::vector<pdf::PendingStream> streams;  // distinct streams
    std::vector<std::size_t> order;           // the page's streams in order, as indices into `streams`
};
Result<PageContentParts> read_page_content(const pdf::Document& doc, std::uint32_t page_number);
std::string join_page_content(PageContentParts parts, const pdf::UnderReader& under_reader = {});

// The form walk over the page's (inherited) /Resources: pre-order, entries
// in the reader's key order, one visited set of references for the whole
// walk, depth limit max_form_depth. Empty when the page has no usable
// resources; fails only for a missing page.
Result<std::vector<FormWalkEntry>> walk_forms(const pdf::Document& doc, std::uint32_t page_number);

// At most this many annotations of a page are drawn, and their appearances
// add at most this many entries (nested forms included) to the walk.
inline constexpr std::size_t max_page_annotations = 4096;
inline constexpr std::size_t max_annotation_forms = 4096;

// The page's annotation appearances as forms drawn after its content. For
// each annotation of /Annots, in order, that is not hidden (/F bits 1 and
// 2), not a /Popup, and has a normal appearance (/AP /N: a stream, or a
// dictionary of states picked by /AS), the appearance is added to `walk`
// under the name "Annot" + its 1-based position in /Annots (made unique
// against the walk's names; an appearance object met again keeps its first
// name), and its forms under that name like a page's (one visited set for
// all appearances).
// The result is content for interpret_page's `after`: per annotation,
// "q a b c d e f cm /Name Do Q" with the matrix that maps the appearance's
// /BBox, carried through its /Matrix, onto the annotation's /Rect. An
// appearance without its own /Resources takes the form's /DR. Fails only for
// a missing page.
Result<std::string> walk_annotations(const pdf::Document& doc, std::uint32_t page_number,
                                     std::vector<FormWalkEntry>& walk);

// The walk turned into the interpreter's table (content decoded, /Matrix read).
std::vector<FormXObject> form_table(const std::vector<FormWalkEntry>& walk);

}  // namespace murvo
