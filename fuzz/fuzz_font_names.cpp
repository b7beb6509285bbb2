// Glyph names held by font programs: a TrueType "post" table, a CFF
// charset, a Type 1 program's /Encoding and /CharStrings, each read from
// the same bytes, and the simple-font decoders built on them.
//
// Input: a font program (TrueType, CFF, PFA or PFB).
#include <string>
#include <vector>

#include "core/font/font.hpp"
#include "core/font/programs.hpp"
#include "fuzz/fuzz.hpp"

namespace {

void check_names(const std::vector<std::string>& names) {
    murvo::fuzz::check(names.size() <= 65536);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace murvo;
    const std::string_view program = fuzz::as_view(data, size);
    check_names(truetype_post_names(program));
    check_names(cff_glyph_names(program));
    const std::vector<std::string> charstrings = type1_charstring_names(program);
    bool standard = false;
    const BuiltinNames builtin = type1_builtin_names(program, standard);
    fuzz::check(!standard || builtin.empty());

    FontRecord type1;
    type1.summary = {"F1", "Type1"};
    type1.font_file = std::string(program);
    type1.first_char = 32;
    type1.widths.assign(64, 600);
    FontRecord truetype;
    truetype.summary = {"F2", "TrueType"};
    truetype.simple_font_file2 = std::string(program);
    truetype.base_encoding = "WinAnsiEncoding";
    truetype.first_char = 32;
    truetype.widths.assign(224, 500);
    for (const FontRecord* r : {&type1, &truetype}) {
        const FontDecoder decoder = build_decoder(*r);
        for (std::uint32_t code = 0; code < 0x100; ++code) (void)decode(decoder, code);
    }
    return 0;
}
