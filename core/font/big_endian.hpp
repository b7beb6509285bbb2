// core/font/big_endian.hpp: bounds-checked big-endian reads from font programs.
//
// Every read names an absolute offset and says whether the bytes lie inside
// the data; nothing here reads outside the view.
#pragma once

#include <cstdint>
#include <string_view>

namespace murvo {

class BigEndian {
  public:
    explicit BigEndian(std::string_view data) : d_(data) {}

    std::size_t size() const { return d_.size(); }
    // True when [offset, offset + length) lies inside the data.
    bool has(std::uint64_t offset, std::uint64_t length) const {
        return offset <= d_.size() && length <= d_.size() - offset;
    }
    bool u8(std::uint64_t at, std::uint32_t& out) const { return read(at, 1, out); }
    bool u16(std::uint64_t at, std::uint32_t& out) const { return read(at, 2, out); }
    bool u24(std::uint64_t at, std::uint32_t& out) const { return read(at, 3, out); }
    bool u32(std::uint64_t at, std::uint32_t& out) const { return read(at, 4, out); }
    // An unsigned integer of 1..4 bytes.
    bool read(std::uint64_t at, unsigned bytes, std::uint32_t& out) const {
        if (bytes == 0 || bytes > 4 || !has(at, bytes)) return false;
        std::uint32_t v = 0;
        for (unsigned i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(d_[at + i]);
        out = v;
        return true;
    }
    bool i16(std::uint64_t at, std::int32_t& out) const {
        std::uint32_t v;
        if (!u16(at, v)) return false;
        out = std::int32_t(std::int16_t(std::uint16_t(v)));
        return true;
    }
    std::string_view bytes(std::uint64_t at, std::uint64_t length) const {
        return has(at, length) ? d_.substr(at, length) : std::string_view();
    }

  private:
    std::string_view d_;
};

}  // namespace murvo
