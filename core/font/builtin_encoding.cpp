// The built-in encoding of a simple font that names no base encoding.
#include "core/font/font.hpp"
#include "core/font/programs.hpp"

namespace murvo {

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
