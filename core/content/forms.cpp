// A page's content bytes and the walk over the form XObjects it can draw.
#include "core/content/forms.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/extract/unicode.hpp"

namespace murvo {

namespace {

class FormWalk {
  public:
    explicit FormWalk(std::vector<FormWalkEntry>& out) : out_(out) {}

    void visit(const pdf::Obj& resources, int depth, const std::string& prefix) {
        if (depth >= max_form_depth) return;
        const pdf::Obj xobjects = resources.get("/XObject");
        if (!xobjects.is_dict()) return;
        for (auto& [key, value] : xobjects.entries()) {
            if (auto id = value.id()) {
                if (!visited_.insert(*id).second) continue;
            }
            if (!value.is_stream() || !value.get("/Subtype").is_name("Form")) continue;
            FormWalkEntry entry;
            entry.name = prefix + sanitize_utf8(key);
            entry.stream = value;
            const pdf::Obj own = value.get("/Resources");
            entry.resources = own.is_dict() ? own : resources;
            const std::string nested = entry.name + "/";
            const pdf::Obj inner = entry.resources;
            out_.push_back(std::move(entry));
            visit(inner, depth + 1, nested);
        }
    }

  private:
    std::vector<FormWalkEntry>& out_;
    std::unordered_set<pdf::ObjId, pdf::ObjIdHash> visited_;
};

}  // namespace

Result<std::string> page_content(const pdf::Document& doc, std::uint32_t page_number) {
    auto page = page_object(doc, page_number);
    if (!page.ok()) return page.error();
    const pdf::Obj contents = page.value().get("/Contents");
    std::string out;
    bool first = true;
    auto append = [&](const pdf::Obj& stream) {
        if (!stream.is_stream()) return;
        // The same stream listed many times must not multiply memory without
        // bound: the joined content is held to the reader's stream limit.
        if (out.size() >= pdf::max_stream_bytes) return;
        std::string data = stream.decoded_partial();
        if (!first) out.push_back('\n');
        first = false;
        const std::size_t room = pdf::max_stream_bytes - out.size();
        out.append(data, 0, std::min(room, data.size()));
    };
    if (contents.is_array()) {
        const std::size_t n = contents.size();
        for (std::size_t i = 0; i < n; ++i) append(contents.at(i));
    } else {
        append(contents);
    }
    return out;
}

Result<PageContentParts> read_page_content(const pdf::Document& doc, std::uint32_t page_number) {
    auto page = page_object(doc, page_number);
    if (!page.ok()) return page.error();
    const pdf::Obj contents = page.value().get("/Contents");
    PageContentParts parts;
    std::vector<pdf::Obj> listed;
    if (contents.is_array()) {
        const std::size_t n = contents.size();
        for (std::size_t i = 0; i < n; ++i) listed.push_back(contents.at(i));
    } else {
        listed.push_back(contents);
    }
    std::unordered_map<pdf::ObjId, std::size_t, pdf::ObjIdHash> seen;
    for (const pdf::Obj& stream : listed) {
        if (!stream.is_stream()) continue;
        const auto id = stream.id();
        if (id) {
            auto it = seen.find(*id);
            if (it != seen.end()) {
                parts.order.push_back(it->second);
                continue;
            }
        }
        auto stored = stream.stored_flate();
        if (!stored) {
            // Decoded here and now, the one way.
            parts = {};
            auto whole = page_content(doc, page_number);
            if (!whole.ok()) return whole.error();
            parts.whole = std::move(whole.value());
            return parts;
        }
        if (id) seen.emplace(*id, parts.streams.size());
        parts.order.push_back(parts.streams.size());
        parts.streams.push_back({stream, std::move(*stored)});
    }
    return parts;
}

std::string join_page_content(const PageContentParts& parts,
                              const std::function<std::string(const pdf::Obj&)>& redo) {
    if (parts.whole) return *parts.whole;
    std::string out;
    bool first = true;
    for (std::size_t k : parts.order) {
        if (out.size() >= pdf::max_stream_bytes) break;
        const auto& stream = parts.streams[k];
        std::string data;
        if (auto inflated = pdf::inflate_stored(stream.stored)) data = std::move(*inflated);
        else data = redo(stream.object);
        if (!first) out.push_back('\n');
        first = false;
        const std::size_t room = pdf::max_stream_bytes - out.size();
        out.append(data, 0, std::min(room, data.size()));
    }
    return out;
}

Result<std::vector<FormWalkEntry>> walk_forms(const pdf::Document& doc, std::uint32_t page_number) {
    auto page = page_object(doc, page_number);
    if (!page.ok()) return page.error();
    std::vector<FormWalkEntry> out;
    const pdf::Obj resources = inherited(page.value(), "/Resources");
    if (!resources.is_dict()) return out;
    FormWalk(out).visit(resources, 0, "");
    return out;
}

std::vector<FormXObject> form_table(const std::vector<FormWalkEntry>& walk) {
    std::vector<FormXObject> table;
    table.reserve(walk.size());
    for (const FormWalkEntry& entry : walk) {
        FormXObject form;
        form.name = entry.name;
        if (auto decoded = entry.stream.decoded()) form.content = std::move(*decoded);
        else if (auto raw = entry.stream.raw()) form.content = std::move(*raw);
        const pdf::Obj m = entry.stream.get("/Matrix");
        if (!m.is_reference() && m.is_array()) {
            std::array<double, 6> v{};
            std::size_t count = 0;
            const std::size_t n = m.size();
            for (std::size_t i = 0; i < n && count <= 6; ++i) {
                double d;
                if (m.at(i).try_number(d)) {
                    if (count < 6) v[count] = d;
                    ++count;
                }
            }
            if (count == 6) form.matrix = v;
        }
        table.push_back(std::move(form));
    }
    return table;
}

}  // namespace murvo
