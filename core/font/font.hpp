// core/font/font.hpp: fonts of a page, and the decoder that turns a
// character code into text and gives its width.
//
// load_page_fonts() finds every font the page can use: its own (with
// inherited /Resources) and those of the form XObjects it draws, keyed by
// qualified name (F1, Fm0/F1). build_decoders() makes one immutable
// FontDecoder per font. decode() does not take /ToUnicode on trust: when the
// embedded TrueType program's own map disagrees with it too often, the
// program's map wins (distrust_to_unicode), and separators that the font's
// glyph names contradict are corrected (separator_fixes). The glyph names
// the program gives its glyphs (TrueType "post" format 2, CFF charset, Type 1
// /CharStrings behind /Differences, the programs' own encodings) serve as
// its map where its cmap has nothing. Simple fonts that name no base
// encoding fall back on their built-in one (the standard fonts' by name).
// Where nothing names a glyph, its outline may: a composite of a named
// letter and a mark component that named composites show to add hamza (or
// madda) is that letter with that mark, and a simple
// TrueType font's unresolved codes read as the vowel mark whose glyph they
// look like, or as a tatweel when they draw a joining stroke.
//
// decode() and width_of() sit on the per-glyph path: a few table lookups,
// no parsing, no allocation for answers of up to three characters.
// Nothing here fails except a missing page; a malformed font entry leaves
// its field at the default and the font is still decoded as far as its
// other data allow.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/content/forms.hpp"
#include "core/extract/document.hpp"
#include "core/extract/reader.hpp"
#include "core/font/cmap.hpp"
#include "core/font/encoding.hpp"
#include "core/font/first_cover.hpp"
#include "core/font/programs.hpp"

namespace murvo {

// One font as the interpreter sees it: enough to tell two-byte fonts.
struct FontSummary {
    std::string key;      // qualified resource name, UTF-8
    std::string subtype;  // the /Subtype name; "" when absent or not a name
};

struct WidthRange {
    std::uint32_t first = 0, last = 0;
    double width = 0;
};

// What is read from one font dictionary: the input of build_decoder.
struct FontRecord {
    FontSummary summary;
    bool is_type0 = false;
    std::optional<std::string> to_unicode;  // decoded /ToUnicode stream bytes
    // Simple fonts.
    std::uint32_t first_char = 0;
    std::vector<double> widths;
    double missing_width = 0;
    // Composite ("Type0") fonts.
    double default_width = 1000;
    std::vector<WidthRange> width_ranges;
    // Simple encoding.
    std::optional<std::string> base_encoding;  // the base encoding name
    std::vector<std::pair<std::uint8_t, std::string>> differences;
    // Embedded programs and maps.
    std::optional<std::string> font_file3;  // simple fonts: /FontFile3 bytes
    std::optional<std::string> font_file2;  // Type0 with Identity encoding: descendant /FontFile2
    std::optional<std::string> cid_to_gid;  // Type0 with Identity encoding: /CIDToGIDMap stream
    // Simple fonts: the font descriptor's /FontFile2 and its Symbolic flag
    // (/Flags bit 3), which serve only the ink extents of glyphs. The
    // program is decoded by build_decoder, and only for a font that has a
    // zero-width mark glyph, from `simple_font_file2` when that holds the
    // bytes, else from `simple_font_file2_stream` (null when there is no
    // program; the document must then still be open).
    std::optional<std::string> simple_font_file2;
    pdf::Obj simple_font_file2_stream;
    bool symbolic = false;
    // Simple fonts: the /FontFile (Type 1) program, read only when the font
    // has no base encoding name (for its built-in encoding).
    std::optional<std::string> font_file;
    // Simple fonts without a base encoding name: the built-in encoding that
    // codes fall back to (read_builtin_encoding).
    BaseEncoding builtin_base = BaseEncoding::NoBase;
};

// read_font_record() in two steps, so that the streams (maps and programs)
// are decoded away from the reader: read_font_dictionary() reads under the
// reader, finish_font_record() decodes anywhere (a stream whose data only
// the reader's own filters read is decoded through `under_reader`) and
// gives what read_font_record() gives.
struct FontReading {
    FontRecord record;  // all but the fields the streams below fill
    pdf::PendingStream to_unicode, font_file3, font_file2, cid_to_gid, font_file;
    // The simple font's /FontFile2 (record.simple_font_file2_stream), when
    // read: by the built-in encoding, or for the decoder (keep_program).
    pdf::PendingStream simple_font_file2;
    bool program_read = false;
    // A program read goes into record.simple_font_file2, in place of its
    // stream (read_font_record keeps the stream).
    bool keep_program = false;
    // What the built-in encoding still asks of a program: the encoding a
    // Type 1 /FontFile declares, or whether a TrueType program has a cmap
    // subtable for text.
    enum class Probe : std::uint8_t { none, type1, truetype } probe = Probe::none;
};
FontReading read_font_dictionary(const std::string& key, const pdf::Obj& font);
FontRecord finish_font_record(FontReading reading, const pdf::UnderReader& under_reader = {});

struct FontDecoder {
    std::string key;
    bool is_type0 = false;
    CMap to_unicode;
    SimpleEncoding simple_encoding;
    BuiltinNames builtin_names;
    std::optional<std::vector<std::uint16_t>> cid_to_gid;  // absent: identity
    GidToUnicode gid_to_unicode;
    // Keyed as gid_to_unicode: the presentation form a glyph's name gives
    // (the letter it names in the joining form of its suffix: "uni0646.fina"
    // is U+FEE6).
    GidToUnicode named_forms;
    std::unordered_map<std::uint32_t, std::u32string> separator_fixes;
    // Codes whose /ToUnicode text the embedded program shows otherwise: an
    // ASCII digit drawn as the Arabic-Indic or extended Arabic-Indic digit
    // of the same value (shown_digits), the Arabic yeh of a Persian map
    // drawn as a Farsi yeh form (persian_yeh). The character shown.
    std::unordered_map<std::uint32_t, char32_t> shown_fixes;
    // A simple font's built-in encoding (a standard font's, or StandardEncoding
    // for a usable non-symbolic program), after /ToUnicode, /Encoding and the
    // program's own code names.
    BaseEncoding builtin_base = BaseEncoding::NoBase;
    // Widths, as read.
    std::uint32_t first_char = 0;
    std::vector<double> widths;
    double missing_width = 0;
    double default_width = 1000;
    std::vector<WidthRange> width_ranges;
    bool distrust_to_unicode = false;
    // The advance of the font's word space in text space units (em), from
    // font_space_width(); 0 when the font has no space with a width.
    double space_width = 0;
    // An empty /ToUnicode text is read from the font program's cmap when it
    // names a letter there, and counts as no text when the program does not
    // know the glyph: set when no entry of the map holds two letters
    // (a map that gives one glyph a whole cluster's letters gives the
    // cluster's other glyphs empty texts on purpose).
    bool program_fills_empty_texts = false;
    // Names this decoder among all decoders of the process, for answers
    // kept about it from page to page: set by build_decoder() and when a
    // decoder is put in a FontDecoders by value; 0 for a decoder that
    // neither made.
    std::uint64_t serial = 0;

    // Filled by build_decoder so the per-glyph path stays a few array reads;
    // a decoder assembled field by field works without them (only slower).
    FirstCoverIndex width_index;  // over width_ranges: the first range holding a code
    // decode() of every code below answers.size() (all 256 codes of a simple font).
    std::vector<std::optional<std::u32string>> answers;
    // Outline extents from the embedded TrueType program: by code for a
    // simple font (its /FontFile2, read only when some code narrower than
    // 0.05 em decodes to a combining mark), by glyph id for a "Type0" font
    // (its font_file2). Empty when there is no readable program.
    GlyphInk ink;
};

// Decoders by font key; when two records share a key the later one wins.
class FontDecoders {
  public:
    // Keyed by decoder.key.
    void insert(FontDecoder decoder);
    // A decoder shared with other pages, under this page's `key` (its own
    // `key` field keeps the name it was first built under).
    void insert(const std::string& key, std::shared_ptr<const FontDecoder> decoder);
    const FontDecoder* find(std::string_view key) const;  // nullptr when unknown
    std::size_t size() const { return list_.size(); }
    // Every decoder in insertion order (a replaced key keeps its place).
    std::vector<const FontDecoder*> all() const;

  private:
    // Looked up by string_view without building a key string per glyph.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
    };
    std::vector<std::shared_ptr<const FontDecoder>> list_;
    std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> index_;
};

// The page's fonts: its own (first the page's /Resources, then inherited
// ones, first dictionary per name wins, names in ascending byte order),
// then those of the forms in `forms` (walk order, dictionary order).
// Fails only for a page number the document does not have.
Result<std::vector<FontRecord>> load_page_fonts(const pdf::Document& doc, std::uint32_t page_number,
                                                const std::vector<FormWalkEntry>& forms);

// The font dictionaries load_page_fonts reads, with their keys, in its order.
Result<std::vector<std::pair<std::string, pdf::Obj>>> page_font_dictionaries(
    const pdf::Document& doc, std::uint32_t page_number, const std::vector<FormWalkEntry>& forms);

// Decoders of one document, built once per font dictionary and shared by
// every page and form that uses it: reading a font's maps and programs is
// the costly part of a page's fonts, and most pages of a document are drawn
// with the same few fonts. Dictionaries that are not indirect objects have
// no identity to share and are read for each use. Belongs to one document;
// used under its reader, while the decoders it hands out may be built and
// waited for on any thread (see read_page_decoders()).
class FontCache {
  public:
    using Decoder = std::shared_ptr<const FontDecoder>;
    struct Entry {
        std::shared_future<Decoder> decoder;
        std::string subtype;
    };
    // A font read but not yet decoded nor built, and the promise that the
    // font's entry waits on.
    struct Unbuilt {
        FontReading reading;
        std::promise<Decoder> done;
    };
    // The entry of `font`, under `key`. On first use its dictionary is read
    // here; its decoder is built here too, unless `later` is given: then
    // the reading goes there for the caller to finish and build anywhere
    // (only data that the reader's own filters must decode goes back to the
    // reader). A simple TrueType program that the decoder will read is read
    // with the rest, and its record holds the program's bytes: the decoder
    // of a font whose program would still have to be read from its stream
    // is built here, whatever `later` says.
    Entry get(const std::string& key, const pdf::Obj& font, std::vector<Unbuilt>* later = nullptr);

  private:
    std::unordered_map<pdf::ObjId, Entry, pdf::ObjIdHash> by_object_;
};

struct PageFonts {
    std::vector<FontSummary> table;  // the interpreter's font table
    FontDecoders decoders;
};

// A page's fonts as read under the reader: the font table, each key's
// decoder to come, and the decoders this page was first to need.
struct PendingFonts {
    std::vector<FontSummary> table;
    std::vector<std::pair<std::string, std::shared_future<FontCache::Decoder>>> decoders;
    std::vector<FontCache::Unbuilt> unbuilt;
};

// The first step, under the reader: the page's font dictionaries read
// into records where `cache` has not met them before.
Result<PendingFonts> read_page_decoders(const pdf::Document& doc, std::uint32_t page_number,
                                        const std::vector<FormWalkEntry>& forms, FontCache& cache);
// The second step, away from the reader (on any thread): decodes the
// streams of the fonts the page was first to need and builds their
// decoders, then waits for those that other pages are building.
PageFonts build_page_decoders(PendingFonts pending, const pdf::UnderReader& under_reader = {});

// summaries() and build_decoders() of load_page_fonts(), with decoders taken
// from `cache` where the page's font dictionaries were met before: both
// steps at once.
Result<PageFonts> load_page_decoders(const pdf::Document& doc, std::uint32_t page_number,
                                     const std::vector<FormWalkEntry>& forms, FontCache& cache);

// Reads one font dictionary into a record; never fails.
FontRecord read_font_record(const std::string& key, const pdf::Obj& font);

// The parts of read_font_dictionary, each filling its fields of `record` (whose
// is_type0 must be set) or of `reading` and leaving the defaults where the
// dictionary has nothing usable:
// simple fonts: base_encoding and differences from /Encoding;
void read_encoding(const pdf::Obj& font, FontRecord& record);
// first_char, widths, missing_width (simple) or default_width, width_ranges
// (Type0, from the descendant's /DW and /W); every width through float;
void read_widths(const pdf::Obj& font, FontRecord& record);
// font_file3 (simple) or, for Type0 with an Identity encoding, cid_to_gid
// and font_file2 (a /CIDToGIDMap that is neither a name nor a stream stops
// the reading before /FontFile2), all in `reading`; a simple font's
// /FontFile2 stream and Symbolic flag in its record.
void read_programs(const pdf::Obj& font, FontReading& reading);

// Simple fonts without a base encoding name in /Encoding: builtin_base from
// /BaseFont when it names a standard font (or an alias), otherwise
// StandardEncoding when the font is not symbolic and its embedded program is
// usable without one (a TrueType program with a (3,1) or (1,0) cmap
// subtable, a Type 1 program declaring StandardEncoding, a CFF program with
// the predefined encoding); font_file for a Type 1 program. What depends
// on a program's bytes is left to finish_font_record (reading.probe).
void read_builtin_encoding(const pdf::Obj& font, FontReading& reading);

// The /W array of a descendant font as ranges, in array order.
std::vector<WidthRange> read_w_array(const pdf::Obj& w);

std::vector<FontSummary> summaries(const std::vector<FontRecord>& records);
FontDecoder build_decoder(const FontRecord& record);
FontDecoders build_decoders(const std::vector<FontRecord>& records);

// The text of one code; absent means the code is unresolved.
std::optional<std::u32string> decode(const FontDecoder& decoder, std::uint32_t code);
std::optional<std::u32string> decode(const FontDecoders& decoders, std::string_view key,
                                     std::uint32_t code);

// Advance width in text space units (glyph space / 1000); 0.5 for a
// missing font (nullptr or unknown key).
double width_of(const FontDecoder* decoder, std::uint32_t code);
double width_of(const FontDecoders& decoders, std::string_view key, std::uint32_t code);

// The advance (em) of the first code that decodes to exactly " ": code 32,
// then the codes /ToUnicode gives a space, in ascending order; a code of
// zero or no width is passed over. 0 when there is none.
double font_space_width(const FontDecoder& decoder);

// The horizontal extent of the ink of the glyph a code paints, relative to
// its origin, in text space units (font units / unitsPerEm): (left, right).
// Absent when the font has no readable TrueType program, the code has no
// glyph, or the glyph has no outline. A simple font's code reaches its
// glyph through the program's own cmap, a "Type0" font's through
// cid_to_gid (identity when absent).
std::optional<std::pair<double, double>> ink_extent(const FontDecoder& decoder, std::uint32_t code);

// True when /ToUnicode has an entry, or the simple encoding has a base other
// than NoBase or a /Differences entry, or the font has a built-in encoding
// (builtin_base). Embedded programs do not count otherwise.
bool has_unicode_source(const FontDecoder& decoder);

// The glyph id of a code: the code itself, or its /CIDToGIDMap entry
// (none when outside the map or 0). Codes above 65535 have none.
bool glyph_of(const FontDecoder& decoder, std::uint32_t code, std::uint16_t& gid);

// The character the embedded program's own cmap gives the glyph a code
// draws (a presentation form where the program maps one to it, so it tells
// the shape drawn); 0 when the program does not say.
char32_t program_character(const FontDecoder& decoder, std::uint32_t code);

// The presentation form the program's name for the glyph a code draws
// gives (named_forms); 0 when its name gives none.
char32_t named_form(const FontDecoder& decoder, std::uint32_t code);

}  // namespace murvo
