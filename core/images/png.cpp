// PNG encoding through libpng.
//
// libpng reports errors by longjmp. The setjmp frame lives in write_png(),
// a C-style function whose locals are all trivially destructible, so a
// jump never skips a destructor; the PNG bytes go through a write callback
// into a string owned by encode_png(), outside that frame. The png structs
// are destroyed on every path.
#include <png.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "core/images/images.hpp"

namespace murvo {

namespace {

// Compression settings: run-length matching after the Sub or Up row filter
// (chosen per row by libpng's heuristic). On photos and scanned pages this
// gives files within a few percent of libpng's defaults (all five filters,
// level 6) at three to five times the speed.
constexpr int png_zlib_level = 1;
constexpr int png_zlib_strategy = 3;  // Z_RLE
constexpr int png_row_filters = PNG_FILTER_SUB | PNG_FILTER_UP;

// Everything write_png() needs and reports; trivially destructible.
struct PngJob {
    const unsigned char* samples;
    std::uint32_t width;
    std::uint32_t height;
    int channels;
    std::string* out;  // owned by the caller of write_png()
    char error[200];
};

void copy_error(PngJob* job, const char* text) {
    std::size_t n = text ? std::strlen(text) : 0;
    if (n >= sizeof job->error) n = sizeof job->error - 1;
    if (n) std::memcpy(job->error, text, n);
    job->error[n] = '\0';
}

void on_error(png_structp png, png_const_charp message) {
    copy_error(static_cast<PngJob*>(png_get_error_ptr(png)), message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Appends encoded bytes to the job's buffer. An allocation failure is
// turned into a libpng error once the exception is gone, so no C++
// exception ever crosses libpng's C frames.
void on_write(png_structp png, png_bytep data, png_size_t length) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        job->out->append(reinterpret_cast<const char*>(data), length);
    } catch (...) {
        failed = true;
    }
    if (failed) png_error(png, "out of memory");
}

void on_flush(png_structp) {}

// Returns true when the whole file was written to job->out; false with
// job->error set otherwise.
bool write_png(PngJob* job) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, job, on_error, on_warning);
    if (!png) {
        copy_error(job, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        copy_error(job, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, job, on_write, on_flush);
    // Only the format's own bound on dimensions (2^31 - 1) applies.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_IHDR(png, info, job->width, job->height, 8,
                 job->channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, png_row_filters);
    png_set_compression_level(png, png_zlib_level);
    png_set_compression_strategy(png, png_zlib_strategy);
    png_write_info(png, info);
    const std::size_t stride = std::size_t(job->width) * std::size_t(job->channels);
    const unsigned char* row = job->samples;
    for (std::uint32_t y = 0; y < job->height; ++y, row += stride) png_write_row(png, row);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::optional<std::string> encode_png(const unsigned char* samples, std::uint32_t width,
                                      std::uint32_t height, int channels, std::string& error) {
    if (channels != 1 && channels != 3) {
        error = "unsupported channel count " + std::to_string(channels);
        return std::nullopt;
    }
    std::string out;
    try {
        // Room for a typical compressed size, so the buffer rarely regrows.
        std::size_t raw = 0;
        if (__builtin_mul_overflow(std::size_t(width) * std::size_t(channels), std::size_t(height), &raw))
            raw = max_converted_bytes;
        out.reserve(std::min<std::size_t>(raw / 2, max_converted_bytes / 4) + 1024);
    } catch (...) {
        error = "out of memory";
        return std::nullopt;
    }
    PngJob job{samples, width, height, channels, &out, {}};
    if (!write_png(&job)) {
        error = job.error;
        return std::nullopt;
    }
    return out;
}

}  // namespace murvo
