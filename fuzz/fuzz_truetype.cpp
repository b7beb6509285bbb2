// Embedded TrueType programs: the character map and glyf header reader,
// alone and inside a decoder built as for a Type0 font with Identity
// encoding (which weighs the program's map against /ToUnicode).
#include <string>

#include "core/extract/unicode.hpp"
#include "core/font/font.hpp"
#include "core/font/programs.hpp"
#include "fuzz/fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace murvo;
    const std::string_view program = fuzz::as_view(data, size);
    const GidToUnicode map = truetype_unicode(program);
    for (const auto& [gid, c] : map) fuzz::check(is_scalar(c));

    FontRecord record;
    record.summary = {"F0", "Type0"};
    record.is_type0 = true;
    record.font_file2 = std::string(program);
    record.to_unicode = "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                        "2 beginbfrange <0003> <0010> <0627> <0011> <0012> [<0644> <0645>] endbfrange\n";
    record.width_ranges = {{0, 0xFFFF, 500}};
    const FontDecoder decoder = build_decoder(record);
    for (std::uint32_t code = 0; code < 0x120; ++code) (void)decode(decoder, code);
    for (const auto& [gid, c] : map) (void)decode(decoder, gid);
    return 0;
}
