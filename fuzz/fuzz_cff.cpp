// Embedded CFF programs: the built-in encoding and charset, alone and
// inside a simple font's decoder (/FontFile3 without /ToUnicode).
#include <string>

#include "core/font/font.hpp"
#include "core/font/programs.hpp"
#include "fuzz/fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace murvo;
    const std::string_view program = fuzz::as_view(data, size);
    const BuiltinNames names = cff_builtin_names(program);
    (void)names;

    FontRecord record;
    record.summary = {"F1", "Type1"};
    record.font_file3 = std::string(program);
    record.first_char = 32;
    record.widths.assign(64, 600);
    const FontDecoder decoder = build_decoder(record);
    for (std::uint32_t code = 0; code < 0x110; ++code) {
        (void)decode(decoder, code);
        (void)width_of(&decoder, code);
    }
    return 0;
}
