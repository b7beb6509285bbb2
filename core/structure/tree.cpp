// Flattening the document's structure tree into a pre-order element list.
#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/extract/unicode.hpp"
#include "core/structure/structure.hpp"

namespace murvo {

namespace {

using RoleMap = std::unordered_map<std::string, std::string>;
using PageMap = std::unordered_map<pdf::ObjId, std::uint32_t, pdf::ObjIdHash>;
using Visited = std::unordered_set<pdf::ObjId, pdf::ObjIdHash>;

RoleMap read_role_map(const pdf::Obj& root) {
    RoleMap roles;
    const pdf::Obj map = root.get("/RoleMap");
    if (!map.is_dict()) return roles;
    for (const auto& [key, value] : map.entries()) {
        if (!value.is_name()) continue;
        roles.emplace(sanitize_utf8(key), value.name_text());
    }
    return roles;
}

PageMap read_page_map(const std::vector<PageEntry>& pages) {
    PageMap map;
    map.reserve(pages.size());
    for (const PageEntry& p : pages)
        if (auto id = p.object.id()) map.emplace(*id, p.number);
    return map;
}

// An MCID is an integer that fits in 32 bits unsigned.
bool read_mcid(const pdf::Obj& obj, std::uint32_t& out) {
    long long v = 0;
    if (!obj.try_int(v) || v < 0 || v > 0xFFFFFFFFLL) return false;
    out = std::uint32_t(v);
    return true;
}

// True the first time an indirect object is met; a direct object is always new.
bool first_meeting(const pdf::Obj& obj, Visited& visited) {
    if (!obj.is_reference()) return true;
    auto id = obj.id();
    if (!id) return true;
    return visited.insert(*id).second;
}

// The page number a /Pg entry names: a reference to a page of the list.
std::optional<std::uint32_t> page_of_ref(const PageMap& page_of, const pdf::Obj& pg) {
    if (!pg.is_reference()) return std::nullopt;
    auto id = pg.id();
    if (!id) return std::nullopt;
    auto it = page_of.find(*id);
    if (it == page_of.end()) return std::nullopt;
    return it->second;
}

struct Pending {
    pdf::Obj node;
    int depth = 0;
    std::optional<std::uint32_t> page;
};

}  // namespace

std::vector<StructElement> read_structure_tree(const pdf::Document& doc,
                                               const std::vector<PageEntry>& pages) {
    std::vector<StructElement> elements;
    const pdf::Obj root = doc.catalog().get("/StructTreeRoot");
    if (!root.is_dict()) return elements;

    const RoleMap roles = read_role_map(root);
    const PageMap page_of = read_page_map(pages);
    Visited visited;
    first_meeting(root, visited);

    // Explicit pre-order stack: children are pushed in reverse so that they
    // come off in /K order, each subtree finished before its next sibling.
    std::vector<Pending> stack;
    stack.push_back({root, 0, std::nullopt});
    std::vector<pdf::Obj> children;
    std::uint64_t budget = max_structure_kids;
    while (!stack.empty() && budget > 0) {
        --budget;
        Pending cur = std::move(stack.back());
        stack.pop_back();
        if (cur.depth > max_structure_depth) continue;
        const pdf::Obj& node = cur.node;

        std::optional<std::uint32_t> page = cur.page;
        if (auto own = page_of_ref(page_of, node.get("/Pg"))) page = own;

        StructElement element;
        const pdf::Obj s = node.get("/S");
        const bool typed = s.is_name();
        if (typed) {
            std::string name = s.name_text();
            auto it = roles.find(name);
            element.type = it != roles.end() ? it->second : std::move(name);
            element.page = page;
            element.depth = std::uint32_t(cur.depth);
        }

        // /K is read as a list. An array reached through a reference counts
        // as a meeting with that object, so a shared or self-referring kids
        // array cannot make the walk revisit (or multiply) a subtree; a
        // single referenced kid goes through the same check below.
        children.clear();
        const pdf::Obj kids = node.get("/K");
        std::vector<pdf::Obj> items;
        std::uint32_t mcid = 0;
        if (kids.is_array()) {
            if (first_meeting(kids, visited)) {
                items = kids.items();
                if (items.size() > budget) items.resize(std::size_t(budget));
            }
        } else if (kids.is_reference() && !kids.is_dict()) {
            // /K itself is resolved first: a referenced integer is an MCID.
            if (typed && read_mcid(kids, mcid)) element.mcids.push_back(mcid);
        } else if (!kids.is_null()) {
            items.push_back(kids);
        }
        // MCIDs named by a marked-content reference with a /Pg of its own
        // (a paragraph continued on the next page) get that page; the rest
        // stay on the element's page.
        bool own_pages = false;
        std::vector<std::optional<std::uint32_t>> mcid_pages;
        for (const pdf::Obj& item : items) {
            if (item.is_reference()) {
                if (!first_meeting(item, visited)) continue;
                if (!item.is_dict()) continue;  // a reference to a bare integer is no MCID
            }
            if (!item.is_reference() && read_mcid(item, mcid)) {
                if (typed) {
                    element.mcids.push_back(mcid);
                    mcid_pages.push_back(page);
                }
                continue;
            }
            if (!item.is_dict()) continue;
            if (read_mcid(item.get("/MCID"), mcid)) {
                if (typed) {
                    element.mcids.push_back(mcid);
                    std::optional<std::uint32_t> on = page_of_ref(page_of, item.get("/Pg"));
                    own_pages = own_pages || (on && on != page);
                    mcid_pages.push_back(on ? on : page);
                }
                continue;
            }
            children.push_back(item);
        }
        if (own_pages) element.mcid_pages = std::move(mcid_pages);

        if (typed) elements.push_back(std::move(element));
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({*it, cur.depth + 1, page});
    }
    return elements;
}

}  // namespace murvo
