// The content stream interpreter: the lexer's operations dispatched through
// one switch on the packed operator key, over a small fixed state.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <unordered_map>

#include "core/content/content.hpp"
#include "core/content/lexer.hpp"
#include "core/extract/unicode.hpp"

namespace murvo {

namespace {

using content::Kind;
using content::LexBuffers;
using content::Lexer;
using content::Operation;
using content::Value;
using content::op_key;

// Forms drawn from forms could multiply work without bound: eight levels of
// a form drawing the next one a thousand times, or thousands of Do operators
// inside forms with long names, each placement copying the chain of names.
// Per page, the form content entered and the name prefixes copied into
// placements made inside forms may come to this many bytes; a form that
// would pass it is placed but not entered, and once prefixes have used it
// up the forms still running stop.
constexpr std::size_t form_bytes_budget = std::size_t(8) << 20;

// Rulings: tolerances in page-space units.
constexpr double slant_tolerance = 0.5;  // a line is straight when |dx| or |dy| is within this
constexpr double rule_thickness = 3;     // thicker rectangles are boxes, not rules
constexpr double min_rule_length = 4;

struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// m × n in the row-vector convention of PDF.
Matrix multiply(const Matrix& m, const Matrix& n) {
    return {m.a * n.a + m.b * n.c,        m.a * n.b + m.b * n.d,
            m.c * n.a + m.d * n.c,        m.c * n.b + m.d * n.d,
            m.e * n.a + m.f * n.c + n.e,  m.e * n.b + m.f * n.d + n.f};
}

struct Point {
    double x = 0, y = 0;
};

Point apply(const Matrix& m, double x, double y) {
    return {x * m.a + y * m.c + m.e, x * m.b + y * m.d + m.f};
}

// A colour component as the record stores it; beyond float range it
// saturates to an infinity instead of overflowing the conversion.
float component(double v) {
    constexpr double top = std::numeric_limits<float>::max();
    if (v > top) return std::numeric_limits<float>::infinity();
    if (v < -top) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

ColourKind space_of_name(std::string_view name) {
    if (name == "G" || name == "DeviceGray" || name == "CalGray") return ColourKind::Gray;
    if (name == "RGB" || name == "DeviceRGB" || name == "CalRGB" || name == "Lab") return ColourKind::Rgb;
    if (name == "CMYK" || name == "DeviceCMYK") return ColourKind::Cmyk;
    return ColourKind::Unspecified;
}

// The quadrant of a text direction: 0 along +x, counter-clockwise to 3.
std::uint8_t quadrant(double dx, double dy) {
    if (dx == 0 && dy == 0) return 0;
    const double q = std::atan2(dy, dx) * (180.0 / std::numbers::pi) / 90.0;
    if (std::isnan(q)) return 0;
    return static_cast<std::uint8_t>(static_cast<int>(std::round(q)) & 3);
}

struct GraphicsState {
    std::uint32_t font = 0;  // index into Interpreter::fonts_
    double tfs = 0, tc = 0, tw = 0, th = 1, tl = 0, ts = 0;
    std::uint8_t render_mode = 0;
    Matrix ctm;
    Colour fill = Colour::gray(0), stroke = Colour::gray(0);
    ColourKind fill_space = ColourKind::Gray, stroke_space = ColourKind::Gray;
};

// A font key selected by Tf, resolved once.
// A simple font's widths, each code's looked up once: width_of() is a call
// into the font decoder, made for every glyph otherwise.
struct SimpleWidths {
    std::array<double, 256> width;
    std::array<bool, 256> known{};
};

struct FontChoice {
    std::string key;
    const FontDecoder* decoder = nullptr;
    bool type0 = false;
    std::int64_t out = -1;  // index in PageContent::font_keys once a glyph used it
    std::unique_ptr<SimpleWidths> simple_widths;  // made at the first string shown
};

struct OpenSpan {
    std::u32string text;
    bool has_text = false, has_mcid = false;
    std::uint32_t mcid = 0;
    std::uint64_t start = 0;
};

// What showing a string derives from the text matrix, CTM, size and scaling.
struct RunShape {
    bool valid = false;
    double a = 0, b = 0, c = 0, d = 0;  // Tm's linear part
    std::array<double, 4> m{};          // the CTM's linear part
    double tfs = 0, th = 0;
    double run_length = 0, size = 0;
    std::uint8_t rotation = 0;
};

// One slot of the per-page width memo for two-byte fonts, whose widths are
// looked up by range: width_of() is a pure function of the font and the
// code, and text repeats the same few hundred codes. (A simple font's width
// is one array index; the memo would only slow it down.)
struct WidthSlot {
    std::uint32_t font = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t code = 0;
    double width = 0;
};
constexpr std::size_t width_slots = 1024;  // a power of two

struct PathItem {
    bool rect = false;
    Point p0, p1;
};

struct ViewHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
template <class V>
using ViewMap = std::unordered_map<std::string_view, V, ViewHash, std::equal_to<>>;
template <class V>
using StringMap = std::unordered_map<std::string, V, ViewHash, std::equal_to<>>;

// Appends a resource name as UTF-8, invalid sequences replaced.
void append_name(std::string& out, std::string_view name) {
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return std::uint8_t(c) < 0x80; });
    if (ascii)
        out.append(name);
    else
        out.append(sanitize_utf8(name));
}

class Interpreter {
  public:
    Interpreter(const std::vector<FontSummary>& fonts, const std::vector<FormXObject>& forms,
                const FontDecoders& decoders, PageContent& out)
        : font_table_(fonts), forms_(forms), decoders_(decoders), out_(out) {
        select_font_key(std::string());  // the empty key, current before any Tf
    }

    // Runs content at form level `level` (0 for the page). False when the
    // bytes cannot be split into operations; what they ran is then partial.
    bool run(std::string_view content, int level) {
        Lexer lexer(content, buffers_[level]);
        Operation op;
        for (;;) {
            const Lexer::Step step = lexer.next(op);
            if (step != Lexer::Step::operation) return step == Lexer::Step::end;
            execute(op, lexer, level);
            if (level > 0 && forms_stopped_) return true;
        }
    }

    // Back to the state a page starts in (identity CTM, default text and
    // colour state, no saved states, no open path or marked content), for
    // content drawn after the page's own: what the page left open ends here.
    void fresh_state() {
        while (open_spans_ > 0) close_span();
        gs_ = GraphicsState{};
        forget_show_setup();
        saved_count_ = 0;
        tm_ = tlm_ = Matrix{};
        pending_.clear();
        has_current_ = has_start_ = false;
        forget_tf_names();
        select_font_key(std::string());
    }

  private:
    // Splits without running: true when the bytes can be split into operations.
    bool splits(std::string_view content, int level) {
        Lexer lexer(content, buffers_[level]);
        Operation op;
        Lexer::Step step;
        while ((step = lexer.next(op)) == Lexer::Step::operation) {
        }
        return step == Lexer::Step::end;
    }

    void execute(const Operation& op, const Lexer& lex, int level);

    // --- Graphics state -----------------------------------------------------
    void save() {
        if (saved_count_ < max_saved_states) saved_[saved_count_++] = gs_;
    }
    void restore() {
        if (saved_count_ > 0) gs_ = saved_[--saved_count_];
        forget_show_setup();
    }

    // --- Text ---------------------------------------------------------------
    void select_font_key(const std::string& key) {
        forget_show_setup();
        auto it = font_index_.find(std::string_view(key));
        if (it != font_index_.end()) {
            gs_.font = it->second;
            return;
        }
        FontChoice choice;
        choice.key = key;
        choice.decoder = decoders_.find(key);
        choice.type0 = is_type0(key);
        const auto index = static_cast<std::uint32_t>(fonts_.size());
        fonts_.push_back(std::move(choice));
        font_index_.emplace(key, index);
        gs_.font = index;
    }

    bool is_type0(std::string_view key) {
        if (!type0_built_) {
            for (const FontSummary& f : font_table_) type0_.emplace(f.key, f.subtype == "Type0");
            type0_built_ = true;
        }
        auto it = type0_.find(key);
        return it != type0_.end() && it->second;
    }

    void next_line(double tx, double ty) {
        tlm_.e = tx * tlm_.a + ty * tlm_.c + tlm_.e;
        tlm_.f = tx * tlm_.b + ty * tlm_.d + tlm_.f;
        tm_ = tlm_;
    }

    void shift(double tx) {
        tm_.e += tx * tm_.a;
        tm_.f += tx * tm_.b;
    }

    // What showing strings derives from the graphics and text state: the
    // font, the CTM, Tf's size, Tz, Tr, the colours and the text matrix's
    // linear part (Td, T*, TJ's adjustments and the glyphs themselves move
    // only its translation, and Tm and BT set the line matrix's linear part
    // with it). Worked out at the first string with a glyph and kept until
    // one of those changes: everything that changes one calls
    // forget_show_setup().
    struct ShowSetup {
        bool ready = false;
        std::uint32_t font_index = 0;
        double run_length = 0, size = 0;
        std::uint8_t rotation = 0, mode = 0;
        Colour colour;
        SimpleWidths* simple = nullptr;  // a simple font's widths
    };
    void prepare_show(ShowSetup& setup);
    // What showing a string reads from the graphics state, the font and
    // the setup, read once for all the strings of a TJ array after the
    // first with a glyph (nothing in the array changes them) instead of
    // again for each (show_array). A single string (Tj, ', ") is shown by
    // show(), which reads the same values where they are: building this
    // record for one string costs more than it saves. The two loops must
    // give the same glyphs (tests/content/test_show_agreement.cpp).
    struct ShowState {
        std::uint32_t choice = 0;
        const FontDecoder* decoder = nullptr;
        SimpleWidths* simple = nullptr;
        bool type0 = false;
        Matrix m;
        double tfs = 0, th = 1, tc = 0, tw = 0, ts = 0;
        double run_length = 0, size = 0;
        std::uint8_t rotation = 0, mode = 0;
        Colour colour;
        std::uint32_t font_index = 0;
    };
    inline ShowState show_state(const ShowSetup& setup) const;
    inline void show_glyphs(std::string_view s, const ShowState& st);
    void show(std::string_view s, ShowSetup& setup);
    void show(std::string_view s) { show(s, show_setup_); }
    void show_array(const Value* e, const Value* end, const Lexer& lex);
    void forget_show_setup() { show_setup_.ready = false; }

    double width(std::uint32_t font, const FontDecoder* decoder, std::uint32_t code) {
        WidthSlot& slot = widths_[(code ^ (font << 7)) & (width_slots - 1)];
        if (slot.font != font || slot.code != code) {
            slot.font = font;
            slot.code = code;
            slot.width = width_of(decoder, code);
        }
        return slot.width;
    }

    // --- Paths --------------------------------------------------------------
    void add_item(bool rect, Point p0, Point p1) {
        if (pending_.size() < max_path_items) pending_.push_back({rect, p0, p1});
    }
    void paint();
    void add_ruling(double x0, double y0, double x1, double y1) {
        if (std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1) &&
            out_.rulings.size() < max_page_items)
            out_.rulings.push_back({x0, y0, x1, y1});
    }

    // --- XObjects and marked content ---------------------------------------
    void draw(std::string_view name, int level);
    void open_span(const Operation& op, const Lexer& lex, bool with_text);
    void close_span();

    const std::vector<FontSummary>& font_table_;
    const std::vector<FormXObject>& forms_;
    const FontDecoders& decoders_;
    PageContent& out_;

    GraphicsState gs_;
    std::array<GraphicsState, max_saved_states> saved_;
    int saved_count_ = 0;
    Matrix tm_, tlm_;

    RunShape shape_;
    ShowSetup show_setup_;
    std::array<WidthSlot, width_slots> widths_{};
    std::vector<FontChoice> fonts_;
    StringMap<std::uint32_t> font_index_;
    ViewMap<bool> type0_;
    bool type0_built_ = false;
    std::string key_;  // scratch for qualified names
    // The last few Tf names and their choices, valid while the name prefix
    // is unchanged: content switches back and forth between a few fonts,
    // and a name found here needs no qualified key built and looked up.
    struct TfMemo {
        std::string name;
        std::uint32_t font = 0;
    };
    static constexpr std::size_t tf_memo_size = 8;
    std::array<TfMemo, tf_memo_size> tf_memo_;
    std::size_t tf_memo_count_ = 0;  // entries valid, from the first
    std::size_t tf_memo_next_ = 0;   // the entry replaced next once all are valid
    void forget_tf_names() { tf_memo_count_ = tf_memo_next_ = 0; }

    Point current_, start_;
    bool has_current_ = false, has_start_ = false;
    std::vector<PathItem> pending_;

    // The open spans are the first open_spans_; the records past them are
    // kept for the spans opened next, so that a span's text is decoded
    // into a string whose room is already there.
    std::vector<OpenSpan> spans_;
    std::size_t open_spans_ = 0;

    std::string prefix_;  // qualified-name prefix of the running form ("Fm0/Fm1/")
    int form_depth_ = 0;
    ViewMap<std::size_t> form_index_;
    bool form_index_built_ = false;
    std::vector<std::int8_t> form_splits_;  // per form: 0 unknown, 1 splits, -1 does not
    std::size_t form_bytes_left_ = form_bytes_budget;
    std::size_t actual_text_left_ = max_actual_text_chars;
    bool forms_stopped_ = false;  // the budget ran out inside a form

    std::array<LexBuffers, max_form_depth + 1> buffers_;
};

// Works out what showing derives from the graphics and text state. Called
// at the first string with a glyph in it (which registers the font key).
void Interpreter::prepare_show(ShowSetup& setup) {
    FontChoice& font = fonts_[gs_.font];
    if (font.out < 0) {
        font.out = static_cast<std::int64_t>(out_.font_keys.size());
        out_.font_keys.push_back(font.key);
    }
    const Matrix& m = gs_.ctm;
    const double tfs = gs_.tfs, th = gs_.th;
    // Size, run length and quadrant are constant over a string (only Tm's
    // translation moves while showing it) and usually over many strings.
    RunShape& shape = shape_;
    if (!shape.valid || shape.a != tm_.a || shape.b != tm_.b || shape.c != tm_.c || shape.d != tm_.d ||
        shape.m != std::array<double, 4>{m.a, m.b, m.c, m.d} || shape.tfs != tfs || shape.th != th) {
        const double dx = tm_.a * m.a + tm_.b * m.c, dy = tm_.a * m.b + tm_.b * m.d;
        shape = {true, tm_.a, tm_.b, tm_.c, tm_.d, {m.a, m.b, m.c, m.d}, tfs, th};
        shape.run_length = std::hypot(dx, dy);
        shape.size = std::abs(tfs) * std::hypot(tm_.c * m.a + tm_.d * m.c, tm_.c * m.b + tm_.d * m.d);
        shape.rotation = quadrant(tfs * th * dx, tfs * th * dy);
    }
    setup.ready = true;
    setup.font_index = static_cast<std::uint32_t>(font.out);
    setup.run_length = shape.run_length;
    setup.size = shape.size;
    setup.rotation = shape.rotation;
    setup.mode = gs_.render_mode;
    setup.colour = (setup.mode == 1 || setup.mode == 5) ? gs_.stroke : gs_.fill;
    if (!font.type0) {
        if (!font.simple_widths) font.simple_widths = std::make_unique<SimpleWidths>();
        setup.simple = font.simple_widths.get();
    }
}

[[gnu::always_inline]] inline Interpreter::ShowState Interpreter::show_state(const ShowSetup& setup) const {
    ShowState st;
    st.choice = gs_.font;
    const FontChoice& font = fonts_[st.choice];
    st.decoder = font.decoder;
    st.simple = setup.simple;
    st.type0 = font.type0;
    st.m = gs_.ctm;
    st.tfs = gs_.tfs, st.th = gs_.th, st.tc = gs_.tc, st.tw = gs_.tw, st.ts = gs_.ts;
    st.run_length = setup.run_length;
    st.size = setup.size;
    st.rotation = setup.rotation, st.mode = setup.mode;
    st.colour = setup.colour;
    st.font_index = setup.font_index;
    return st;
}

// The glyphs of one string of a TJ array, the setup ready: show()'s loop
// over the values read once.
[[gnu::always_inline]] inline void Interpreter::show_glyphs(std::string_view s, const ShowState& st) {
    const bool type0 = st.type0;
    const std::size_t count = type0 ? s.size() / 2 : s.size();
    if (count == 0) return;
    const Matrix& m = st.m;
    const double tfs = st.tfs, th = st.th, tc = st.tc, tw = st.tw, ts = st.ts;
    const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
    SimpleWidths* const simple = st.simple;
    std::vector<Glyph>& glyphs = out_.glyphs;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t code;
        double w;
        if (type0) {
            code = (std::uint32_t(bytes[2 * i]) << 8) | bytes[2 * i + 1];
            w = width(st.choice, st.decoder, code);
        } else {
            code = bytes[i];
            if (!simple->known[code]) {
                simple->width[code] = width_of(st.decoder, code);
                simple->known[code] = true;
            }
            w = simple->width[code];
        }
        const double word = (!type0 && code == 32) ? tw : 0;
        if (glyphs.size() < max_page_glyphs) {
            const double ox = tm_.e + ts * tm_.c, oy = tm_.f + ts * tm_.d;
            const double w_pos = w > 0 ? w : 0;  // also NaN -> 0
            // Fields are written in place: a whole Glyph built on the stack and
            // copied would be read back before its stores have landed.
            Glyph& g = glyphs.emplace_back();
            g.font = st.font_index;
            g.code = code;
            g.size = st.size;
            g.x = ox * m.a + oy * m.c + m.e;
            g.y = ox * m.b + oy * m.d + m.f;
            g.advance = std::abs(w_pos * tfs * th) * st.run_length;
            g.colour = st.colour;
            g.render_mode = st.mode;
            g.rotation = st.rotation;
        }
        shift((w * tfs + tc + word) * th);
    }
}

void Interpreter::show(std::string_view s, ShowSetup& setup) {
    const std::uint32_t choice = gs_.font;
    const FontChoice& font = fonts_[choice];
    const bool type0 = font.type0;
    const std::size_t count = type0 ? s.size() / 2 : s.size();
    if (count == 0) return;
    if (!setup.ready) prepare_show(setup);
    const Matrix& m = gs_.ctm;
    const double tfs = gs_.tfs, th = gs_.th, tc = gs_.tc, tw = gs_.tw, ts = gs_.ts;
    const double run_length = setup.run_length;
    const double size = setup.size;
    const std::uint8_t rotation = setup.rotation, mode = setup.mode;
    const Colour colour = setup.colour;
    const auto font_index = setup.font_index;

    const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
    const FontDecoder* decoder = font.decoder;
    SimpleWidths* const simple = setup.simple;
    std::vector<Glyph>& glyphs = out_.glyphs;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t code;
        double w;
        if (type0) {
            code = (std::uint32_t(bytes[2 * i]) << 8) | bytes[2 * i + 1];
            w = width(choice, decoder, code);
        } else {
            code = bytes[i];
            if (!simple->known[code]) {
                simple->width[code] = width_of(decoder, code);
                simple->known[code] = true;
            }
            w = simple->width[code];
        }
        const double word = (!type0 && code == 32) ? tw : 0;
        if (glyphs.size() >= max_page_glyphs) {
            shift((w * tfs + tc + word) * th);
            continue;
        }
        const double ox = tm_.e + ts * tm_.c, oy = tm_.f + ts * tm_.d;
        const double w_pos = w > 0 ? w : 0;  // also NaN -> 0
        // Fields are written in place: a whole Glyph built on the stack and
        // copied would be read back before its stores have landed.
        Glyph& g = glyphs.emplace_back();
        g.font = font_index;
        g.code = code;
        g.size = size;
        g.x = ox * m.a + oy * m.c + m.e;
        g.y = ox * m.b + oy * m.d + m.f;
        g.advance = std::abs(w_pos * tfs * th) * run_length;
        g.colour = colour;
        g.render_mode = mode;
        g.rotation = rotation;
        shift((w * tfs + tc + word) * th);
    }
}

// A TJ array: strings shown and adjustments applied in order. Up to the
// first string with a glyph the setup is not made yet; from there on the
// state is read once for the rest of the array.
void Interpreter::show_array(const Value* e, const Value* end, const Lexer& lex) {
    for (; e != end && !show_setup_.ready; ++e) {
        if (e->kind == Kind::string)
            show(lex.bytes(*e));
        else if (e->kind == Kind::number)
            shift(-(e->number / 1000) * gs_.tfs * gs_.th);
    }
    if (e == end) return;
    const ShowState st = show_state(show_setup_);
    for (; e != end; ++e) {
        if (e->kind == Kind::string)
            show_glyphs(lex.bytes(*e), st);
        else if (e->kind == Kind::number)
            shift(-(e->number / 1000) * st.tfs * st.th);
    }
}

void Interpreter::paint() {
    for (const PathItem& item : pending_) {
        if (!item.rect) {
            const double dx = item.p1.x - item.p0.x, dy = item.p1.y - item.p0.y;
            const double adx = std::abs(dx), ady = std::abs(dy);
            if (adx > slant_tolerance && ady > slant_tolerance) continue;
            if (std::max(adx, ady) >= min_rule_length) add_ruling(item.p0.x, item.p0.y, item.p1.x, item.p1.y);
            continue;
        }
        const Point lo{std::min(item.p0.x, item.p1.x), std::min(item.p0.y, item.p1.y)};
        const Point hi{std::max(item.p0.x, item.p1.x), std::max(item.p0.y, item.p1.y)};
        const double w = hi.x - lo.x, h = hi.y - lo.y;
        if (h <= rule_thickness && h < w) {
            if (w >= min_rule_length) {
                const double ym = (lo.y + hi.y) / 2;
                add_ruling(lo.x, ym, hi.x, ym);
            }
        } else if (w <= rule_thickness && w < h) {
            if (h >= min_rule_length) {
                const double xm = (lo.x + hi.x) / 2;
                add_ruling(xm, lo.y, xm, hi.y);
            }
        }
    }
    pending_.clear();
}

void Interpreter::draw(std::string_view name, int level) {
    ImagePlacement placement;
    placement.name.reserve(prefix_.size() + name.size());
    placement.name = prefix_;
    append_name(placement.name, name);
    placement.ctm = {gs_.ctm.a, gs_.ctm.b, gs_.ctm.c, gs_.ctm.d, gs_.ctm.e, gs_.ctm.f};
    placement.glyphs_before = out_.glyphs.size();
    // Past the page's placement count the form is still run, unrecorded.
    const bool recorded = out_.placements.size() < max_page_items;
    std::string unrecorded;
    if (recorded) out_.placements.push_back(std::move(placement));
    else unrecorded = std::move(placement.name);
    const std::string& qualified = recorded ? out_.placements.back().name : unrecorded;
    if (form_depth_ > 0) {
        if (prefix_.size() >= form_bytes_left_) {
            form_bytes_left_ = 0;
            forms_stopped_ = true;
            return;
        }
        form_bytes_left_ -= prefix_.size();
    }

    if (form_depth_ >= max_form_depth || forms_.empty()) return;
    if (!form_index_built_) {
        for (std::size_t i = 0; i < forms_.size(); ++i) form_index_.emplace(forms_[i].name, i);
        form_splits_.assign(forms_.size(), 0);
        form_index_built_ = true;
    }
    auto it = form_index_.find(std::string_view(qualified));
    if (it == form_index_.end()) return;
    const std::size_t index = it->second;
    const FormXObject& form = forms_[index];

    if (form_splits_[index] == 0) form_splits_[index] = splits(form.content, level + 1) ? 1 : -1;
    const bool enter = form_splits_[index] > 0 && !forms_stopped_ && form.content.size() <= form_bytes_left_;
    if (enter) form_bytes_left_ -= form.content.size();

    save();
    const auto& fm = form.matrix;
    gs_.ctm = multiply(Matrix{fm[0], fm[1], fm[2], fm[3], fm[4], fm[5]}, gs_.ctm);
    const Matrix saved_tm = tm_, saved_tlm = tlm_;
    tm_ = tlm_ = Matrix{};
    forget_show_setup();
    const std::size_t prefix_size = prefix_.size();
    prefix_.append(qualified, prefix_size, std::string::npos);  // the form's own name
    prefix_.push_back('/');
    ++form_depth_;
    forget_tf_names();

    if (enter) run(form.content, level + 1);

    --form_depth_;
    prefix_.resize(prefix_size);
    forget_tf_names();
    tm_ = saved_tm;
    tlm_ = saved_tlm;
    restore();  // forgets the show setup
}

// Replacement text as it mostly comes: UTF-16 (FE FF first) without
// surrogates, decoded here into the characters assign_pdf_text_string()
// gives for it, without its call and a capacity check per character.
// False, with `out` untouched, for any other text.
bool assign_plain_utf16(std::u32string& out, std::string_view bytes) {
    if (bytes.size() < 2 || bytes[0] != '\xFE' || bytes[1] != '\xFF') return false;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + 2;
    const std::size_t n = (bytes.size() - 2) / 2;  // an odd last byte is no unit
    for (std::size_t k = 0; k < n; ++k) {
        const unsigned u = unsigned(b[2 * k]) << 8 | b[2 * k + 1];
        if (u >= 0xD800 && u <= 0xDFFF) return false;
    }
    out.resize(n);
    for (std::size_t k = 0; k < n; ++k) out[k] = char32_t(unsigned(b[2 * k]) << 8 | b[2 * k + 1]);
    return true;
}

void Interpreter::open_span(const Operation& op, const Lexer& lex, bool with_text) {
    if (open_spans_ >= std::size_t(max_open_spans)) return;
    if (open_spans_ == spans_.size()) spans_.emplace_back();
    OpenSpan& span = spans_[open_spans_++];
    // Everything but the text, which is read only when has_text is set.
    span.has_text = span.has_mcid = false;
    span.mcid = 0;
    span.start = out_.glyphs.size();
    const Value* props = op.operand(1);
    if (props && props->kind == Kind::dict) {
        // Keys and values alternate; a key given twice counts last.
        const Value* mcid = nullptr;
        const Value* text = nullptr;
        // An empty dictionary has no element storage at all: count, do not
        // step a pointer past it.
        const Value* first = lex.elements_begin(*props);
        const std::size_t n = std::size_t(lex.elements_end(*props) - first);
        for (std::size_t i = 0; i + 1 < n; i += 2) {
            const Value* p = first + i;
            if (p->kind != Kind::name) continue;
            const std::string_view key = lex.bytes(*p);
            if (key == "MCID") mcid = p + 1;
            else if (key == "ActualText") text = p + 1;
        }
        if (mcid && mcid->kind == Kind::number && mcid->integer && mcid->number >= 0 &&
            mcid->number <= 4294967295.0) {
            span.has_mcid = true;
            span.mcid = static_cast<std::uint32_t>(mcid->number);
        }
        if (with_text && text && text->kind == Kind::string) {
            span.has_text = true;
            const std::string_view bytes = lex.bytes(*text);
            if (!assign_plain_utf16(span.text, bytes)) assign_pdf_text_string(span.text, bytes);
        }
    }
}

void Interpreter::close_span() {
    if (open_spans_ == 0) return;
    OpenSpan& span = spans_[open_spans_ - 1];
    const std::uint64_t end = out_.glyphs.size();
    if (span.start < end) {
        if (span.has_text && out_.actual_text_spans.size() < max_page_items &&
            span.text.size() <= actual_text_left_) {
            actual_text_left_ -= span.text.size();
            out_.actual_text_spans.emplace_back(span.text, span.start, end);
        }
        if (span.has_mcid && out_.mcid_spans.size() < max_page_items)
            out_.mcid_spans.push_back({span.start, end, span.mcid});
    }
    --open_spans_;
}

// Inlined into run(), its one caller: a call per operation, with the
// registers it saves and restores, costs more than most operators do.
[[gnu::always_inline]] inline void Interpreter::execute(const Operation& op, const Lexer& lex, int level) {
    const double* n = op.numbers.data();
    const std::size_t count = op.number_count;
    auto first_is = [&](Kind kind) { return op.operand_count > 0 && op.operands[0].kind == kind; };

    switch (op.key) {
        // Graphics state.
        case op_key("q"): save(); break;
        case op_key("Q"): restore(); break;
        case op_key("cm"):
            if (count == 6) gs_.ctm = multiply(Matrix{n[0], n[1], n[2], n[3], n[4], n[5]}, gs_.ctm);
            forget_show_setup();
            break;

        // Text objects and state.
        case op_key("BT"):
            tm_ = tlm_ = Matrix{};
            forget_show_setup();
            break;
        case op_key("ET"): break;
        case op_key("Tf"):
            forget_show_setup();
            if (first_is(Kind::name)) {
                const std::string_view name = lex.bytes(op.operands[0]);
                std::size_t i = 0;
                while (i < tf_memo_count_ && tf_memo_[i].name != name) ++i;
                if (i < tf_memo_count_) {
                    gs_.font = tf_memo_[i].font;
                } else {
                    key_.assign(prefix_);
                    append_name(key_, name);
                    select_font_key(key_);
                    TfMemo* memo;
                    if (tf_memo_count_ < tf_memo_size) {
                        memo = &tf_memo_[tf_memo_count_++];
                    } else {
                        memo = &tf_memo_[tf_memo_next_];
                        tf_memo_next_ = (tf_memo_next_ + 1) % tf_memo_size;
                    }
                    memo->name.assign(name);
                    memo->font = gs_.font;
                }
            }
            if (count > 0) gs_.tfs = n[0];
            break;
        case op_key("Tc"): gs_.tc = count ? n[0] : 0; break;
        case op_key("Tw"): gs_.tw = count ? n[0] : 0; break;
        case op_key("TL"): gs_.tl = count ? n[0] : 0; break;
        case op_key("Ts"): gs_.ts = count ? n[0] : 0; break;
        case op_key("Tz"):
            gs_.th = count ? n[0] / 100 : 1.0;
            forget_show_setup();
            break;
        case op_key("Tr"): {
            const double t = count ? std::trunc(n[0]) : 0;
            gs_.render_mode = (t >= 0 && t <= 7) ? static_cast<std::uint8_t>(t) : 0;
            forget_show_setup();
            break;
        }
        case op_key("Td"):
            if (count == 2) next_line(n[0], n[1]);
            break;
        case op_key("TD"):
            if (count == 2) {
                gs_.tl = -n[1];
                next_line(n[0], n[1]);
            }
            break;
        case op_key("Tm"):
            if (count == 6) tm_ = tlm_ = Matrix{n[0], n[1], n[2], n[3], n[4], n[5]};
            forget_show_setup();
            break;
        case op_key("T*"): next_line(0, -gs_.tl); break;

        // Showing text.
        case op_key("Tj"):
            if (first_is(Kind::string)) show(lex.bytes(op.operands[0]));
            break;
        case op_key("'"):
            next_line(0, -gs_.tl);
            if (first_is(Kind::string)) show(lex.bytes(op.operands[0]));
            break;
        case op_key("\""):
            if (count == 2) {
                gs_.tw = n[0];
                gs_.tc = n[1];
            }
            next_line(0, -gs_.tl);
            if (op.operand_count >= 3 && op.operands[2].kind == Kind::string) show(lex.bytes(op.operands[2]));
            break;
        case op_key("TJ"):
            if (first_is(Kind::array)) {
                const Value& array = op.operands[0];
                show_array(lex.elements_begin(array), lex.elements_end(array), lex);
            }
            break;

        // Colour.
        case op_key("g"):
        case op_key("G"): {
            const bool fill = op.key == op_key("g");
            (fill ? gs_.fill_space : gs_.stroke_space) = ColourKind::Gray;
            (fill ? gs_.fill : gs_.stroke) = count == 1 ? Colour::gray(component(n[0])) : Colour::unspecified();
            forget_show_setup();
            break;
        }
        case op_key("rg"):
        case op_key("RG"): {
            const bool fill = op.key == op_key("rg");
            (fill ? gs_.fill_space : gs_.stroke_space) = ColourKind::Rgb;
            (fill ? gs_.fill : gs_.stroke) =
                count == 3 ? Colour::rgb(component(n[0]), component(n[1]), component(n[2])) : Colour::unspecified();
            forget_show_setup();
            break;
        }
        case op_key("k"):
        case op_key("K"): {
            const bool fill = op.key == op_key("k");
            (fill ? gs_.fill_space : gs_.stroke_space) = ColourKind::Cmyk;
            (fill ? gs_.fill : gs_.stroke) =
                count == 4 ? Colour::cmyk(component(n[0]), component(n[1]), component(n[2]), component(n[3]))
                           : Colour::unspecified();
            forget_show_setup();
            break;
        }
        case op_key("cs"):
        case op_key("CS"):
            if (first_is(Kind::name))
                (op.key == op_key("cs") ? gs_.fill_space : gs_.stroke_space) = space_of_name(lex.bytes(op.operands[0]));
            break;
        case op_key("sc"):
        case op_key("scn"):
        case op_key("SC"):
        case op_key("SCN"): {
            const bool fill = op.key == op_key("sc") || op.key == op_key("scn");
            const ColourKind space = fill ? gs_.fill_space : gs_.stroke_space;
            Colour c = Colour::unspecified();
            if (space == ColourKind::Gray && count == 1)
                c = Colour::gray(component(n[0]));
            else if (space == ColourKind::Rgb && count == 3)
                c = Colour::rgb(component(n[0]), component(n[1]), component(n[2]));
            else if (space == ColourKind::Cmyk && count == 4)
                c = Colour::cmyk(component(n[0]), component(n[1]), component(n[2]), component(n[3]));
            (fill ? gs_.fill : gs_.stroke) = c;
            forget_show_setup();
            break;
        }

        // Paths.
        case op_key("m"):
            if (count == 2) {
                current_ = start_ = apply(gs_.ctm, n[0], n[1]);
                has_current_ = has_start_ = true;
            }
            break;
        case op_key("l"):
            if (count == 2) {
                const Point p = apply(gs_.ctm, n[0], n[1]);
                if (has_current_) add_item(false, current_, p);
                current_ = p;
                has_current_ = true;
            }
            break;
        case op_key("c"):
        case op_key("v"):
        case op_key("y"):
            if (count >= 2) {
                current_ = apply(gs_.ctm, op.last_numbers[0], op.last_numbers[1]);
                has_current_ = true;
            }
            break;
        case op_key("re"):
            if (count == 4) {
                const Point p0 = apply(gs_.ctm, n[0], n[1]);
                add_item(true, p0, apply(gs_.ctm, n[0] + n[2], n[1] + n[3]));
                current_ = start_ = p0;
                has_current_ = has_start_ = true;
            }
            break;
        case op_key("h"):
            if (has_current_ && has_start_) add_item(false, current_, start_);
            current_ = start_;
            has_current_ = has_start_;
            break;
        case op_key("n"):
            pending_.clear();
            has_current_ = has_start_ = false;
            break;
        case op_key("S"):
        case op_key("s"):
        case op_key("f"):
        case op_key("F"):
        case op_key("f*"):
        case op_key("B"):
        case op_key("B*"):
        case op_key("b"):
        case op_key("b*"):
            paint();
            break;

        // XObjects and marked content.
        case op_key("Do"):
            if (first_is(Kind::name)) draw(lex.bytes(op.operands[0]), level);
            break;
        case op_key("BMC"): open_span(op, lex, false); break;
        case op_key("BDC"): open_span(op, lex, true); break;
        case op_key("EMC"): close_span(); break;

        default: break;  // every other operator is ignored
    }
}

}  // namespace

PageContent interpret_page(std::string_view content, const std::vector<FontSummary>& fonts,
                           const std::vector<FormXObject>& forms, const FontDecoders& decoders,
                           std::string_view after) {
    PageContent out;
    // Text-heavy content holds a glyph per 4 to 12 bytes; the guess is capped
    // so that content without text does not reserve much.
    out.glyphs.reserve(std::min<std::size_t>(content.size() / 8, 1 << 15));
    // About 30 KB of fixed state: kept off the caller's stack.
    auto interpreter = std::make_unique<Interpreter>(fonts, forms, decoders, out);
    if (!interpreter->run(content, 0)) return PageContent{};
    if (!after.empty()) {
        interpreter->fresh_state();
        interpreter->run(after, 0);
    }
    return out;
}

}  // namespace murvo
