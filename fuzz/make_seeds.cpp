// Writes seed inputs for the fuzz targets from real PDFs:
//   fuzz_make_seeds OUT_DIR FILE_OR_FOLDER...
// For every PDF (folders are searched recursively) it saves, under
// OUT_DIR/<target>/, the file itself (pipeline and document, when small),
// its /ToUnicode CMaps (cmap), embedded TrueType and CFF programs (truetype,
// cff, and with Type 1 programs font_names),
// /Differences glyph names (glyph_names), page and form content (content,
// in the "%FORM" layout of fuzz_content.cpp) and image XObjects (images,
// in the header layout of fuzz_images.cpp). Seeds are named by a hash of
// their bytes, so running it twice adds nothing.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/content/forms.hpp"
#include "core/extract/document.hpp"
#include "core/font/font.hpp"
#include "core/images/images.hpp"

namespace fs = std::filesystem;
using namespace murvo;

namespace {

constexpr std::size_t max_seed = 64 * 1024;
constexpr std::size_t max_pipeline_seed = 256 * 1024;
constexpr std::uint32_t max_pages = 12;

fs::path out_dir;
std::size_t written = 0;

// Cutting comes before hashing, so the name matches the stored bytes, and two inputs that differ
// only past the limit share one seed. A name already present is left as it is and not counted as
// new.
void save(const std::string& target, std::string bytes, std::size_t limit = max_seed) {
    if (bytes.empty()) return;
    if (bytes.size() > limit) bytes.resize(limit);
    char name[32];
    std::snprintf(name, sizeof name, "%016zx", std::hash<std::string>()(bytes));
    const fs::path dir = out_dir / target;
    fs::create_directories(dir);
    const fs::path p = dir / name;
    if (fs::exists(p)) return;
    std::ofstream(p, std::ios::binary) << bytes;
    ++written;
}

void save_fonts(const pdf::Obj& font_dict) {
    for (const auto& [name, font] : font_dict.entries()) {
        // A simple font carries its own descriptor, while a composite font keeps it on its
        // descendant, so both places are gathered.
        std::vector<pdf::Obj> descriptors = {font.get("/FontDescriptor")};
        for (const pdf::Obj& d : font.get("/DescendantFonts").items()) descriptors.push_back(d.get("/FontDescriptor"));
        for (const pdf::Obj& d : descriptors) {
            if (auto tt = d.get("/FontFile2").decoded()) {
                save("truetype", *tt, 1 << 20);
                save("font_names", *tt, 1 << 20);
            }
            if (auto cff = d.get("/FontFile3").decoded()) {
                save("cff", *cff, 1 << 20);
                save("font_names", *cff, 1 << 20);
            }
            if (auto t1 = d.get("/FontFile").decoded()) save("font_names", *t1, 1 << 20);
        }
        if (auto cmap = font.get("/ToUnicode").decoded()) save("cmap", *cmap);
        // The leading NUL byte is part of the seed, so a size of 1 means no name was found. The
        // array mixes character codes with names; entries that are not names are skipped.
        std::string names(1, '\0');
        for (const pdf::Obj& e : font.get("/Encoding").get("/Differences").items()) {
            std::string n;
            if (e.try_name(n)) names += n + "\n";
        }
        if (names.size() > 1) save("glyph_names", names);
    }
}

// Packs an image as fixed fields, then the optional palette, then the data up to the end. Order,
// widths and byte order have to agree with what the images target reads back.
std::string image_seed(const ImageSource& s) {
    std::string out;
    auto u32 = [&](std::uint32_t v) {
        // High byte first: a width of 640 becomes 00 00 02 80.
        for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xFF);
    };
    u32(s.width);
    u32(s.height);
    out += char(s.colour);
    out += char(s.bits);
    out += char(s.palette_colour);
    unsigned filter = 0;
    if (!s.filters.empty()) {
        // Filters are listed in decoding order, so the last one is the one that yields the pixels.
        const std::string& last = s.filters.back();
        filter = last == "DCTDecode" ? 2 : last == "CCITTFaxDecode" ? 3 : 1;
    }
    // Bit 0 is the mask and the filter starts at bit 1: a masked DCTDecode image gives 1 | 2 << 1
    // = 5.
    out += char((s.has_mask ? 1 : 0) | filter << 1);
    // Stored as length plus one, so 0 means no palette and 1 an empty one; 768 bytes are written
    // as 769, or 03 01. The clamp to 0xFFFE keeps the sum within two bytes.
    std::size_t palette = s.palette ? std::min<std::size_t>(s.palette->size(), 0xFFFE) + 1 : 0;
    out += char(palette >> 8);
    out += char(palette & 0xFF);
    if (palette) out += s.palette->substr(0, palette - 1);
    out += s.data;
    return out;
}

void seed_file(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Whole-file seeds are taken before the bytes are moved into the loader, and even when loading
    // then fails.
    if (bytes.size() <= max_pipeline_seed) {
        save("pipeline", bytes, max_pipeline_seed);
        save("document", "\n" + bytes, max_pipeline_seed);  // no password
    }
    auto doc = pdf::Document::load_bytes(std::move(bytes));
    if (!doc.ok()) return;
    for (const PageEntry& page : page_list(doc.value())) {
        if (page.number > max_pages) break;
        save_fonts(inherited(page.object, "/Resources").get("/Font"));
        auto walk = walk_forms(doc.value(), page.number);
        auto content = page_content(doc.value(), page.number);
        if (content.ok()) save("content", content.value());
        if (walk.ok()) {
            for (const FormWalkEntry& e : walk.value()) save_fonts(e.resources.get("/Font"));
            const std::vector<FormXObject> forms = form_table(walk.value());
            // The page gets at most half the limit so that it cannot push the form out: 32768
            // bytes, 5 for the marker, and up to 32763 of the first form.
            if (content.ok() && !forms.empty())
                save("content", content.value().substr(0, max_seed / 2) + "%FORM" + forms[0].content);
        }
        if (auto images = collect_images(doc.value(), page.number); images.ok())
            for (const ImageSource& s : images.value()) save("images", image_seed(s));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT_DIR FILE_OR_FOLDER...\n", argv[0]);
        return 2;
    }
    out_dir = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::error_code ec;
        if (fs::is_directory(argv[i], ec)) {
            // Only folder entries are filtered by extension; a file named directly is read
            // whatever it is called.
            for (const auto& e : fs::recursive_directory_iterator(argv[i], ec))
                if (e.is_regular_file() && e.path().extension() == ".pdf") seed_file(e.path());
        } else {
            seed_file(argv[i]);
        }
    }
    std::printf("%zu new seed(s) in %s\n", written, out_dir.c_str());
    return 0;
}
