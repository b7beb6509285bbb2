// core/extract/reader.hpp: the thin layer over the PDF object model.
//
// Every other folder reaches the PDF through this header: open a document,
// walk its page map, look keys up, resolve references, read stream bytes.
// qpdf is included here and nowhere else outside core/extract, so the
// platform stays swappable.
//
// Obj is a cheap handle (a shared pointer underneath); copies share the
// object. Nothing here throws: a damaged file makes lookups give the null
// object, and the checked accessors (try_number, try_int, ...) return false
// when the object is not of the asked type. An indirect reference behaves
// like the object it names; one that cannot be followed behaves as null.
//
// Dictionary keys are written with their slash ("/Font"). Key order is the
// reader's (qpdf keeps dictionary keys sorted), which stands in wherever the
// order stored in the file would be used.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

#include "core/extract/records.hpp"

class QPDF;

namespace murvo::pdf {

// Decoded stream data above this size is refused: one hostile stream
// (a Flate bomb) must not take unbounded memory.
inline constexpr std::size_t max_stream_bytes = std::size_t(256) << 20;
// An object stream (which holds only small objects) decoding to more than
// this makes the document malformed: the reader itself would decode it
// whole, without a limit.
inline constexpr std::size_t max_object_stream_bytes = std::size_t(64) << 20;

struct ObjId {
    int num = 0;
    int gen = 0;
    bool operator==(const ObjId&) const = default;
    auto operator<=>(const ObjId&) const = default;
};

struct ObjIdHash {
    std::size_t operator()(const ObjId& id) const noexcept {
        return std::hash<std::uint64_t>()((std::uint64_t(std::uint32_t(id.num)) << 20) ^
                                          std::uint32_t(id.gen));
    }
};

// How far stream filters are undone.
enum class Decode : std::uint8_t {
    text,  // general-purpose filters only (Flate, LZW, ASCIIHex, ASCII85, RunLength)
    all,   // also image codecs the reader knows (DCT)
};

struct PendingStream;

class Obj {
  public:
    Obj() = default;
    explicit Obj(QPDFObjectHandle h) : h_(std::move(h)) {}

    // Types (an unresolvable reference is null).
    bool is_null() const;
    bool is_bool() const;
    bool is_int() const;
    bool is_real() const;
    bool is_number() const;  // int or real
    bool is_name() const;
    bool is_name(std::string_view name) const;  // a name equal to `name` (without slash)
    bool is_string() const;
    bool is_array() const;
    bool is_dict() const;    // a dictionary (not a stream)
    bool is_stream() const;

    // True when this handle came from an indirect reference ("5 0 R").
    bool is_reference() const;
    // The object number and generation of a reference; absent otherwise.
    std::optional<ObjId> id() const;

    // Checked reads: false (out untouched) when the type does not match.
    bool try_number(double& out) const;     // int (widened) or real
    bool try_int(long long& out) const;     // int only
    bool try_bool(bool& out) const;
    bool try_name(std::string& out) const;  // the name's bytes, without the slash

    // A name's bytes (without slash) as UTF-8, invalid sequences replaced
    // by U+FFFD; "" when not a name.
    std::string name_text() const;
    // A string's bytes as stored (after decryption); "" when not a string.
    std::string string_bytes() const;

    // Dictionary (or stream dictionary) lookup; null when absent or when
    // this is neither a dictionary nor a stream.
    Obj get(std::string_view key) const;
    bool has_key(std::string_view key) const;
    // The entries in the reader's key order; keys without the slash, as
    // stored bytes. Empty when not a dictionary or stream.
    std::vector<std::pair<std::string, Obj>> entries() const;

    // Array access; size 0 / null when not an array or out of range.
    std::size_t size() const;
    Obj at(std::size_t i) const;
    // The array's elements (empty when not an array).
    std::vector<Obj> items() const;

    // Stream data. raw(): the bytes as stored in the file (decrypted, no
    // filter undone). decoded(): every filter undone up to `level`; absent
    // when a filter is unknown or fails, or the result would pass
    // max_stream_bytes. decoded_partial(): as decoded(), but keeps what was
    // decoded before a failure (for content streams, where a damaged tail
    // should not lose the whole page).
    std::optional<std::string> raw() const;
    std::optional<std::string> decoded(Decode level = Decode::text) const;
    std::string decoded_partial() const;
    // The stored bytes with every filter but the last undone, for a stream
    // whose last filter is an image codec behind general-purpose ones
    // ([/FlateDecode /DCTDecode]): the codec's own file. Absent when a
    // filter in front is not FlateDecode (without predictor), ASCIIHexDecode
    // or ASCII85Decode, or fails.
    std::optional<std::string> decoded_before_last_filter() const;
    // decoded() and decoded_partial() in two steps, for decoding away from
    // the reader: these read the stream under the reader (the same objects
    // in the same order as decoded() does), and decode_pending(), on any
    // thread, gives what decoded() or decoded_partial() would have given.
    PendingStream decoded_later(Decode level = Decode::text) const;
    PendingStream decoded_partial_later() const;

    const QPDFObjectHandle& handle() const { return h_; }

  private:
    mutable QPDFObjectHandle h_;
};

// One filter of a stream's chain, as this layer undoes it.
enum class OwnFilter : std::uint8_t {
    flate,       // FlateDecode without a predictor
    ascii_hex,
    ascii85,
    run_length,
    refused,     // any other filter: the chain cannot be undone here
};

// A stream read under the reader, to be decoded away from it. A stream
// whose filters this layer undoes itself (FlateDecode without a predictor,
// ASCIIHexDecode, ASCII85Decode) keeps its stored bytes and its chain; any
// other stream is decoded when it is read. Data this layer then fails to
// decode goes to the reader's own filters, which read some damage ours
// refuse: the stream is kept for that.
struct PendingStream {
    std::optional<std::string> bytes;  // stored when `filters` is not empty, else the outcome
    std::vector<OwnFilter> filters;    // still to undo, in order
    Obj stream;
    Decode level = Decode::text;
    bool partial = false;  // decoded_partial(): the reader keeps what it decoded before damage
};

// Runs `f` where the reader may be used (for a threaded caller, holding its
// lock). An empty one runs `f` at once: the caller holds the reader.
using UnderReader = std::function<void(const std::function<void()>& f)>;

// What decoded() (or decoded_partial() for a partial one, absent standing
// for "") gives for the stream read into `pending`. Only data this layer
// fails to decode touches the reader, through `under_reader`.
std::optional<std::string> decode_pending(PendingStream pending, const UnderReader& under_reader = {});

// How a document's page map is made: every page up front (the page tree
// walked whole, damaged trees recovered as far as they can be), or only the
// pages asked for, found through the tree's counts (for a few pages of a
// long document).
enum class PageMap : std::uint8_t { whole, on_demand };

// An open PDF document: the reader's parsed file and its page map. Lives
// only for one extraction.
class Document {
  public:
    Document();
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

    Obj catalog() const;
    Obj trailer() const;
    // The page map: pages()[i] is page number i + 1, document order.
    const std::vector<Obj>& pages() const;
    // The page count, and page number i + 1 (null past the end). A document
    // opened with PageMap::on_demand finds these through the page tree's
    // counts, resolving only the nodes on the way to the pages asked for
    // (the counts of the nodes passed over are trusted); a tree that does
    // not add up on that way, a page past the count, or a call of pages()
    // builds the whole map (from then on the same as a document opened
    // with it).
    std::size_t page_count() const;
    Obj page(std::size_t i) const;

    // Loading; any reader failure becomes the malformed error whose text
    // names the failure (see reader.cpp for the texts). An encrypted file
    // opens with `password` (user or owner) or, when none is given, with the
    // empty password; failing that, the password error. The pages of a
    // damaged file are reached where they can be (see recover.hpp).
    static Result<Document> load_file(const std::string& path,
                                      const std::optional<std::string>& password = std::nullopt,
                                      PageMap map = PageMap::whole);
    static Result<Document> load_bytes(std::string bytes,
                                       const std::optional<std::string>& password = std::nullopt,
                                       PageMap map = PageMap::whole);
    // A second reader over the same bytes (shared, not copied), for reading
    // on another thread beside this one: the two share no reader state. It
    // has no page map (pages() is empty) and skips the checks this one
    // passed (it opens with the same password); reach objects through
    // catalog() and object().
    Result<Document> reopen() const;
    // The object with this number and generation (null when there is none).
    Obj object(ObjId id) const;

  private:
    // Declared first so it is destroyed last: the reader parses from it.
    std::shared_ptr<std::string> bytes_;
    std::unique_ptr<QPDF> qpdf_;
    mutable std::vector<Obj> pages_;
    // Opened with PageMap::on_demand and the whole map not built yet: the
    // tree's page count, and the pages found so far by number - 1.
    mutable bool on_demand_ = false;
    std::size_t counted_pages_ = 0;
    mutable std::map<std::size_t, Obj> found_pages_;
    // The password that opened the document, for reopen(); never shown.
    std::optional<std::string> password_;

    static Result<Document> load(std::unique_ptr<Document> doc, const std::string& path,
                                 const std::string* bytes, const std::optional<std::string>& password,
                                 PageMap map);
    void build_page_map() const;
    std::optional<Obj> find_page(std::size_t i) const;
};

}  // namespace murvo::pdf
