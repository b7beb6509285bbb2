// tests/font/font_bytes.hpp: hand-built TrueType programs for tests, and
// reading font files from the disk.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace murvo::test {

inline void put16(std::string& s, std::uint32_t v) {
    s.push_back(char((v >> 8) & 0xFF));
    s.push_back(char(v & 0xFF));
}
inline void put32(std::string& s, std::uint32_t v) {
    put16(s, v >> 16);
    put16(s, v & 0xFFFF);
}

// A format 4 segment: delta only, or glyph ids through the glyph array.
struct Seg4 {
    std::uint16_t start, end;
    std::int16_t delta = 0;
    std::vector<std::uint16_t> glyphs;  // non-empty: use a range offset
};

// A format 4 subtable (the closing 0xFFFF segment is added).
inline std::string cmap_format4(std::vector<Seg4> segs) {
    segs.push_back({0xFFFF, 0xFFFF, 1, {}});
    const std::uint32_t n = std::uint32_t(segs.size());
    std::string s;
    put16(s, 4);
    put16(s, 0);  // length, patched below
    put16(s, 0);
    put16(s, 2 * n);
    put16(s, 0);
    put16(s, 0);
    put16(s, 0);
    for (auto& g : segs) put16(s, g.end);
    put16(s, 0);
    for (auto& g : segs) put16(s, g.start);
    for (auto& g : segs) put16(s, std::uint16_t(g.delta));
    std::uint32_t array_at = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (segs[i].glyphs.empty()) {
            put16(s, 0);
        } else {
            put16(s, 2 * (n - i) + 2 * array_at);
            array_at += std::uint32_t(segs[i].glyphs.size());
        }
    }
    for (auto& g : segs)
        for (auto id : g.glyphs) put16(s, id);
    s[2] = char((s.size() >> 8) & 0xFF);
    s[3] = char(s.size() & 0xFF);
    return s;
}

// A format 0 subtable: one glyph id byte per code 0..255.
inline std::string cmap_format0(const std::map<std::uint8_t, std::uint8_t>& code_to_gid) {
    std::string s;
    put16(s, 0);
    put16(s, 262);
    put16(s, 0);
    std::string ids(256, '\0');
    for (auto [code, gid] : code_to_gid) ids[code] = char(gid);
    return s + ids;
}

// A format 6 subtable: glyph ids for the codes from `first` on.
inline std::string cmap_format6(std::uint16_t first, const std::vector<std::uint16_t>& gids) {
    std::string s;
    put16(s, 6);
    put16(s, 10 + 2 * std::uint32_t(gids.size()));
    put16(s, 0);
    put16(s, first);
    put16(s, std::uint32_t(gids.size()));
    for (auto g : gids) put16(s, g);
    return s;
}

struct Group12 {
    std::uint32_t start, end, gid;
};

inline std::string cmap_format12(const std::vector<Group12>& groups) {
    std::string s;
    put16(s, 12);
    put16(s, 0);
    put32(s, 16 + 12 * std::uint32_t(groups.size()));
    put32(s, 0);
    put32(s, std::uint32_t(groups.size()));
    for (auto& g : groups) {
        put32(s, g.start);
        put32(s, g.end);
        put32(s, g.gid);
    }
    return s;
}

// A cmap table from (platform, encoding, subtable) records.
struct CmapRecord {
    std::uint16_t platform, encoding;
    std::string subtable;
};
inline std::string cmap_table(const std::vector<CmapRecord>& recs) {
    std::string s;
    put16(s, 0);
    put16(s, std::uint32_t(recs.size()));
    std::uint32_t at = 4 + 8 * std::uint32_t(recs.size());
    for (auto& r : recs) {
        put16(s, r.platform);
        put16(s, r.encoding);
        put32(s, at);
        at += std::uint32_t(r.subtable.size());
    }
    for (auto& r : recs) s += r.subtable;
    return s;
}

// Outline headers: contours, xMin, yMin, xMax, yMax (padded past 10 bytes).
// A composite glyph (contours -1) lists its component glyph ids, written as
// records with byte offsets and no scale; a simple glyph may list its
// contours as polygons of on-curve points (the header is then theirs).
using Polygon = std::vector<std::pair<int, int>>;
struct Outline {
    std::int16_t contours, x_min, y_min, x_max, y_max;
    std::vector<std::uint16_t> components = {};
    std::vector<Polygon> polygons = {};
};

// A simple glyph of the given polygons, with the header they give.
inline Outline polygon_outline(const std::vector<Polygon>& polygons) {
    Outline o{std::int16_t(polygons.size()), 32767, 32767, -32768, -32768};
    for (const auto& poly : polygons)
        for (auto [x, y] : poly) {
            o.x_min = std::int16_t(std::min<int>(o.x_min, x));
            o.x_max = std::int16_t(std::max<int>(o.x_max, x));
            o.y_min = std::int16_t(std::min<int>(o.y_min, y));
            o.y_max = std::int16_t(std::max<int>(o.y_max, y));
        }
    o.polygons = polygons;
    return o;
}

// head (with unitsPerEm) + maxp + loca (long) + glyf for the given glyphs.
inline std::map<std::string, std::string> outline_tables(const std::vector<Outline>& glyphs,
                                                         std::uint16_t units_per_em = 1000) {
    std::map<std::string, std::string> t;
    std::string head(54, '\0');
    head[18] = char(units_per_em >> 8);
    head[19] = char(units_per_em & 0xFF);
    head[51] = 1;  // long loca offsets
    t["head"] = head;
    std::string maxp;
    put32(maxp, 0x00005000);
    put16(maxp, std::uint32_t(glyphs.size()));
    t["maxp"] = maxp;
    std::string loca, glyf;
    for (auto& g : glyphs) {
        put32(loca, std::uint32_t(glyf.size()));
        put16(glyf, std::uint16_t(g.contours));
        put16(glyf, std::uint16_t(g.x_min));
        put16(glyf, std::uint16_t(g.y_min));
        put16(glyf, std::uint16_t(g.x_max));
        put16(glyf, std::uint16_t(g.y_max));
        if (!g.polygons.empty()) {
            std::uint32_t points = 0;
            for (const auto& poly : g.polygons) put16(glyf, (points += std::uint32_t(poly.size())) - 1);
            put16(glyf, 0);  // no instructions
            glyf += std::string(points, '\x01');  // on curve, long coordinates
            for (int axis = 0; axis < 2; ++axis) {
                int at = 0;
                for (const auto& poly : g.polygons)
                    for (auto [x, y] : poly) {
                        const int v = axis == 0 ? x : y;
                        put16(glyf, std::uint16_t(std::int16_t(v - at)));
                        at = v;
                    }
            }
        }
        for (std::size_t k = 0; k < g.components.size(); ++k) {
            // ARGS_ARE_XY_VALUES, and MORE_COMPONENTS but on the last
            put16(glyf, k + 1 < g.components.size() ? 0x0022 : 0x0002);
            put16(glyf, g.components[k]);
            put16(glyf, 0);  // x, y offsets as bytes
        }
        glyf += std::string(6, '\0');
    }
    put32(loca, std::uint32_t(glyf.size()));
    t["loca"] = loca;
    t["glyf"] = glyf;
    return t;
}

// An sfnt wrapper around the given tables.
inline std::string sfnt(const std::map<std::string, std::string>& tables) {
    std::string s;
    put32(s, 0x00010000);
    put16(s, std::uint32_t(tables.size()));
    put16(s, 0);
    put16(s, 0);
    put16(s, 0);
    std::uint32_t at = 12 + 16 * std::uint32_t(tables.size());
    for (auto& [tag, data] : tables) {
        s += tag;
        put32(s, 0);
        put32(s, at);
        put32(s, std::uint32_t(data.size()));
        at += std::uint32_t((data.size() + 3) & ~std::size_t(3));
    }
    for (auto& [tag, data] : tables) {
        s += data;
        s += std::string(((data.size() + 3) & ~std::size_t(3)) - data.size(), '\0');
    }
    return s;
}

// The whole file, or "" when it cannot be read.
inline std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return {};
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

}  // namespace murvo::test
