// The PDF object layer over qpdf. Every qpdf call is fenced: qpdf reports
// damage it meets while resolving objects by throwing, and a damaged file
// must only ever degrade a lookup to null here.
#include "core/extract/reader.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>

#include <libdeflate.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>

#include "core/extract/recover.hpp"
#include "core/extract/unicode.hpp"

namespace murvo::pdf {

namespace {

// Appends piped bytes to a string and refuses to grow past `limit`.
class StringSink final : public Pipeline {
  public:
    StringSink(std::string& out, std::size_t limit)
        : Pipeline("murvo", nullptr), out_(out), limit_(limit) {}
    void write(unsigned char const* data, size_t len) override {
        if (len > limit_ - out_.size()) {
            overflow_ = true;
            throw std::length_error("stream data too large");
        }
        out_.append(reinterpret_cast<const char*>(data), len);
    }
    void finish() override {}
    bool overflow() const { return overflow_; }

  private:
    std::string& out_;
    std::size_t limit_;
    bool overflow_ = false;
};

template <class F, class R>
R fenced(F&& f, R fallback) {
    try {
        return f();
    } catch (...) {
        return fallback;
    }
}

// A stream whose only filter is FlateDecode without a predictor: these we
// inflate ourselves with libdeflate, which is far faster than the reader.
bool plain_flate(QPDFObjectHandle& dict) {
    QPDFObjectHandle filter = dict.getKey("/Filter");
    if (filter.isArray()) {
        if (filter.getArrayNItems() != 1) return false;
        filter = filter.getArrayItem(0);
    }
    if (!filter.isNameAndEquals("/FlateDecode") && !filter.isNameAndEquals("/Fl")) return false;
    QPDFObjectHandle parms = dict.getKey("/DecodeParms");
    if (parms.isArray()) parms = parms.getArrayNItems() == 1 ? parms.getArrayItem(0) : QPDFObjectHandle::newNull();
    if (parms.isDictionary()) {
        QPDFObjectHandle pred = parms.getKey("/Predictor");
        long long p = 1;
        if (pred.getValueAsInt(p) && p > 1) return false;
        if (!pred.isNull() && !pred.isInteger()) return false;
    } else if (!parms.isNull()) {
        return false;
    }
    return true;
}

// The decompressor and a buffer to inflate into, per thread. Inflating
// straight into the result would need it sized first, and sizing a string
// zero-fills it: sixteen times the input (at least 64 KiB), mostly more
// than comes out, and again at every retry. Inflating here and copying out
// writes only what came.
struct Inflater {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    std::unique_ptr<char[]> room;
    std::size_t room_size = 0;
    ~Inflater() { libdeflate_free_decompressor(d); }

    // A buffer of at least `size` bytes, contents undefined.
    char* reserve(std::size_t size) {
        if (room_size < size) {
            room.reset();
            room_size = 0;
            room.reset(new char[size]);
            room_size = size;
        }
        return room.get();
    }
    // A large buffer is not kept between streams.
    void trim() {
        if (room_size > kept_room) {
            room.reset();
            room_size = 0;
        }
    }
    static constexpr std::size_t kept_room = std::size_t(4) << 20;
};

// Inflates zlib data; absent when the data is damaged or would pass the limit.
//
// A room too small costs a whole second inflation (the decompressor cannot
// go on where it stopped), and content streams often inflate to eight or
// ten times their size: the first room is sixteen times the input. Only
// the bytes that come out are ever written, so a generous room costs
// address space, not work.
std::optional<std::string> inflate(const std::string& in, std::size_t limit = max_stream_bytes) {
    thread_local Inflater inflater;
    if (!inflater.d || in.empty()) return std::nullopt;
    std::size_t cap = std::max<std::size_t>(in.size() * 16, 1 << 16);
    for (;;) {
        cap = std::min(cap, limit);
        char* room = inflater.reserve(cap);
        std::size_t actual = 0;
        libdeflate_result r = libdeflate_zlib_decompress(inflater.d, in.data(), in.size(), room, cap, &actual);
        if (r == LIBDEFLATE_SUCCESS) {
            std::string out(room, actual);
            inflater.trim();
            return out;
        }
        if (r != LIBDEFLATE_INSUFFICIENT_SPACE || cap >= limit) {
            inflater.trim();
            return std::nullopt;
        }
        cap *= 4;
    }
}

bool is_space(unsigned char c) {
    return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ASCIIHexDecode: digit pairs up to '>', white space skipped, an odd last
// digit padded with 0. Absent on any other byte.
std::optional<std::string> ascii_hex(const std::string& in) {
    std::string out;
    out.reserve(in.size() / 2);
    int high = -1;
    for (unsigned char c : in) {
        if (c == '>') break;
        if (is_space(c)) continue;
        int v = hex_value(c);
        if (v < 0) return std::nullopt;
        if (high < 0) {
            high = v;
        } else {
            out += char(high << 4 | v);
            high = -1;
        }
    }
    if (high >= 0) out += char(high << 4);
    return out;
}

// ASCII85Decode: groups of five digits '!'..'u', 'z' for four zero bytes,
// up to "~>". Absent on a malformed group.
//
// A group of five digits in a row, the common case, is decoded at once;
// anything else (white space, 'z', the end, a bad byte, a group broken by
// a line end) goes byte by byte. Output is gathered in a small block and
// appended a block at a time.
std::optional<std::string> ascii85(const std::string& in) {
    std::string out;
    out.reserve(in.size() / 5 * 4 + 4);
    char block[1024];
    std::size_t used = 0;
    auto put4 = [&](std::uint32_t v) {
        if (used > sizeof block - 4) {
            out.append(block, used);
            used = 0;
        }
        block[used] = char(v >> 24);
        block[used + 1] = char(v >> 16);
        block[used + 2] = char(v >> 8);
        block[used + 3] = char(v);
        used += 4;
    };
    auto digit = [](unsigned char c) { return std::uint32_t(c) - '!'; };  // >= 85 when not a digit
    std::uint32_t group[5];
    int n = 0;
    const auto* d = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t size = in.size();
    std::size_t i = 0;
    for (; i < size; ++i) {
        if (n == 0 && size - i >= 5) {
            const std::uint32_t g0 = digit(d[i]), g1 = digit(d[i + 1]), g2 = digit(d[i + 2]),
                                g3 = digit(d[i + 3]), g4 = digit(d[i + 4]);
            if ((g0 < 85) & (g1 < 85) & (g2 < 85) & (g3 < 85) & (g4 < 85)) {
                const std::uint64_t v = (((std::uint64_t(g0) * 85 + g1) * 85 + g2) * 85 + g3) * 85 + g4;
                if (v > 0xFFFFFFFFull) return std::nullopt;
                put4(std::uint32_t(v));
                i += 4;
                continue;
            }
        }
        const unsigned char c = d[i];
        if (c == '~') break;
        if (is_space(c)) continue;
        if (c == 'z' && n == 0) {
            put4(0);
            continue;
        }
        if (c < '!' || c > 'u') return std::nullopt;
        group[n++] = digit(c);
        if (n == 5) {
            std::uint64_t v = 0;
            for (int k = 0; k < 5; ++k) v = v * 85 + group[k];
            if (v > 0xFFFFFFFFull) return std::nullopt;
            put4(std::uint32_t(v));
            n = 0;
        }
    }
    if (n == 1) return std::nullopt;
    out.append(block, used);
    if (n > 1) {
        // A final group of n digits stands for n - 1 bytes: padded with 'u'.
        std::uint64_t v = 0;
        for (int k = 0; k < 5; ++k) v = v * 85 + (k < n ? group[k] : 84);
        if (v > 0xFFFFFFFFull) return std::nullopt;
        for (int k = 0; k < n - 1; ++k) out += char((v >> (24 - 8 * k)) & 0xFF);
    }
    return out;
}

// RunLengthDecode: a length byte n < 128 copies the next n + 1 bytes, n >
// 128 repeats the next byte 257 - n times, 128 ends the data. Absent when
// the output would pass max_stream_bytes (a few kilobytes can ask for
// gigabytes). A cut-off run or copy keeps what is there.
std::optional<std::string> run_length(const std::string& in) {
    std::string out;
    out.reserve(std::min(in.size() * 2, max_stream_bytes));
    for (std::size_t i = 0; i < in.size();) {
        const unsigned n = static_cast<unsigned char>(in[i++]);
        if (n == 128) break;
        if (n < 128) {
            const std::size_t len = std::min<std::size_t>(n + 1, in.size() - i);
            if (len > max_stream_bytes - out.size()) return std::nullopt;
            out.append(in, i, len);
            i += len;
        } else {
            if (i >= in.size()) break;
            const std::size_t len = 257 - n;
            if (len > max_stream_bytes - out.size()) return std::nullopt;
            out.append(len, in[i++]);
        }
    }
    return out;
}

// Which of this layer's own filters `filter` (with its parameters) is:
// FlateDecode without a predictor, ASCIIHexDecode, ASCII85Decode,
// RunLengthDecode; refused for any other.
OwnFilter own_filter(const Obj& filter, const Obj& parms) {
    std::string name;
    if (!filter.try_name(name)) return OwnFilter::refused;
    if (name == "FlateDecode" || name == "Fl") {
        long long predictor = 1;
        if (parms.is_dict() && parms.get("/Predictor").try_int(predictor) && predictor > 1)
            return OwnFilter::refused;
        return OwnFilter::flate;
    }
    if (name == "ASCIIHexDecode" || name == "AHx") return OwnFilter::ascii_hex;
    if (name == "ASCII85Decode" || name == "A85") return OwnFilter::ascii85;
    if (name == "RunLengthDecode" || name == "RL") return OwnFilter::run_length;
    return OwnFilter::refused;
}

std::optional<std::string> undo_own_filter(OwnFilter f, const std::string& data) {
    switch (f) {
        case OwnFilter::flate: return inflate(data);
        case OwnFilter::ascii_hex: return ascii_hex(data);
        case OwnFilter::ascii85: return ascii85(data);
        case OwnFilter::run_length: return run_length(data);
        case OwnFilter::refused: break;
    }
    return std::nullopt;
}

// Undoes one filter this layer decodes itself; absent for any other filter
// or when it fails.
std::optional<std::string> undo_filter(const Obj& filter, const Obj& parms, const std::string& data) {
    return undo_own_filter(own_filter(filter, parms), data);
}

// True when the stream's filters include RunLengthDecode. The reader's own
// run-length decoder keeps its whole output in memory before passing any
// of it on, so no limit of ours could stop it: such streams are decoded
// here only.
bool has_run_length(const Obj& stream) {
    const Obj filter = stream.get("/Filter");
    auto is_rl = [](const Obj& f) { return f.is_name("RunLengthDecode") || f.is_name("RL"); };
    if (is_rl(filter)) return true;
    for (std::size_t i = 0, n = filter.size(); i < n; ++i)
        if (is_rl(filter.at(i))) return true;
    return false;
}

// The stored bytes with the first `count` filters of the stream undone by
// this layer (a single filter name counts as a list of one); absent when
// one of them is not ours or fails.
std::optional<std::string> undo_filters(const Obj& stream, std::size_t count) {
    const Obj filter = stream.get("/Filter");
    const Obj parms = stream.get("/DecodeParms");
    std::optional<std::string> data = stream.raw();
    if (!filter.is_array()) return data && count > 0 ? undo_filter(filter, parms, *data) : data;
    for (std::size_t i = 0; data && i < count; ++i)
        data = undo_filter(filter.at(i), parms.is_array() ? parms.at(i) : Obj(), *data);
    return data;
}

// The stream's filters when it has at least one and every one is this
// layer's own, with well-formed parameters; empty otherwise. Such chains
// ([/ASCII85Decode /FlateDecode] is common) skip the reader's slower
// pipeline.
std::vector<OwnFilter> own_chain(const Obj& stream) {
    const Obj filter = stream.get("/Filter");
    const Obj parms = stream.get("/DecodeParms");
    auto judge = [](const Obj& f, const Obj& p) {
        const OwnFilter own = own_filter(f, p);
        return own == OwnFilter::flate && !(p.is_null() || p.is_dict()) ? OwnFilter::refused : own;
    };
    std::vector<OwnFilter> out;
    if (!filter.is_array()) {
        out.push_back(judge(filter, parms));
    } else {
        const std::size_t n = filter.size();
        if (n == 0 || n > 8 || !(parms.is_null() || parms.is_array())) return {};
        for (std::size_t i = 0; i < n; ++i) out.push_back(judge(filter.at(i), parms.is_array() ? parms.at(i) : Obj()));
    }
    if (std::find(out.begin(), out.end(), OwnFilter::refused) != out.end()) return {};
    return out;
}

// Every filter of the stream undone by this layer.
std::optional<std::string> decoded_here(const Obj& stream) {
    const Obj filter = stream.get("/Filter");
    return undo_filters(stream, filter.is_array() ? filter.size() : 1);
}

qpdf_stream_decode_level_e level_of(Decode level) {
    return level == Decode::all ? qpdf_dl_all : qpdf_dl_specialized;
}

// Pipes the stream through the reader. Returns whether it succeeded; `out`
// keeps whatever was decoded before a failure.
bool pipe(QPDFObjectHandle& h, std::string& out, qpdf_stream_decode_level_e level,
          bool* overflow = nullptr, std::size_t limit = max_stream_bytes) {
    StringSink sink(out, limit);
    bool ok = false;
    try {
        bool filtered = false;
        ok = h.pipeStreamData(&sink, &filtered, 0, level, true, false) &&
             (level == qpdf_dl_none || filtered);
    } catch (...) {
        ok = false;
    }
    // The reader may catch the sink's refusal itself and report a warning.
    if (overflow) *overflow = sink.overflow();
    return ok && !sink.overflow();
}

// The reader's decoding of the whole stream; absent when it fails.
std::optional<std::string> reader_decoded(QPDFObjectHandle& h, Decode level) {
    std::string out;
    if (!pipe(h, out, level_of(level))) return std::nullopt;
    return out;
}

// What the reader decodes before damage, for a stream it failed to decode
// whole ("" when `piped` is false); a stream refused for its size gives
// nothing (its first 256 MiB would still be a bomb).
std::string reader_partial(QPDFObjectHandle& h, bool piped) {
    std::string out;
    bool overflow = false;
    if (piped) pipe(h, out, qpdf_dl_specialized, &overflow);
    if (overflow) out.clear();
    return out;
}

}  // namespace

bool Obj::is_null() const {
    return fenced([&] { return !h_.isInitialized() || h_.isNull(); }, true);
}
bool Obj::is_bool() const { return fenced([&] { return h_.isBool(); }, false); }
bool Obj::is_int() const { return fenced([&] { return h_.isInteger(); }, false); }
bool Obj::is_real() const { return fenced([&] { return h_.isReal(); }, false); }
bool Obj::is_number() const { return fenced([&] { return h_.isNumber(); }, false); }
bool Obj::is_name() const { return fenced([&] { return h_.isName(); }, false); }
bool Obj::is_string() const { return fenced([&] { return h_.isString(); }, false); }
bool Obj::is_array() const { return fenced([&] { return h_.isArray(); }, false); }
bool Obj::is_dict() const { return fenced([&] { return h_.isDictionary(); }, false); }
bool Obj::is_stream() const { return fenced([&] { return h_.isStream(); }, false); }

bool Obj::is_name(std::string_view name) const {
    return fenced(
        [&] {
            if (!h_.isName()) return false;
            std::string n = h_.getName();
            return n.size() == name.size() + 1 && std::string_view(n).substr(1) == name;
        },
        false);
}

bool Obj::is_reference() const { return fenced([&] { return h_.isIndirect(); }, false); }

std::optional<ObjId> Obj::id() const {
    return fenced(
        [&]() -> std::optional<ObjId> {
            if (!h_.isIndirect()) return std::nullopt;
            QPDFObjGen og = h_.getObjGen();
            return ObjId{og.getObj(), og.getGen()};
        },
        std::optional<ObjId>{});
}

bool Obj::try_number(double& out) const {
    return fenced(
        [&] {
            if (h_.isInteger()) {
                out = double(h_.getIntValue());
                return true;
            }
            if (h_.isReal()) {
                out = h_.getNumericValue();
                return true;
            }
            return false;
        },
        false);
}

bool Obj::try_int(long long& out) const {
    return fenced(
        [&] {
            if (!h_.isInteger()) return false;
            out = h_.getIntValue();
            return true;
        },
        false);
}

bool Obj::try_bool(bool& out) const {
    return fenced(
        [&] {
            if (!h_.isBool()) return false;
            out = h_.getBoolValue();
            return true;
        },
        false);
}

bool Obj::try_name(std::string& out) const {
    return fenced(
        [&] {
            if (!h_.isName()) return false;
            std::string n = h_.getName();
            out = n.empty() ? n : n.substr(1);
            return true;
        },
        false);
}

std::string Obj::name_text() const {
    std::string n;
    if (!try_name(n)) return {};
    return sanitize_utf8(n);
}

std::string Obj::string_bytes() const {
    return fenced([&] { return h_.isString() ? h_.getStringValue() : std::string(); },
                  std::string());
}

Obj Obj::get(std::string_view key) const {
    return fenced(
        [&] {
            std::string k(key);
            if (h_.isDictionary()) return Obj(h_.getKey(k));
            if (h_.isStream()) return Obj(h_.getDict().getKey(k));
            return Obj();
        },
        Obj());
}

bool Obj::has_key(std::string_view key) const {
    return fenced(
        [&] {
            std::string k(key);
            if (h_.isDictionary()) return h_.hasKey(k);
            if (h_.isStream()) return h_.getDict().hasKey(k);
            return false;
        },
        false);
}

std::vector<std::pair<std::string, Obj>> Obj::entries() const {
    using Entries = std::vector<std::pair<std::string, Obj>>;
    return fenced(
        [&] {
            Entries out;
            QPDFObjectHandle d = h_.isStream() ? h_.getDict() : h_;
            if (!d.isDictionary()) return out;
            for (auto& [k, v] : d.ditems()) {
                if (v.isNull()) continue;
                out.emplace_back(k.empty() ? k : k.substr(1), Obj(v));
            }
            return out;
        },
        Entries());
}

std::size_t Obj::size() const {
    return fenced([&] { return h_.isArray() ? std::size_t(h_.getArrayNItems()) : std::size_t(0); },
                  std::size_t(0));
}

Obj Obj::at(std::size_t i) const {
    return fenced(
        [&] {
            if (!h_.isArray() || i >= std::size_t(h_.getArrayNItems())) return Obj();
            return Obj(h_.getArrayItem(int(i)));
        },
        Obj());
}

std::vector<Obj> Obj::items() const {
    return fenced(
        [&] {
            std::vector<Obj> out;
            if (!h_.isArray()) return out;
            int n = h_.getArrayNItems();
            out.reserve(std::size_t(n));
            for (int i = 0; i < n; ++i) out.emplace_back(h_.getArrayItem(i));
            return out;
        },
        std::vector<Obj>());
}

std::optional<std::string> Obj::raw() const {
    if (!is_stream()) return std::nullopt;
    std::string out;
    if (!pipe(h_, out, qpdf_dl_none)) return std::nullopt;
    return out;
}

PendingStream Obj::decoded_later(Decode level) const {
    PendingStream p;
    p.level = level;
    if (!is_stream()) return p;
    p.stream = *this;
    // Run-length chains are rare and cheap to undo: decoded at once.
    if (has_run_length(*this)) {
        p.bytes = decoded_here(*this);
        return p;
    }
    const bool flate = fenced(
        [&] {
            QPDFObjectHandle d = h_.getDict();
            return plain_flate(d);
        },
        false);
    std::vector<OwnFilter> filters = flate ? std::vector<OwnFilter>{OwnFilter::flate} : own_chain(*this);
    if (!filters.empty()) {
        if (auto bytes = raw()) {
            p.filters = std::move(filters);
            p.bytes = std::move(bytes);
            return p;
        }
    }
    p.bytes = reader_decoded(h_, level);
    return p;
}

PendingStream Obj::decoded_partial_later() const {
    PendingStream p = decoded_later(Decode::text);
    p.partial = true;
    if (p.filters.empty() && !p.bytes) p.bytes = reader_partial(h_, is_stream() && !has_run_length(*this));
    return p;
}

std::optional<std::string> decode_pending(PendingStream pending, const UnderReader& under_reader) {
    if (pending.filters.empty()) return std::move(pending.bytes);
    std::optional<std::string> data = std::move(pending.bytes);
    for (OwnFilter f : pending.filters) {
        if (!data) break;
        data = undo_own_filter(f, *data);
    }
    if (data) return data;
    // What the reader's filters make of it (they read some damage ours
    // refuse), as decoded() and decoded_partial() ask after ours failed.
    auto retry = [&] {
        QPDFObjectHandle h = pending.stream.handle();
        data = reader_decoded(h, pending.level);
        if (!data && pending.partial) data = reader_partial(h, true);
    };
    if (under_reader) under_reader(retry);
    else retry();
    return data;
}

std::optional<std::string> Obj::decoded(Decode level) const { return decode_pending(decoded_later(level)); }

std::optional<std::string> Obj::decoded_before_last_filter() const {
    if (!is_stream()) return std::nullopt;
    const std::size_t count = get("/Filter").size();
    if (count < 2) return std::nullopt;
    return undo_filters(*this, count - 1);
}

std::string Obj::decoded_partial() const {
    return decode_pending(decoded_partial_later()).value_or(std::string());
}

// ---------------------------------------------------------------------------

Document::Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Obj Document::catalog() const {
    if (!qpdf_) return Obj();
    return fenced([&] { return Obj(qpdf_->getRoot()); }, Obj());
}

Obj Document::trailer() const {
    if (!qpdf_) return Obj();
    return fenced([&] { return Obj(qpdf_->getTrailer()); }, Obj());
}

namespace {

bool contains(const std::string& s, const char* what) { return s.find(what) != std::string::npos; }

// The text shown after "malformed PDF: " for a reader failure: the common
// failures get fixed texts, anything else the reader's own message without
// the file name in front.
std::string reader_failure_text(const QPDFExc& e) {
    const std::string& m = e.getMessageDetail();
    if (e.getErrorCode() == qpdf_e_system) return "IO error: " + m;
    if (contains(m, "unable to find trailer") || contains(m, "trailer"))
        return "couldn't parse input: invalid file trailer";
    if (contains(m, "xref") || contains(m, "cross-reference") || contains(m, "cross reference"))
        return "couldn't parse input: invalid cross reference table";
    if (contains(m, "EOF") || contains(m, "end of file") || contains(m, "unexpected end"))
        return "couldn't parse input: unexpected end of input";
    return m;
}

// The reader decodes a whole object stream, without any limit, the first
// time an object inside it is needed: a few hundred kilobytes of Flate can
// ask for gigabytes. Each object stream the cross-reference data names is
// therefore decoded here first, through a sink that stops at
// max_object_stream_bytes; a document with a larger one is refused.
std::optional<std::string> oversized_object_stream(QPDF& qpdf) {
    std::vector<int> numbers;
    for (const auto& [og, entry] : qpdf.getXRefTable())
        if (entry.getType() == 2) numbers.push_back(entry.getObjStreamNumber());
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    for (int n : numbers) {
        // Damage is the reader's to judge when it needs the stream; only
        // the size is ours.
        bool overflow = false;
        try {
            QPDFObjectHandle h = qpdf.getObjectByID(n, 0);
            if (!h.isStream()) continue;
            QPDFObjectHandle dict = h.getDict();
            if (plain_flate(dict)) {
                auto raw = Obj(h).raw();
                if (raw && inflate(*raw, max_object_stream_bytes)) continue;
            }
            if (has_run_length(Obj(h))) {
                // The reader's run-length decoder has no limit at all: ours says.
                auto data = decoded_here(Obj(h));
                overflow = !data || data->size() > max_object_stream_bytes;
            } else {
                std::string out;
                pipe(h, out, qpdf_dl_specialized, &overflow, max_object_stream_bytes);
            }
        } catch (const std::exception&) {
            continue;
        }
        if (overflow)
            return "object stream " + std::to_string(n) + " decodes to more than " +
                   std::to_string(max_object_stream_bytes >> 20) + " MiB";
    }
    return std::nullopt;
}

bool has_pdf_header(const std::string& bytes) {
    // The reader accepts a header anywhere in the first kilobyte.
    std::string_view head(bytes.data(), std::min<std::size_t>(bytes.size(), 1024));
    return head.find("%PDF-") != std::string_view::npos;
}

}  // namespace

namespace {

// Deepest page tree walked by counts; a deeper one is walked whole.
constexpr int max_counted_depth = 64;

bool has_kids(QPDFObjectHandle& node) { return node.hasKey("/Kids"); }

// The /Count of a page tree node: a non-negative integer, else absent.
std::optional<std::size_t> node_count(QPDFObjectHandle& node) {
    QPDFObjectHandle count = node.getKey("/Count");
    if (!count.isInteger()) return std::nullopt;
    const long long n = count.getIntValue();
    if (n < 0 || n > (1LL << 31)) return std::nullopt;
    return std::size_t(n);
}

// The page tree's own page count when the top of the tree looks sound (a
// dictionary with /Kids and a /Count of at least one, no more than the
// objects in the file unless it is the number of kids), else absent.
std::optional<std::size_t> counted_tree(QPDF& qpdf) {
    QPDFObjectHandle tree = qpdf.getRoot().getKey("/Pages");
    if (!tree.isDictionary()) return std::nullopt;
    QPDFObjectHandle kids = tree.getKey("/Kids");
    auto count = node_count(tree);
    if (!kids.isArray() || !count || *count == 0) return std::nullopt;
    if (*count != std::size_t(kids.getArrayNItems()) && *count > qpdf.getXRefTable().size()) return std::nullopt;
    return count;
}

}  // namespace

std::optional<Obj> Document::find_page(std::size_t i) const {
    // Down from the top by the nodes' counts: a node whose count equals its
    // number of kids is taken to hold pages only; otherwise its kids are
    // counted one by one (a page is one, a node its /Count) up to the one
    // that holds page i. Any node that does not fit sends the caller to
    // the whole map.
    return fenced(
        [&]() -> std::optional<Obj> {
            QPDFObjectHandle node = qpdf_->getRoot().getKey("/Pages");
            std::size_t left = i;
            for (int depth = 0; depth < max_counted_depth; ++depth) {
                QPDFObjectHandle kids = node.getKey("/Kids");
                const auto count = node_count(node);
                if (!kids.isArray() || !count || left >= *count) return std::nullopt;
                const std::size_t n = std::size_t(kids.getArrayNItems());
                if (n == *count) {
                    QPDFObjectHandle kid = kids.getArrayItem(int(left));
                    if (!kid.isDictionary() || has_kids(kid)) return std::nullopt;
                    return Obj(kid);
                }
                bool down = false;
                for (std::size_t k = 0; k < n && !down; ++k) {
                    QPDFObjectHandle kid = kids.getArrayItem(int(k));
                    if (!kid.isDictionary()) return std::nullopt;
                    if (!has_kids(kid)) {
                        if (left == 0) return Obj(kid);
                        --left;
                        continue;
                    }
                    const auto below = node_count(kid);
                    if (!below) return std::nullopt;
                    if (left < *below) {
                        node = kid;
                        down = true;
                    } else {
                        left -= *below;
                    }
                }
                if (!down) return std::nullopt;
            }
            return std::nullopt;
        },
        std::optional<Obj>{});
}

void Document::build_page_map() const {
    on_demand_ = false;
    found_pages_.clear();
    pages_.clear();
    if (!qpdf_) return;
    try {
        for (auto& p : recover::page_map(*qpdf_)) pages_.emplace_back(p);
    } catch (...) {
        pages_.clear();
    }
}

const std::vector<Obj>& Document::pages() const {
    if (on_demand_) build_page_map();
    return pages_;
}

std::size_t Document::page_count() const { return on_demand_ ? counted_pages_ : pages_.size(); }

Obj Document::page(std::size_t i) const {
    if (on_demand_ && i < counted_pages_) {
        if (auto it = found_pages_.find(i); it != found_pages_.end()) return it->second;
        if (auto found = find_page(i)) return found_pages_.emplace(i, *found).first->second;
    }
    // Past the tree's own count, or a tree that does not add up on the way:
    // the whole map says whether the page is there.
    if (on_demand_) build_page_map();
    return i < pages_.size() ? pages_[i] : Obj();
}

Result<Document> Document::load(std::unique_ptr<Document> doc, const std::string& description,
                                const std::string* bytes, const std::optional<std::string>& password,
                                PageMap map) {
    // The reader gets the first word: it recovers files with junk before the
    // header. Only when it gives up does a missing header name the failure.
    auto failed = [&](std::string text) -> Result<Document> {
        if (!has_pdf_header(*bytes)) return ExtractError::malformed("couldn't parse input: invalid file header");
        return ExtractError::malformed(std::move(text));
    };
    // Parses `data` and lists its pages; a refusal text for an oversized
    // object stream, or what the reader throws.
    auto open = [&](const std::string& data) -> std::optional<std::string> {
        doc->pages_.clear();
        doc->qpdf_ = std::make_unique<QPDF>();
        doc->qpdf_->setSuppressWarnings(true);
        doc->qpdf_->processMemoryFile(description.c_str(), data.data(), data.size(),
                                      password ? password->c_str() : nullptr);
        if (auto refused = oversized_object_stream(*doc->qpdf_)) return refused;
        doc->on_demand_ = false;
        doc->found_pages_.clear();
        if (map == PageMap::on_demand) {
            // A tree the reader cannot even begin to read is left to the
            // whole walk and its recovery.
            if (auto count = fenced([&] { return counted_tree(*doc->qpdf_); }, std::optional<std::size_t>{})) {
                doc->on_demand_ = true;
                doc->counted_pages_ = *count;
            }
        }
        if (!doc->on_demand_)
            for (auto& p : recover::page_map(*doc->qpdf_)) doc->pages_.emplace_back(p);
        doc->password_ = password;
        return std::nullopt;
    };
    std::string failure, thrown;
    try {
        if (auto refused = open(*bytes)) return failed(*refused);
        return std::move(*doc);
    } catch (const QPDFExc& e) {
        // The reader's own text for this would name neither which nor why.
        if (e.getErrorCode() == qpdf_e_password && has_pdf_header(*bytes))
            return ExtractError::password(password.has_value());
        failure = reader_failure_text(e);
        thrown = e.getMessageDetail();
    } catch (const std::exception& e) {
        failure = thrown = e.what();
    } catch (...) {
        failure = "unknown reader failure";
    }
    // Some damage leaves the reader's own rebuild of the cross-reference
    // data a chance (see recover.hpp); the first failure is the one told.
    if (auto again = recover::rebuilt_bytes(*bytes, thrown)) {
        auto rebuilt = std::make_shared<std::string>(std::move(*again));
        std::optional<std::string> refused;
        try {
            refused = open(*rebuilt);
            if (!refused) {
                doc->bytes_ = std::move(rebuilt);
                return std::move(*doc);
            }
        } catch (...) {
        }
        doc->pages_.clear();
        doc->qpdf_.reset();  // it reads from `rebuilt`
        if (refused) return failed(*refused);
    }
    return failed(recover::plain_words(failure));
}

Result<Document> Document::load_file(const std::string& path,
                                     const std::optional<std::string>& password, PageMap map) {
    auto doc = std::make_unique<Document>();
    auto bytes = std::make_shared<std::string>();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return ExtractError::malformed(std::string("IO error: ") + std::strerror(errno));
    // Read straight into a buffer of the file's size (a file that grows
    // meanwhile is still read to its end), so no larger copy is ever held.
    struct stat st {};
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        bytes->resize(std::size_t(st.st_size));
    std::size_t have = 0;
    while (have < bytes->size()) {
        const std::size_t n = std::fread(bytes->data() + have, 1, bytes->size() - have, f);
        if (n == 0) break;
        have += n;
    }
    bytes->resize(have);
    char buf[1 << 16];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes->append(buf, n);
    bool failed = std::ferror(f);
    int err = errno;
    std::fclose(f);
    if (failed) return ExtractError::malformed(std::string("IO error: ") + std::strerror(err));
    doc->bytes_ = bytes;
    return load(std::move(doc), path, bytes.get(), password, map);
}

Result<Document> Document::reopen() const {
    if (!bytes_ || !qpdf_) return ExtractError::malformed("no document to reopen");
    auto doc = std::make_unique<Document>();
    doc->bytes_ = bytes_;
    doc->password_ = password_;
    try {
        doc->qpdf_ = std::make_unique<QPDF>();
        doc->qpdf_->setSuppressWarnings(true);
        doc->qpdf_->processMemoryFile("memory", bytes_->data(), bytes_->size(),
                                      password_ ? password_->c_str() : nullptr);
    } catch (...) {
        return ExtractError::malformed("the document could not be read a second time");
    }
    return std::move(*doc);
}

Obj Document::object(ObjId id) const {
    if (!qpdf_) return {};
    return fenced([&] { return Obj(qpdf_->getObjectByID(id.num, id.gen)); }, Obj());
}

Result<Document> Document::load_bytes(std::string data,
                                      const std::optional<std::string>& password, PageMap map) {
    auto doc = std::make_unique<Document>();
    doc->bytes_ = std::make_shared<std::string>(std::move(data));
    const std::string* bytes = doc->bytes_.get();
    return load(std::move(doc), "memory", bytes, password, map);
}

}  // namespace murvo::pdf
