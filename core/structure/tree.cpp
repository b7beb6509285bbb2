// Flattening the document's structure tree into a pre-order element list.
#include <algorithm>
#include <span>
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

struct Context {
    const RoleMap& roles;
    const PageMap& page_of;
    Visited& visited;
    std::uint64_t budget = max_structure_kids;
};

// Reads one node: its element (when it has a type) and, in `children`, its
// kids that are not marked content. The node's page is its own /Pg, else
// `page`. Without `resolve_kids`, kids held by reference are passed over
// unread (a container's elements, when only some of them matter). True
// when the node is an element.
bool read_node(const pdf::Obj& node, int depth, std::optional<std::uint32_t>& page, Context& ctx,
               StructElement& element, std::vector<pdf::Obj>& children, bool resolve_kids = true) {
    if (auto own = page_of_ref(ctx.page_of, node.get("/Pg"))) page = own;

    const pdf::Obj s = node.get("/S");
    const bool typed = s.is_name();
    if (typed) {
        std::string name = s.name_text();
        auto it = ctx.roles.find(name);
        element.type = it != ctx.roles.end() ? it->second : std::move(name);
        element.page = page;
        element.depth = std::uint32_t(depth);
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
        if (first_meeting(kids, ctx.visited)) {
            items = kids.items();
            if (items.size() > ctx.budget) items.resize(std::size_t(ctx.budget));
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
            if (!resolve_kids) continue;
            if (!first_meeting(item, ctx.visited)) continue;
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
                std::optional<std::uint32_t> on = page_of_ref(ctx.page_of, item.get("/Pg"));
                own_pages = own_pages || (on && on != page);
                mcid_pages.push_back(on ? on : page);
            }
            continue;
        }
        children.push_back(item);
    }
    if (own_pages) element.mcid_pages = std::move(mcid_pages);
    return typed;
}

// The subtree under `start` (itself included when it is an element) in
// pre-order, appended to `out`.
void walk(const pdf::Obj& start, int depth, std::optional<std::uint32_t> page, Context& ctx,
          std::vector<StructElement>& out) {
    // Explicit pre-order stack: children are pushed in reverse so that they
    // come off in /K order, each subtree finished before its next sibling.
    std::vector<Pending> stack;
    stack.push_back({start, depth, page});
    std::vector<pdf::Obj> children;
    while (!stack.empty() && ctx.budget > 0) {
        --ctx.budget;
        Pending cur = std::move(stack.back());
        stack.pop_back();
        if (cur.depth > max_structure_depth) continue;
        StructElement element;
        if (read_node(cur.node, cur.depth, cur.page, ctx, element, children)) out.push_back(std::move(element));
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({*it, cur.depth + 1, cur.page});
    }
}

// The value of `key` in a number tree; null when absent. Kids are searched
// by their /Limits, at most max_structure_depth levels down, each node
// once.
pdf::Obj number_tree_get(const pdf::Obj& tree, long long key) {
    Visited visited;
    pdf::Obj node = tree;
    for (int depth = 0; depth <= max_structure_depth && node.is_dict(); ++depth) {
        if (!first_meeting(node, visited)) break;
        const pdf::Obj nums = node.get("/Nums");
        if (nums.is_array()) {
            for (std::size_t i = 0; i + 1 < nums.size(); i += 2) {
                long long k = 0;
                if (nums.at(i).try_int(k) && k == key) return nums.at(i + 1);
            }
            return {};
        }
        const pdf::Obj kids = node.get("/Kids");
        pdf::Obj next;
        for (std::size_t i = 0; i < kids.size(); ++i) {
            const pdf::Obj kid = kids.at(i);
            const pdf::Obj limits = kid.get("/Limits");
            long long lo = 0, hi = 0;
            if (limits.size() == 2 && limits.at(0).try_int(lo) && limits.at(1).try_int(hi) &&
                lo <= key && key <= hi) {
                next = kid;
                break;
            }
        }
        node = next;
    }
    return {};
}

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
    Context ctx{roles, page_of, visited};
    walk(root, 0, std::nullopt, ctx, elements);
    return elements;
}

std::optional<std::vector<StructElement>> read_structure_for_pages(const pdf::Document& doc,
                                                                   const std::vector<PageEntry>& pages,
                                                                   std::span<const std::uint32_t> wanted) {
    std::vector<StructElement> elements;
    const pdf::Obj root = doc.catalog().get("/StructTreeRoot");
    if (!root.is_dict()) return elements;
    const std::optional<pdf::ObjId> root_id = root.id();
    const pdf::Obj parent_tree = root.get("/ParentTree");
    if (!root_id || !parent_tree.is_dict()) return std::nullopt;

    // The elements the parent tree names for the pages' MCIDs.
    std::vector<pdf::Obj> found;
    Visited seen;
    for (std::uint32_t n : wanted) {
        if (n == 0 || n > pages.size()) continue;
        long long key = 0;
        if (!pages[n - 1].object.get("/StructParents").try_int(key)) return std::nullopt;
        const pdf::Obj value = number_tree_get(parent_tree, key);
        for (std::size_t i = 0; i < value.size(); ++i) {
            const pdf::Obj e = value.at(i);
            if (!e.is_reference() || !e.is_dict()) continue;
            if (seen.insert(*e.id()).second) found.push_back(e);
            if (found.size() > max_structure_kids) return std::nullopt;
        }
    }

    // Each element's place in the tree: the index of every node on its way
    // down from the root in its parent's /K. An element that its /P does not
    // name as a kid, or a way up that does not reach the root, sends the
    // caller to the whole tree.
    struct Placed {
        pdf::Obj node;
        std::vector<std::uint32_t> path;
    };
    std::vector<Placed> placed;
    std::unordered_map<pdf::ObjId, std::size_t, pdf::ObjIdHash> placed_at;  // into `placed`
    std::unordered_map<pdf::ObjId, std::unordered_map<pdf::ObjId, std::uint32_t, pdf::ObjIdHash>, pdf::ObjIdHash>
        kid_index;  // parent -> kid -> index in /K
    auto index_in = [&](const pdf::Obj& parent, pdf::ObjId parent_id, pdf::ObjId kid) -> std::optional<std::uint32_t> {
        auto [it, fresh] = kid_index.try_emplace(parent_id);
        if (fresh) {
            const pdf::Obj kids = parent.get("/K");
            if (kids.is_array()) {
                for (std::size_t i = 0; i < kids.size() && i < max_structure_kids; ++i)
                    if (auto id = kids.at(i).id()) it->second.try_emplace(*id, std::uint32_t(i));
            } else if (auto id = kids.id()) {
                it->second.try_emplace(*id, 0);
            }
        }
        auto k = it->second.find(kid);
        if (k == it->second.end()) return std::nullopt;
        return k->second;
    };
    std::vector<std::pair<pdf::Obj, pdf::ObjId>> chain;  // nodes not yet placed, upwards
    for (const pdf::Obj& e : found) {
        chain.clear();
        pdf::Obj cur = e;
        pdf::ObjId cur_id = *e.id();
        std::vector<std::uint32_t> base;  // the path of the first placed node above
        while (!placed_at.contains(cur_id)) {
            chain.emplace_back(cur, cur_id);
            if (chain.size() > std::size_t(max_structure_depth) + 1) return std::nullopt;
            const pdf::Obj parent = cur.get("/P");
            const std::optional<pdf::ObjId> parent_id = parent.id();
            if (!parent_id || !parent.is_dict()) return std::nullopt;
            const std::optional<std::uint32_t> at = index_in(parent, *parent_id, cur_id);
            if (!at) return std::nullopt;
            if (*parent_id == *root_id) {
                cur_id = *root_id;
                break;
            }
            cur = parent;
            cur_id = *parent_id;
        }
        if (cur_id != *root_id) base = placed[placed_at[cur_id]].path;
        // Place the chain from the top down.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const pdf::Obj parent = it->first.get("/P");
            const std::uint32_t at = *index_in(parent, *parent.id(), it->second);
            base.push_back(at);
            if (placed_at.try_emplace(it->second, placed.size()).second) placed.push_back({it->first, base});
        }
    }

    std::vector<std::size_t> order(placed.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return placed[a].path < placed[b].path; });

    const RoleMap roles = read_role_map(root);
    const PageMap page_of = read_page_map(pages);
    Visited visited;
    Context ctx{roles, page_of, visited};
    // Pages inherited down the tree: the page of each node on the way to the
    // current one, by depth.
    std::vector<std::optional<std::uint32_t>> page_at_depth(std::size_t(max_structure_depth) + 2);
    std::vector<pdf::Obj> children;
    const std::vector<std::uint32_t>* whole = nullptr;  // a table read whole: skip its descendants
    for (std::size_t i : order) {
        const Placed& p = placed[i];
        const std::size_t depth = p.path.size();
        if (depth > std::size_t(max_structure_depth)) continue;
        if (whole && depth > whole->size() && std::equal(whole->begin(), whole->end(), p.path.begin())) continue;
        whole = nullptr;
        // Each placed node is met once here; an ancestor's reading marks
        // its kids as met, which must not hide them.
        std::optional<std::uint32_t> page = page_at_depth[depth - 1];
        // A table is read whole, empty cells too: its shape depends on them.
        const pdf::Obj s = p.node.get("/S");
        std::string type = s.is_name() ? s.name_text() : std::string();
        if (auto it = roles.find(type); it != roles.end()) type = it->second;
        if (type == "Table") {
            walk(p.node, int(depth), page, ctx, elements);
            whole = &p.path;
            continue;
        }
        // An element that holds none of the pages' marked content is read
        // for its type and page only: its kids that matter are placed
        // nodes of their own, and reading all of a long document's kids
        // would read the whole tree.
        StructElement element;
        const bool holds = seen.contains(*p.node.id());
        if (read_node(p.node, int(depth), page, ctx, element, children, holds)) elements.push_back(std::move(element));
        page_at_depth[depth] = page;
    }
    return elements;
}

}  // namespace murvo
