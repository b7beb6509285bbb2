// Times the image path on 20-megapixel images: PNG encoding of gray and RGB
// samples, the CMYK to RGB conversion alone, and decode_image() on a CMYK
// and an indexed image (conversion plus encoding). Two kinds of content: a
// photo (gradients with noise) and a scanned page (white with dark strokes).
//
//   bench_images [width height]     (default 5000 4000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "core/images/images.hpp"

using namespace murvo;

namespace {

std::uint32_t rng_state = 12345;
unsigned noise() {
    rng_state = rng_state * 1664525u + 1013904223u;
    return rng_state >> 24;
}

// One channel value at (x, y) for the given kind of content.
unsigned char sample(bool photo, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, int c) {
    if (photo) {
        unsigned v = (x * 255u / w + y * 255u / h) / 2 + (c * 40u);
        return static_cast<unsigned char>((v + (noise() & 15)) & 0xff);
    }
    // Text-like strokes: short dark runs on about 8% of the rows' pixels.
    bool ink = (y % 24) < 14 && ((x / 7 + y / 24) % 5 == 0) && (x % 7) < 3;
    return ink ? static_cast<unsigned char>(20 + (noise() & 7)) : 255;
}

std::string image(bool photo, std::uint32_t w, std::uint32_t h, int channels) {
    std::string s(std::size_t(w) * h * std::size_t(channels), '\0');
    std::size_t i = 0;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) s[i++] = char(sample(photo, x, y, w, h, c));
    return s;
}

// Best of `runs` wall times, in seconds.
double best_of(int runs, const std::function<void()>& f) {
    double best = 1e9;
    for (int r = 0; r < runs; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

void report(const char* what, double megapixels, double seconds, std::size_t out_bytes) {
    std::printf("%-34s %8.1f MP/s  %7.3f s", what, megapixels / seconds, seconds);
    if (out_bytes) std::printf("  %9.2f MB out", double(out_bytes) / 1e6);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::uint32_t w = 5000, h = 4000;
    if (argc == 3) {
        w = std::uint32_t(std::strtoul(argv[1], nullptr, 10));
        h = std::uint32_t(std::strtoul(argv[2], nullptr, 10));
    }
    const double mp = double(w) * h / 1e6;
    std::printf("%ux%u = %.1f megapixels\n", w, h, mp);
    const int runs = 3;

    for (bool photo : {true, false}) {
        std::printf("-- %s\n", photo ? "photo" : "scanned page");
        for (int channels : {1, 3}) {
            std::string px = image(photo, w, h, channels);
            std::size_t out = 0;
            double t = best_of(runs, [&] {
                std::string error;
                auto png = encode_png(reinterpret_cast<const unsigned char*>(px.data()), w, h, channels, error);
                out = png ? png->size() : 0;
            });
            report(channels == 1 ? "PNG encode, gray" : "PNG encode, RGB", mp, t, out);
        }

        ImageSource cmyk;
        cmyk.name = "Im0";
        cmyk.width = w;
        cmyk.height = h;
        cmyk.colour = ImageColour::Cmyk;
        cmyk.data = image(photo, w, h, 4);
        std::string rgb(std::size_t(w) * h * 3, '\0');
        double t = best_of(runs, [&] {
            cmyk_to_rgb(reinterpret_cast<const unsigned char*>(cmyk.data.data()), std::size_t(w) * h,
                        reinterpret_cast<unsigned char*>(rgb.data()));
        });
        report("CMYK to RGB conversion", mp, t, 0);
        std::size_t out = 0;
        t = best_of(runs, [&] { out = decode_image(cmyk).data.size(); });
        report("decode_image, CMYK", mp, t, out);

        ImageSource indexed = cmyk;
        indexed.colour = ImageColour::Indexed;
        indexed.palette_colour = ImageColour::Rgb;
        indexed.palette = image(true, 256, 1, 3);
        indexed.data = image(photo, w, h, 1);
        t = best_of(runs, [&] { out = decode_image(indexed).data.size(); });
        report("decode_image, indexed RGB palette", mp, t, out);
    }
    return 0;
}
