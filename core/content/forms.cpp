// A page's content bytes and the walk over the form XObjects it can draw.
#include "core/content/forms.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "core/extract/unicode.hpp"

namespace murvo {

namespace {

// Depth-first walk over the /XObject entries of a resource dictionary, appending each form to a
// vector the caller owns. The visited set lasts as long as the object, so one instance used for
// several visit() calls, as in walk_annotations(), enters a referenced form once across all of
// them.
class FormWalk {
  public:
    explicit FormWalk(std::vector<FormWalkEntry>& out) : out_(out) {}

    // Stops adding entries once the walk holds `limit` of them.
    void set_limit(std::size_t limit) { limit_ = limit; }
    // A form entered elsewhere: not walked again.
    void mark_visited(const pdf::ObjId& id) { visited_.insert(id); }

    // `depth` is the level of the forms listed in `resources`: 0 for the page's own, 1 for those
    // an annotation appearance draws. A parent is appended before its children, so a limit hit
    // midway still leaves every entry's ancestors in the walk.
    void visit(const pdf::Obj& resources, int depth, const std::string& prefix) {
        if (depth >= max_form_depth || out_.size() >= limit_) return;
        const pdf::Obj xobjects = resources.get("/XObject");
        if (!xobjects.is_dict()) return;
        for (auto& [key, value] : xobjects.entries()) {
            if (auto id = value.id()) {
                // The reference is recorded before the type check and before descending, so a form
                // whose resources lead back to itself ends here instead of recursing down to the
                // depth limit.
                if (!visited_.insert(*id).second) continue;
            }
            if (!value.is_stream() || !value.get("/Subtype").is_name("Form")) continue;
            if (out_.size() >= limit_) return;
            FormWalkEntry entry;
            // The interpreter passes non-ASCII names through sanitize_utf8() as well, so the key
            // stored here equals the one it builds at a Do.
            entry.name = prefix + sanitize_utf8(key);
            entry.stream = value;
            const pdf::Obj own = value.get("/Resources");
            entry.resources = own.is_dict() ? own : resources;
            const std::string nested = entry.name + "/";
            // Copied out before the entry is moved away. The recursion appends to the same vector
            // and may reallocate it, so a reference into out_ would not survive the call.
            const pdf::Obj inner = entry.resources;
            out_.push_back(std::move(entry));
            visit(inner, depth + 1, nested);
        }
    }

  private:
    std::vector<FormWalkEntry>& out_;
    std::unordered_set<pdf::ObjId, pdf::ObjIdHash> visited_;
    // The largest size_t, in effect no limit; walk_forms() leaves it so and walk_annotations()
    // sets one.
    std::size_t limit_ = std::size_t(-1);
};

// Up to `count` numbers of an array (references followed); false when the
// array is not exactly that long or an element is not a number.
template <std::size_t N>
bool read_numbers(const pdf::Obj& array, std::array<double, N>& out) {
    if (!array.is_array() || array.size() != N) return false;
    // Elements are written as they are read, so after a false return `out` may hold some of the
    // array's numbers. A caller with a default has to set it again, as walk_annotations() does for
    // /Matrix.
    for (std::size_t i = 0; i < N; ++i)
        if (!array.at(i).try_number(out[i]) || !std::isfinite(out[i])) return false;
    return true;
}

// The normal appearance of an annotation: /AP /N as a stream, or the state
// /AS names in a dictionary of states (the only state when there is one and
// no /AS). Null when there is none.
pdf::Obj normal_appearance(const pdf::Obj& annot) {
    const pdf::Obj normal = annot.get("/AP").get("/N");
    if (normal.is_stream()) return normal;
    if (!normal.is_dict()) return {};
    std::string state;
    if (annot.get("/AS").try_name(state)) {
        for (auto& [key, value] : normal.entries())
            if (key == state && value.is_stream()) return value;
        // An /AS that names no stream state means no appearance, even if the dictionary has a
        // single state; that fallback is for a missing /AS.
        return {};
    }
    const auto states = normal.entries();
    if (states.size() == 1 && states[0].second.is_stream()) return states[0].second;
    return {};
}

// A field attribute, looked up on the widget and up its /Parent chain.
pdf::Obj field_value(const pdf::Obj& widget, std::string_view key) {
    pdf::Obj node = widget;
    // The nearest node that has the key wins, so a widget overrides its parents. The level count
    // ends the search when /Parent links form a loop.
    for (int level = 0; level < 32 && node.is_dict(); ++level) {
        if (node.has_key(key)) return node.get(key);
        node = node.get("/Parent");
    }
    return {};
}

// The font size a default appearance string (/DA, "/Helv 12 Tf 0 g") sets;
// 0 when it sets none (or asks for automatic sizing).
double default_appearance_size(const std::string& da) {
    // The last Tf counts. For "/Helv 12 Tf 0 g" it is found at 9, the space before it moves `end`
    // to 8, the digits move `begin` to 6, and "12" is parsed.
    const std::size_t tf = da.rfind("Tf");
    if (tf == std::string::npos) return 0;
    std::size_t end = tf;
    while (end > 0 && (da[end - 1] == ' ' || da[end - 1] == '\t' || da[end - 1] == '\n' ||
                       da[end - 1] == '\r'))
        --end;
    std::size_t begin = end;
    while (begin > 0 && (std::isdigit(static_cast<unsigned char>(da[begin - 1])) ||
                         da[begin - 1] == '.'))
        --begin;
    // With no digits before Tf the range is empty, from_chars() leaves this 0, and the caller
    // chooses a size from the field height.
    double size = 0;
    std::from_chars(da.data() + begin, da.data() + end, size);
    return std::isfinite(size) && size > 0 ? size : 0;
}

// Writes the text as a PDF hex string in big-endian UTF-16 after the byte order mark FEFF, by
// which the interpreter recognises the encoding. Characters from U+10000 up become a surrogate
// pair: U+1F600 less 0x10000 is 0xF600, giving D83D and DE00.
void append_utf16_hex(std::string& out, std::u32string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    auto unit = [&](unsigned u) {
        for (int shift = 12; shift >= 0; shift -= 4) out += hex[(u >> shift) & 0xF];
    };
    out += "<FEFF";
    for (char32_t c : text) {
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(unsigned(c));
        }
    }
    out += '>';
}

// Writes six decimals and a separating space, so 0.5 becomes "0.500000 ". A number that does not
// fit the buffer leaves just the space.
void append_number(std::string& out, double v) {
    char buf[64];
    // Plain decimal: the content lexer reads no exponents.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    out.append(buf, r.ec == std::errc() ? r.ptr : buf);
    out.push_back(' ');
}

}  // namespace

Result<std::string> page_content(const pdf::Document& doc, std::uint32_t page_number) {
    auto page = page_object(doc, page_number);
    if (!page.ok()) return page.error();
    const pdf::Obj contents = page.value().get("/Contents");
    std::string out;
    bool first = true;
    auto append = [&](const pdf::Obj& stream) {
        if (!stream.is_stream()) return;
        // The same stream listed many times must not multiply memory without
        // bound: the joined content is held to the reader's stream limit.
        if (out.size() >= pdf::max_stream_bytes) return;
        std::string data = stream.decoded_partial();
        // The line feed keeps the last token of one stream from running into the first of the
        // next. `first` is a flag, not a test for empty output, so an empty leading stream is
        // still followed by a separator.
        if (!first) out.push_back('\n');
        first = false;
        // The output was below the limit before the line feed, so it is at most equal to it now
        // and the subtraction cannot wrap.
        const std::size_t room = pdf::max_stream_bytes - out.size();
        out.append(data, 0, std::min(room, data.size()));
    };
    if (contents.is_array()) {
        const std::size_t n = contents.size();
        for (std::size_t i = 0; i < n; ++i) append(contents.at(i));
    } else {
        append(contents);
    }
    return out;
}

Result<PageContentParts> read_page_content(const pdf::Document& doc, std::uint32_t page_number) {
    auto page = page_object(doc, page_number);
    if (!page.ok()) return page.error();
    const pdf::Obj contents = page.value().get("/Contents");
    PageContentParts parts;
    std::vector<pdf::Obj> listed;
    if (contents.is_array()) {
        const std::size_t n = contents.size();
        for (std::size_t i = 0; i < n; ++i) listed.push_back(contents.at(i));
    } else {
        listed.push_back(contents);
    }
    // Maps a stream's reference to its index in parts.streams. /Contents [A B A] gives streams {A,
    // B} and order {0, 1, 0}; a stream without a reference gets a new index each time.
    std::unordered_map<pdf::ObjId, std::size_t, pdf::ObjIdHash> seen;
    for (const pdf::Obj& stream : listed) {
        if (!stream.is_stream()) continue;
        const auto id = stream.id();
        if (id) {
            auto it = seen.find(*id);
            if (it != seen.end()) {
                parts.order.push_back(it->second);
                continue;
            }
            seen.emplace(*id, parts.streams.size());
        }
        parts.order.push_back(parts.streams.size());
        parts.streams.push_back(stream.decoded_partial_later());
    }
    return parts;
}

std::string join_page_content(PageContentParts parts, const pdf::UnderReader& under_reader) {
    if (parts.order.size() == 1)
        return pdf::decode_pending(std::move(parts.streams[parts.order[0]]), under_reader).value_or(std::string());
    std::vector<std::string> decoded(parts.streams.size());
    std::vector<bool> done(parts.streams.size(), false);
    std::string out;
    bool first = true;
    for (std::size_t k : parts.order) {
        // Checked before decoding, so streams that come after the limit is reached cost no
        // decoding at all.
        if (out.size() >= pdf::max_stream_bytes) break;
        // Decoding moves the pending stream out, so it can happen once per index; later repeats in
        // `order` read the text kept in decoded[k].
        if (!done[k]) {
            decoded[k] = pdf::decode_pending(std::move(parts.streams[k]), under_reader).value_or(std::string());
            done[k] = true;
        }
        const std::string& data = decoded[k];
        if (!first) out.push_back('\n');
        first = false;
        const std::size_t room = pdf::max_stream_bytes - out.size();
        out.append(data, 0, std::min(room, data.size()));
    }
    return out;
}

Result<std::vector<FormWalkEntry>> walk_forms(const pdf::Document& doc, std::uint32_t page_number) {
    auto page = page_object(doc, page_number);
    if (!page.ok()) return page.error();
    std::vector<FormWalkEntry> out;
    const pdf::Obj resources = inherited(page.value(), "/Resources");
    if (!resources.is_dict()) return out;
    FormWalk(out).visit(resources, 0, "");
    return out;
}

namespace {

// A text field's value drawn where the field stands, for a widget without
// an appearance: one line per line of the value, set in the /DA size (0.7
// of the field height when none, at most 12), left, centred or right by /Q.
// The glyphs are placeholders carrying the value as /ActualText; their font
// key (the annotation's name) names no font.
void append_field_value(const pdf::Obj& widget, std::size_t index, std::string& content) {
    // /FT, /V, /DA and /Q may sit on a parent field and go through field_value(); /Rect is read
    // from the widget alone.
    if (!field_value(widget, "/FT").is_name("Tx")) return;
    const pdf::Obj value = field_value(widget, "/V");
    if (!value.is_string()) return;
    const std::u32string text = from_utf8(pdf_document_text(value.string_bytes()));
    std::array<double, 4> rect{};
    if (!read_numbers(widget.get("/Rect"), rect)) return;
    const double x0 = std::min(rect[0], rect[2]), x1 = std::max(rect[0], rect[2]);
    const double y0 = std::min(rect[1], rect[3]), y1 = std::max(rect[1], rect[3]);
    // The width and height tests are written as a negated "less than" so that a difference that is
    // not finite is refused too.
    if (!(x1 - x0 < 1e6 && y1 - y0 < 1e6) || std::fabs(x0) > 1e6 || std::fabs(y0) > 1e6) return;
    double size = default_appearance_size(field_value(widget, "/DA").string_bytes());
    // A field 10 units high gives size 7, one 20 high would give 14 and is held to 12, and a very
    // flat one gets at least 1.
    if (size == 0) size = std::min(12.0, std::max(1.0, (y1 - y0) * 0.7));
    long long quadding = 0;
    field_value(widget, "/Q").try_int(quadding);

    std::vector<std::u32string_view> lines;
    std::u32string_view rest = text;
    while (!rest.empty() && lines.size() < 256) {
        const std::size_t end = rest.find_first_of(U"\r\n");
        lines.push_back(rest.substr(0, end));
        if (end == std::u32string_view::npos) break;
        // CR LF counts as one break: "a", CR LF, CR LF, "b" gives "a", an empty line and "b". A
        // break at the very end adds no empty line, since the loop stops on an empty rest.
        rest.remove_prefix(end + (rest.substr(end, 2) == U"\r\n" ? 2 : 1));
    }
    // Several lines start under the top edge, a single line is centred. With y0 = 100, y1 = 120
    // and size 12, the first of several baselines is 108.4 and the next 94; a lone line sits at
    // 106.4.
    double baseline = y1 - 2 - size * 0.8;
    if (lines.size() == 1) baseline = (y0 + y1) / 2 - size * 0.3;
    for (std::u32string_view line : lines) {
        const std::size_t shown = line.size();
        if (shown == 0) {
            // An empty line writes nothing, having no glyph to carry text, but still takes up its
            // height.
            baseline -= size * 1.2;
            continue;
        }
        // Half the size per character matches the 0.5 width the interpreter uses for an unknown
        // font key. Ten characters at size 12 are 60 wide, so between 0 and 100 they start at 20
        // when centred and at 38 when set right.
        const double width = double(shown) * size * 0.5;
        double x = x0 + 2;
        if (quadding == 1) x = (x0 + x1 - width) / 2;
        else if (quadding == 2) x = x1 - 2 - width;
        // Each line has its own BT, which resets the line matrix, so the Td operands are page
        // positions and not offsets from the line before.
        content += "BT /Annot" + std::to_string(index + 1) + " ";
        append_number(content, size);
        content += "Tf ";
        append_number(content, x);
        append_number(content, baseline);
        content += "Td /Span << /ActualText ";
        append_utf16_hex(content, line);
        content += " >> BDC <";
        // Two hex digits per character make one byte, and the unknown font reads one byte per
        // code, so the line shows as many glyphs as it has characters.
        content.append(shown * 2, '2');
        content += "> Tj EMC ET\n";
        baseline -= size * 1.2;
    }
}

}  // namespace

Result<std::string> walk_annotations(const pdf::Document& doc, std::uint32_t page_number,
                                     std::vector<FormWalkEntry>& walk) {
    auto page = page_object(doc, page_number);
    if (!page.ok()) return page.error();
    std::string content;
    const pdf::Obj annots = page.value().get("/Annots");
    const std::size_t count = std::min(annots.size(), max_page_annotations);
    if (count == 0) return content;
    const pdf::Obj default_resources = doc.catalog().get("/AcroForm").get("/DR");
    std::unordered_set<std::string> names;
    for (const FormWalkEntry& entry : walk) names.insert(entry.name);
    const std::size_t limit = walk.size() + max_annotation_forms;
    // One walk for the forms of every appearance, as for the page's: each
    // form object is read once. An appearance shared by several
    // annotations is one entry drawn several times.
    FormWalk nested(walk);
    nested.set_limit(limit);
    std::unordered_map<pdf::ObjId, std::string, pdf::ObjIdHash> drawn;
    for (std::size_t i = 0; i < count && walk.size() < limit; ++i) {
        const pdf::Obj annot = annots.at(i);
        if (!annot.is_dict() || annot.get("/Subtype").is_name("Popup")) continue;
        long long flags = 0;
        if (annot.get("/F").try_int(flags) && (flags & 3) != 0) continue;
        const pdf::Obj appearance = normal_appearance(annot);
        // Without an appearance a widget may still show its field value as text; other annotations
        // are passed over.
        if (!appearance.is_stream()) {
            if (annot.get("/Subtype").is_name("Widget"))
                append_field_value(annot, i, content);
            continue;
        }
        std::array<double, 4> rect{}, box{};
        if (!read_numbers(annot.get("/Rect"), rect) || !read_numbers(appearance.get("/BBox"), box))
            continue;
        std::array<double, 6> m{1, 0, 0, 1, 0, 0};
        if (!read_numbers(appearance.get("/Matrix"), m)) m = {1, 0, 0, 1, 0, 0};
        // The box carried through the form matrix, then fitted to the rectangle.
        double bx0 = HUGE_VAL, by0 = HUGE_VAL, bx1 = -HUGE_VAL, by1 = -HUGE_VAL;
        // All four corners are needed because /Matrix may rotate. Box 0 0 10 20 under 0 1 -1 0 0 0
        // spans x from -20 to 0 and y from 0 to 10. Fitted to the rectangle 100 200 140 220, both
        // scales are 2 and the offsets are 140 and 200.
        for (double x : {box[0], box[2]}) {
            for (double y : {box[1], box[3]}) {
                const double tx = m[0] * x + m[2] * y + m[4], ty = m[1] * x + m[3] * y + m[5];
                bx0 = std::min(bx0, tx), bx1 = std::max(bx1, tx);
                by0 = std::min(by0, ty), by1 = std::max(by1, ty);
            }
        }
        const double rx0 = std::min(rect[0], rect[2]), rx1 = std::max(rect[0], rect[2]);
        const double ry0 = std::min(rect[1], rect[3]), ry1 = std::max(rect[1], rect[3]);
        // A box with no extent on an axis keeps scale 1 there, which avoids dividing by zero.
        const double sx = bx1 > bx0 ? (rx1 - rx0) / (bx1 - bx0) : 1.0;
        const double sy = by1 > by0 ? (ry1 - ry0) / (by1 - by0) : 1.0;
        // /Matrix is left out of this product, because the interpreter applies it itself when it
        // runs the Do.
        const std::array<double, 6> placed{sx, 0.0, 0.0, sy, rx0 - bx0 * sx, ry0 - by0 * sy};
        // NaN and infinity fail this comparison as well, and the bound keeps each number within
        // append_number()'s buffer.
        if (!std::all_of(placed.begin(), placed.end(), [](double v) { return std::fabs(v) < 1e9; }))
            continue;

        const std::optional<pdf::ObjId> id = appearance.id();
        auto known = id ? drawn.find(*id) : drawn.end();
        std::string name;
        if (known != drawn.end()) {
            // No second walk entry is made, but the Do below is still written, with this
            // annotation's own matrix.
            name = known->second;
        } else {
            // If the walk already has a form named "Annot3", the third annotation's appearance
            // becomes "Annot3_".
            name = "Annot" + std::to_string(i + 1);
            while (!names.insert(name).second) name += '_';
            if (id) {
                drawn.emplace(*id, name);
                // Must come before the visit below, so that an appearance reachable from its own
                // resources is not entered again under a nested name.
                nested.mark_visited(*id);
            }
            FormWalkEntry entry;
            entry.name = name;
            entry.stream = appearance;
            const pdf::Obj own = appearance.get("/Resources");
            entry.resources = own.is_dict() ? own : default_resources;
            const pdf::Obj inner = entry.resources;
            walk.push_back(std::move(entry));
            // The walk starts at depth 1 because the appearance itself takes up level 0.
            if (inner.is_dict()) nested.visit(inner, 1, name + "/");
        }

        // q and Q confine the cm to this annotation; without them each matrix would also apply to
        // the annotations after it.
        content += "q ";
        for (double v : placed) append_number(content, v);
        content += "cm /";
        content += name;
        content += " Do Q\n";
    }
    return content;
}

// Gives one table entry per walk entry, in the same order, even if no bytes can be read; the
// form's content is then empty.
std::vector<FormXObject> form_table(const std::vector<FormWalkEntry>& walk) {
    std::vector<FormXObject> table;
    table.reserve(walk.size());
    for (const FormWalkEntry& entry : walk) {
        FormXObject form;
        form.name = entry.name;
        if (auto decoded = entry.stream.decoded()) form.content = std::move(*decoded);
        else if (auto raw = entry.stream.raw()) form.content = std::move(*raw);
        const pdf::Obj m = entry.stream.get("/Matrix");
        if (!m.is_reference() && m.is_array()) {
            std::array<double, 6> v{};
            std::size_t count = 0;
            const std::size_t n = m.size();
            // Elements that are not numbers are passed over. Counting goes on to a seventh number,
            // which is not stored, so that a longer array is told from one with exactly six and
            // leaves the identity matrix in place.
            for (std::size_t i = 0; i < n && count <= 6; ++i) {
                double d;
                if (m.at(i).try_number(d)) {
                    if (count < 6) v[count] = d;
                    ++count;
                }
            }
            if (count == 6) form.matrix = v;
        }
        table.push_back(std::move(form));
    }
    return table;
}

}  // namespace murvo
