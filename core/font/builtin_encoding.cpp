// The built-in encoding of a simple font that names no base encoding.
#include "core/font/big_endian.hpp"
#include "core/font/font.hpp"
#include "core/font/sfnt.hpp"

namespace murvo {

namespace {

// The program has a (3,1) or (1,0) cmap subtable inside its cmap table.
bool has_text_cmap(std::string_view program) {
    const BigEndian f(program);
    const SfntTable cmap = read_sfnt_tables(f).cmap;
    if (!cmap.inside(f) || cmap.length < 4) return false;
    std::uint32_t records = 0;
    f.u16(cmap.offset + 2, records);
    for (std::uint64_t i = 0; i < records; ++i) {
        const std::uint64_t rec = std::uint64_t(cmap.offset) + 4 + 8 * i;
        if (rec + 8 > std::uint64_t(cmap.offset) + cmap.length) break;
        std::uint32_t platform = 0, encoding = 0, offset = 0;
        f.u16(rec, platform);
        f.u16(rec + 2, encoding);
        f.u32(rec + 4, offset);
        if (offset < cmap.length && ((platform == 3 && encoding == 1) || (platform == 1 && encoding == 0)))
            return true;
    }
    return false;
}

}  // namespace

void read_builtin_encoding(const pdf::Obj& font, FontRecord& record) {
    if (record.is_type0) return;
    const std::string& subtype = record.summary.subtype;
    if (subtype != "Type1" && subtype != "MMType1" && subtype != "TrueType") return;
    if (simple_encoding(record.base_encoding.value_or(std::string()), {}).base != BaseEncoding::NoBase) return;
    std::string base_font;
    if (font.get("/BaseFont").try_name(base_font)) {
        record.builtin_base = standard_font_encoding(base_font);
        if (record.builtin_base != BaseEncoding::NoBase) return;
    }
    const pdf::Obj fd = font.get("/FontDescriptor");
    if (!fd.is_dict()) return;
    if (const pdf::Obj type1 = fd.get("/FontFile"); type1.is_stream()) {
        record.font_file = type1.decoded();
        bool standard = false;
        if (record.font_file) type1_builtin_names(*record.font_file, standard);
        if (standard && !record.symbolic) record.builtin_base = BaseEncoding::Standard;
        return;
    }
    if (record.symbolic) return;
    if (record.simple_font_file2_stream.is_stream()) {
        const auto program = record.simple_font_file2_stream.decoded();
        if (program && has_text_cmap(*program)) record.builtin_base = BaseEncoding::Standard;
    }
}

}  // namespace murvo
