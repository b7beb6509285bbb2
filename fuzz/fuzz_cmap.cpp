// /ToUnicode CMap scanner: any bytes parse, every lookup stays in bounds.
#include "core/font/cmap.hpp"
#include "fuzz/fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace murvo;
    const CMap cmap = parse_cmap(fuzz::as_view(data, size));
    fuzz::check(entry_count(cmap) == cmap.single.size() + cmap.ranges.size());
    for (std::size_t i = 1; i < cmap.single.size(); ++i)
        fuzz::check(cmap.single[i - 1].first < cmap.single[i].first);
    // Every listed code must answer; probe the range ends and their neighbours.
    for (const auto& [code, text] : cmap.single) {
        auto t = lookup(cmap, code);
        fuzz::check(t.has_value() && *t == text);
    }
    std::size_t probes = 0;
    for (const CMapRange& r : cmap.ranges) {
        if (++probes > 4096) break;
        for (std::uint32_t c : {r.low, r.high, r.low - 1, r.high + 1, r.low + (r.high - r.low) / 2})
            (void)lookup(cmap, c);
    }
    for (std::uint32_t c : {0u, 0x20u, 0xFFu, 0x100u, 0xFFFFu, 0x10000u, 0xFFFFFFFFu}) (void)lookup(cmap, c);
    return 0;
}
