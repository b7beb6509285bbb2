// Reading one font dictionary into a FontRecord: encoding, widths and the
// embedded programs. Nothing here fails; unusable entries keep defaults.
#include <cmath>
#include <limits>

#include "core/font/font.hpp"

namespace murvo {

namespace {

// A width as stored: through single precision.
double width_value(double d) { return double(float(d)); }

// A number serving as a code: through single precision, clamped to
// 0 .. 4294967295, truncated.
std::uint32_t code_value(double d) {
    // Rounding comes before the limits are tested, so the tests see the value that is cast.
    // 4294967295 has no exact float and rounds up to 4294967296; the >= test below catches it and
    // yields 0xFFFFFFFF. Without that test the cast would be undefined.
    const double f = double(float(d));
    if (!(f > 0)) return 0;  // negatives and NaN
    if (f >= 4294967295.0) return 0xFFFFFFFFu;
    return std::uint32_t(f);
}

// The descendant font of a Type0 font: the first element of
// /DescendantFonts, when that is a dictionary; null otherwise.
pdf::Obj descendant(const pdf::Obj& font) {
    pdf::Obj d = font.get("/DescendantFonts").at(0);
    return d.is_dict() ? d : pdf::Obj();
}

}  // namespace

// Fills base_encoding and differences for a font that is not Type0. A name settles the base and
// ends the work; a dictionary may give a base, differences or both; anything else leaves the
// record as it was.
void read_encoding(const pdf::Obj& font, FontRecord& record) {
    const pdf::Obj enc = font.get("/Encoding");
    std::string name;
    if (enc.try_name(name)) {
        record.base_encoding = name;
        return;
    }
    if (!enc.is_dict()) return;
    if (enc.get("/BaseEncoding").try_name(name)) record.base_encoding = name;
    const pdf::Obj diffs = enc.get("/Differences");
    const std::size_t n = diffs.size();
    std::uint64_t code = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const pdf::Obj e = diffs.at(i);
        // A skipped reference does not advance the code. [65 /A, a reference, /C] puts /A at 65
        // and /C at 66.
        if (e.is_reference()) continue;  // elements are not resolved
        long long iv;
        double dv;
        if (e.try_int(iv)) {
            code = iv < 0 ? 0 : std::uint64_t(iv);
        } else if (e.is_real() && e.try_number(dv)) {
            // The bound keeps the cast within 64 bits, and the negated test sends NaN to 0 along
            // with negatives.
            code = !(dv > 0) ? 0 : dv >= 1e18 ? std::uint64_t(1e18) : std::uint64_t(dv);
        } else if (e.try_name(name)) {
            // Codes are counted in 64 bits and do not wrap at 256. [254 /a /b /c] stores /a at 254
            // and /b at 255, and drops /c; a later number can bring the code back into range.
            if (code <= 255) record.differences.emplace_back(std::uint8_t(code), name);
            ++code;
        }
    }
}

// The arrays' elements are taken in one go (items()), not looked up one
// by one: a lookup by index checks the array again every time.
std::vector<WidthRange> read_w_array(const pdf::Obj& w) {
    // Two entry forms can be mixed: a first code with an array of widths, or first, last and one
    // width. [1 [500 600] 10 20 700] gives {1,1,500}, {2,2,600} and {10,20,700}.
    std::vector<WidthRange> out;
    const std::vector<pdf::Obj> items = w.items();
    const std::size_t n = items.size();
    double d;
    for (std::size_t i = 0; i < n;) {
        // Without a number here it is unclear where the next entry starts, so reading ends and the
        // ranges found so far are kept.
        if (!items[i].try_number(d)) break;
        const std::uint32_t first = code_value(d);
        if (i + 1 >= n) break;
        const pdf::Obj& next = items[i + 1];
        if (next.is_array()) {
            const std::vector<pdf::Obj> widths = next.items();
            const std::size_t m = widths.size();
            for (std::size_t k = 0; k < m; ++k) {
                // The sum is taken in 64 bits, so a run reaching past the last 32-bit code stops
                // instead of wrapping round to 0.
                if (std::uint64_t(first) + k > 0xFFFFFFFFu) break;
                double wv;
                // A width that is not a number leaves its code without a range, yet k still counts
                // it, so the following widths keep their codes.
                if (widths[k].try_number(wv)) {
                    const std::uint32_t code = std::uint32_t(first + k);
                    out.push_back({code, code, width_value(wv)});
                }
            }
            i += 2;
            continue;
        }
        double last, wv;
        if (next.try_number(last) && i + 2 < n && items[i + 2].try_number(wv))
            out.push_back({first, code_value(last), width_value(wv)});
        // A triple with an unusable part is stepped over whole. This may carry i past n, which the
        // loop condition allows for.
        i += 3;
    }
    return out;
}

// Depends on record.is_type0 being set already: Type0 widths come from the descendant font as
// ranges, all others from the font itself as a list starting at first_char.
void read_widths(const pdf::Obj& font, FontRecord& record) {
    double d;
    if (record.is_type0) {
        const pdf::Obj desc = descendant(font);
        if (desc.is_null()) return;
        if (desc.get("/DW").try_number(d)) record.default_width = width_value(d);
        record.width_ranges = read_w_array(desc.get("/W"));
        return;
    }
    long long first;
    if (font.get("/FirstChar").try_int(first))
        record.first_char = first < 0 ? 0 : first > 0xFFFFFFFFll ? 0xFFFFFFFFu : std::uint32_t(first);
    const std::vector<pdf::Obj> widths = font.get("/Widths").items();
    record.widths.reserve(widths.size());
    for (const pdf::Obj& e : widths)
        if (e.try_number(d)) record.widths.push_back(width_value(d));
    const pdf::Obj fd = font.get("/FontDescriptor");
    if (fd.is_dict() && fd.get("/MissingWidth").try_number(d)) record.missing_width = width_value(d);
}

// Picks the streams to be decoded but does not decode them here; finish_font_record does that. The
// simple font's /FontFile2 is kept as a stream object in the record instead of a pending one.
void read_programs(const pdf::Obj& font, FontReading& reading) {
    FontRecord& record = reading.record;
    if (!record.is_type0) {
        const pdf::Obj fd = font.get("/FontDescriptor");
        if (!fd.is_dict()) return;
        reading.font_file3 = fd.get("/FontFile3").decoded_later();
        if (pdf::Obj program = fd.get("/FontFile2"); program.is_stream())
            record.simple_font_file2_stream = std::move(program);
        long long flags = 0;
        // Value 4 is the Symbolic bit of /Flags: 4 or 36 sets it, 32 does not. A missing or
        // non-integer /Flags counts as not symbolic.
        record.symbolic = fd.get("/Flags").try_int(flags) && (flags & 4) != 0;
        return;
    }
    const pdf::Obj enc = font.get("/Encoding");
    // Under the two identity CMaps the character code is the CID itself, so the map and the
    // program can be used without reading a CMap.
    if (!enc.is_name("Identity-H") && !enc.is_name("Identity-V")) return;
    const pdf::Obj desc = descendant(font);
    if (desc.is_null()) return;
    const pdf::Obj map = desc.get("/CIDToGIDMap");
    if (map.is_stream()) {
        reading.cid_to_gid = map.decoded_later();
    } else if (!map.is_name() && !map.is_null()) {
        return;  // neither the identity nor a map: the program is not read
    }
    // An absent /CIDToGIDMap means the identity, as the name "Identity" does.
    const pdf::Obj fd = desc.get("/FontDescriptor");
    if (fd.is_dict()) reading.font_file2 = fd.get("/FontFile2").decoded_later();
}

FontReading read_font_dictionary(const std::string& key, const pdf::Obj& font) {
    FontReading reading;
    FontRecord& r = reading.record;
    r.summary.key = key;
    r.summary.subtype = font.get("/Subtype").name_text();
    // Must be set before the helpers below run, since the widths and programs are read differently
    // for Type0.
    r.is_type0 = r.summary.subtype == "Type0";
    reading.to_unicode = font.get("/ToUnicode").decoded_later();
    if (!r.is_type0) read_encoding(font, r);
    read_widths(font, r);
    read_programs(font, reading);
    read_builtin_encoding(font, reading);
    return reading;
}

FontRecord finish_font_record(FontReading reading, const pdf::UnderReader& under_reader) {
    // The record is moved out first; from here on reading serves only for its pending streams and
    // its probe and keep flags.
    FontRecord r = std::move(reading.record);
    auto decode = [&](pdf::PendingStream& s) { return pdf::decode_pending(std::move(s), under_reader); };
    r.to_unicode = decode(reading.to_unicode);
    r.font_file3 = decode(reading.font_file3);
    r.cid_to_gid = decode(reading.cid_to_gid);
    r.font_file2 = decode(reading.font_file2);
    if (reading.probe == FontReading::Probe::type1) {
        r.font_file = decode(reading.font_file);
        bool standard = false;
        if (r.font_file) type1_builtin_names(*r.font_file, standard);
        // A symbolic font keeps its builtin_base even when the program reports the standard
        // encoding. read_programs set the flag earlier.
        if (standard && !r.symbolic) r.builtin_base = BaseEncoding::Standard;
    }
    if (reading.program_read) {
        std::optional<std::string> program = decode(reading.simple_font_file2);
        if (reading.probe == FontReading::Probe::truetype && program && has_text_cmap(*program))
            r.builtin_base = BaseEncoding::Standard;
        // The record ends up with either the decoded bytes or the stream object. When the program
        // was only needed for the probe, the bytes are dropped here and the stream stays.
        if (reading.keep_program) {
            r.simple_font_file2 = std::move(program);
            r.simple_font_file2_stream = pdf::Obj();
        }
    }
    return r;
}

FontRecord read_font_record(const std::string& key, const pdf::Obj& font) {
    return finish_font_record(read_font_dictionary(key, font));
}

}  // namespace murvo
