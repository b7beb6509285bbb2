// The built-in encoding of a simple font that names no base encoding.
#include "core/font/font.hpp"
#include "core/font/programs.hpp"

namespace murvo {

void read_builtin_encoding(const pdf::Obj& font, FontReading& reading) {
    FontRecord& record = reading.record;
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
    // The programs' bytes are looked at when the record is finished.
    if (const pdf::Obj type1 = fd.get("/FontFile"); type1.is_stream()) {
        reading.font_file = type1.decoded_later();
        reading.probe = FontReading::Probe::type1;
        return;
    }
    if (record.symbolic) return;
    if (record.simple_font_file2_stream.is_stream()) {
        reading.simple_font_file2 = record.simple_font_file2_stream.decoded_later();
        reading.program_read = true;
        reading.probe = FontReading::Probe::truetype;
    }
}

}  // namespace murvo
