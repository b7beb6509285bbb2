// fuzz/fuzz.hpp: shared by the fuzz targets.
//
// Every target defines LLVMFuzzerTestOneInput. Built with clang and
// -fsanitize=fuzzer it is a libFuzzer program; built with replay.cpp it is
// a plain program that runs the same function over saved inputs, which is
// how `make test` replays the inputs that once found a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace murvo::fuzz {

inline std::string_view as_view(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A broken promise of the code under test: stop here, so the fuzzer keeps
// the input and the replay run fails.
[[noreturn]] inline void fail() { std::abort(); }

inline void check(bool ok) {
    if (!ok) fail();
}

// Splits the input at `sep` into up to `n` parts (the last keeps the rest).
template <std::size_t N>
inline std::size_t split(std::string_view in, std::string_view sep, std::string_view (&parts)[N]) {
    std::size_t k = 0;
    while (k + 1 < N) {
        std::size_t at = in.find(sep);
        if (at == std::string_view::npos) break;
        parts[k++] = in.substr(0, at);
        in.remove_prefix(at + sep.size());
    }
    parts[k++] = in;
    return k;
}

}  // namespace murvo::fuzz
