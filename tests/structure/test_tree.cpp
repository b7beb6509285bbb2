// Reading the structure tree: pre-order, role map, pages, kids, limits.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/extract/document.hpp"
#include "core/structure/structure.hpp"
#include "tests/support/pdf_writer.hpp"

using namespace murvo;
using murvo::test::PdfWriter;

namespace {

std::string ref(int n) { return std::to_string(n) + " 0 R"; }

struct Loaded {
    pdf::Document doc;
    std::vector<PageEntry> pages;
};

Loaded load(PdfWriter& w) {
    auto doc = pdf::Document::load_bytes(w.finish());
    EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error().message());
    Loaded l{std::move(doc.value()), {}};
    l.pages = page_list(l.doc);
    return l;
}

std::vector<StructElement> read(PdfWriter& w) {
    Loaded l = load(w);
    return read_structure_tree(l.doc, l.pages);
}

// A document with two pages and a tree whose root /K is `root_kids`.
// Objects 3 and 4 are the pages; `body` adds further objects.
struct Tree {
    PdfWriter w;
    int page1 = 0, page2 = 0, root = 0;
    Tree() {
        page1 = w.add_page("");
        page2 = w.add_page("");
        root = w.reserve();
        w.catalog_entries("/StructTreeRoot " + ref(root));
    }
    void set_root(const std::string& entries) {
        w.set(root, "<< /Type /StructTreeRoot " + entries + " >>");
    }
};

std::vector<std::string> types(const std::vector<StructElement>& els) {
    std::vector<std::string> out;
    for (const auto& e : els) out.push_back(e.type);
    return out;
}

}  // namespace

TEST(StructureTree, AbsentOrBrokenRootGivesNothing) {
    const char* catalog_entries[] = {
        "",                             // untagged
        "/StructTreeRoot [1 2 3]",      // not a dictionary
        "/StructTreeRoot 99 0 R",       // dangling reference
        "/StructTreeRoot (root)",
    };
    for (const char* entries : catalog_entries) {
        PdfWriter w;
        w.add_page("");
        w.catalog_entries(entries);
        EXPECT_TRUE(read(w).empty()) << entries;
    }
}

TEST(StructureTree, PreOrderWithInheritedPages) {
    Tree t;
    // Document (no /Pg) > [P on page 2 > [Span 3, Span 4], H1 > [Span 7]], Figure
    int span3 = t.w.add("<< /S /Span /K 3 >>");
    int span4 = t.w.add("<< /S /Span /K [4] >>");
    int p = t.w.add("<< /S /P /Pg " + ref(t.page2) + " /K [" + ref(span3) + " " + ref(span4) + "] >>");
    int span7 = t.w.add("<< /S /Span /K 7 >>");
    int h1 = t.w.add("<< /S /H1 /K [" + ref(span7) + "] >>");
    int doc = t.w.add("<< /S /Document /K [" + ref(p) + " " + ref(h1) + "] >>");
    int fig = t.w.add("<< /S /Figure /Pg " + ref(t.page1) + " /K 9 >>");
    t.set_root("/K [" + ref(doc) + " " + ref(fig) + "]");

    auto els = read(t.w);
    ASSERT_EQ(types(els), (std::vector<std::string>{"Document", "P", "Span", "Span", "H1", "Span",
                                                     "Figure"}));
    EXPECT_EQ(els[0].page, std::nullopt);
    EXPECT_EQ(els[1].page, 2u);
    EXPECT_EQ(els[2].page, 2u);  // inherited from P
    EXPECT_EQ(els[2].mcids, std::vector<std::uint32_t>{3});
    EXPECT_EQ(els[3].mcids, std::vector<std::uint32_t>{4});
    EXPECT_EQ(els[4].page, std::nullopt);  // H1 has no /Pg on its chain
    EXPECT_EQ(els[5].page, std::nullopt);
    EXPECT_EQ(els[6].page, 1u);
    EXPECT_EQ(els[6].mcids, std::vector<std::uint32_t>{9});
}

TEST(StructureTree, PgThatIsNotAPageIsIgnored) {
    Tree t;
    int other = t.w.add("<< /Type /Annot >>");
    int inner = t.w.add("<< /S /P /Pg " + ref(other) + " /K 1 >>");
    int direct_pg = t.w.add("<< /S /P /Pg << /Type /Page >> /K 2 >>");
    int sect = t.w.add("<< /S /Sect /Pg " + ref(t.page2) + " /K [" + ref(inner) + " " +
                       ref(direct_pg) + "] >>");
    t.set_root("/K " + ref(sect));
    auto els = read(t.w);
    ASSERT_EQ(els.size(), 3u);
    EXPECT_EQ(els[1].page, 2u);
    EXPECT_EQ(els[2].page, 2u);
}

TEST(StructureTree, RoleMapAppliesOneLevel) {
    Tree t;
    int a = t.w.add("<< /S /Para /K 0 >>");
    int b = t.w.add("<< /S /Chain /K 1 >>");
    int c = t.w.add("<< /S /Odd /K 2 >>");
    int d = t.w.add("<< /S /P /K 3 >>");
    int target = t.w.add("/H2");
    t.set_root("/RoleMap << /Para /P /Chain /Para /Odd [/P] /Ref " + ref(target) + " >> /K [" +
               ref(a) + " " + ref(b) + " " + ref(c) + " " + ref(d) + " << /S /Ref >> ]");
    EXPECT_EQ(types(read(t.w)), (std::vector<std::string>{"P", "Para", "Odd", "P", "H2"}));
}

TEST(StructureTree, KidsOfEveryKind) {
    Tree t;
    int mcr = t.w.add("<< /Type /MCR /Pg " + ref(t.page1) + " /MCID 11 >>");
    int bare_int = t.w.add("12");
    int child = t.w.add("<< /S /Span /K 13 >>");
    int kids_array = t.w.add("[14 15]");
    int via_array = t.w.add("<< /S /Div /K " + ref(kids_array) + " >>");
    int single_ref_kid = t.w.add("<< /S /Span /K 16 >>");
    int single_parent = t.w.add("<< /S /Sect /K " + ref(single_ref_kid) + " >>");
    int bare_int17 = t.w.add("17");
    int referenced_mcid = t.w.add("<< /S /Note /K " + ref(bare_int17) + " >>");
    // In /K order: int, MCR dict, MCR by reference, reference to an integer
    // (ignored), negative and too-large integers, a real, a string, a name, a
    // nested array, an MCR with a non-integer /MCID (a child without /S),
    // an OBJR, a child element.
    t.set_root("/K [ << /S /P /Pg " + ref(t.page2) +
               " /K [ 1 << /Type /MCR /MCID 2 /Pg " + ref(t.page1) + " >> " + ref(mcr) + " " +
               ref(bare_int) +
               " -1 4294967296 4294967295 3.0 (str) /Name [5 6] << /MCID (7) /K 8 >> "
               "<< /Type /OBJR /Obj 3 0 R >> " +
               ref(child) + " ] >> " + ref(via_array) + " " + ref(single_parent) + " " + ref(referenced_mcid) + " ]");
    auto els = read(t.w);
    ASSERT_EQ(types(els), (std::vector<std::string>{"P", "Span", "Div", "Sect", "Span", "Note"}));
    EXPECT_EQ(els[0].mcids, (std::vector<std::uint32_t>{1, 2, 11, 4294967295u}));
    EXPECT_EQ(els[0].page, 2u);
    // The marked-content references name page 1 for their MCIDs.
    using Pages = std::vector<std::optional<std::uint32_t>>;
    EXPECT_EQ(els[0].mcid_pages, (Pages{2u, 1u, 1u, 2u}));
    EXPECT_TRUE(els[1].mcid_pages.empty());
    EXPECT_EQ(els[1].mcids, std::vector<std::uint32_t>{13});
    EXPECT_EQ(els[2].mcids, (std::vector<std::uint32_t>{14, 15}));
    EXPECT_EQ(els[4].mcids, std::vector<std::uint32_t>{16});
    // A /K that is itself a reference to an integer is resolved first.
    EXPECT_EQ(els[5].mcids, std::vector<std::uint32_t>{17});
}

TEST(StructureTree, MarkedContentReferencesNameTheirOwnPage) {
    // A paragraph on page 1 that runs on to page 2; an element without a
    // page of its own whose reference names page 2; references whose /Pg is
    // missing or no page of the document keep the element's page.
    Tree t;
    int annot = t.w.add("<< /Type /Annot >>");
    int p = t.w.add("<< /S /P /Pg " + ref(t.page1) + " /K [0 << /Type /MCR /Pg " + ref(t.page2) +
                    " /MCID 0 >> << /Type /MCR /MCID 5 >> << /Type /MCR /Pg " + ref(annot) +
                    " /MCID 6 >>] >>");
    int q = t.w.add("<< /S /P /K [<< /Type /MCR /Pg " + ref(t.page2) + " /MCID 3 >> 4] >>");
    int same = t.w.add("<< /S /P /Pg " + ref(t.page2) + " /K [<< /Type /MCR /Pg " + ref(t.page2) +
                       " /MCID 1 >>] >>");
    t.set_root("/K [" + ref(p) + " " + ref(q) + " " + ref(same) + "]");
    auto els = read(t.w);
    ASSERT_EQ(els.size(), 3u);
    using Pages = std::vector<std::optional<std::uint32_t>>;
    EXPECT_EQ(els[0].mcids, (std::vector<std::uint32_t>{0, 0, 5, 6}));
    EXPECT_EQ(els[0].mcid_pages, (Pages{1u, 2u, 1u, 1u}));
    EXPECT_EQ(els[1].page, std::nullopt);
    EXPECT_EQ(els[1].mcid_pages, (Pages{2u, std::nullopt}));
    // Every MCID on the element's own page: nothing to record.
    EXPECT_TRUE(els[2].mcid_pages.empty());
}

TEST(StructureTree, ElementsWithoutTypeGiveNoRecordButTheirChildrenDo) {
    Tree t;
    int leaf = t.w.add("<< /S /P /K 5 >>");
    int untyped = t.w.add("<< /S (NotAName) /K [4 " + ref(leaf) + "] >>");
    int nameless = t.w.add("<< /K [" + ref(untyped) + "] >>");
    t.set_root("/K [" + ref(nameless) + " (junk)] /RoleMap (junk)");
    auto els = read(t.w);
    ASSERT_EQ(types(els), std::vector<std::string>{"P"});
    EXPECT_EQ(els[0].mcids, std::vector<std::uint32_t>{5});
}

TEST(StructureTree, DepthLimitDropsTheDeepestElements) {
    // A chain of 70 elements below the root: depths 1..70, each naming its
    // depth as MCID. Depth 64 is the last one kept.
    Tree t;
    const int chain = 70;
    std::vector<int> ids(chain + 1);
    for (int d = 1; d <= chain; ++d) ids[d] = t.w.reserve();
    for (int d = 1; d <= chain; ++d) {
        std::string kids = std::to_string(d);
        if (d < chain) kids += " " + ref(ids[d + 1]);
        t.w.set(ids[d], "<< /S /Div /K [" + kids + "] >>");
    }
    t.set_root("/K " + ref(ids[1]));
    auto els = read(t.w);
    ASSERT_EQ(els.size(), std::size_t(max_structure_depth));
    EXPECT_EQ(els.back().mcids, std::vector<std::uint32_t>{std::uint32_t(max_structure_depth)});
}

TEST(StructureTree, SharedAndCyclicElementsAreVisitedOnce) {
    Tree t;
    int a = t.w.reserve();
    int b = t.w.reserve();
    t.w.set(a, "<< /S /A /K [1 " + ref(b) + "] >>");
    t.w.set(b, "<< /S /B /K [2 " + ref(a) + " " + ref(t.root) + "] >>");
    int shared = t.w.add("<< /S /Shared /K 3 >>");
    // The root's kids are met first: B is visited as the root's fourth kid,
    // not below A, and the second mention of Shared is passed over.
    t.set_root("/K [" + ref(a) + " " + ref(shared) + " " + ref(shared) + " " + ref(b) + "]");
    EXPECT_EQ(types(read(t.w)), (std::vector<std::string>{"A", "Shared", "B"}));
    // Met only below A, B comes right after it; B's links back to A and to
    // the root are not followed.
    Tree u;
    int a2 = u.w.reserve();
    int b2 = u.w.reserve();
    u.w.set(a2, "<< /S /A /K [1 " + ref(b2) + "] >>");
    u.w.set(b2, "<< /S /B /K [2 " + ref(a2) + " " + ref(u.root) + "] >>");
    int after = u.w.add("<< /S /After /K 3 >>");
    u.set_root("/K [" + ref(a2) + " " + ref(after) + "]");
    EXPECT_EQ(types(read(u.w)), (std::vector<std::string>{"A", "B", "After"}));
}

TEST(StructureTree, SelfReferringKidsArrayStaysBounded) {
    // Array object k holds two direct elements whose /K is k itself: followed
    // naively, the walk would double at every level down to the depth limit.
    Tree t;
    int k = t.w.reserve();
    t.w.set(k, "[ << /S /P /K " + ref(k) + " >> << /S /P /K " + ref(k) + " >> ]");
    int self = t.w.reserve();
    t.w.set(self, "<< /S /Self /K " + ref(self) + " >>");
    t.set_root("/K [ << /S /Top /K " + ref(k) + " >> " + ref(self) + " ]");
    auto start = std::chrono::steady_clock::now();
    auto els = read(t.w);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(types(els), (std::vector<std::string>{"Top", "P", "P", "Self"}));
    EXPECT_LT(took, std::chrono::seconds(2));
}

namespace {

struct Shape {
    std::string type;
    std::uint32_t depth;
    std::vector<std::uint32_t> mcids;
    std::optional<std::uint32_t> page;
    std::vector<std::optional<std::uint32_t>> mcid_pages;
    bool operator==(const Shape&) const = default;
};

std::vector<Shape> shapes(const std::vector<StructElement>& els) {
    std::vector<Shape> out;
    for (const auto& e : els) out.push_back({e.type, e.depth, e.mcids, e.page, e.mcid_pages});
    return out;
}

// Two pages: Document > [Sect (page 1) > [P (page 1, running on to page 2),
// Table > [TR > [TD 1, TD (empty)], TR > [TD 2, TD 3]]], P (page 2)], with a
// parent tree naming the elements of each page's MCIDs. `tweak` may change
// the catalog's view of things before the file is finished.
struct PagedTree {
    PdfWriter w;
    int page1, page2, root, doc, sect, p1, table, p2, empty_td;
    std::string parent_tree;
    PagedTree(const std::string& page1_entries = "/StructParents 0",
              const std::string& page2_entries = "/StructParents 1") {
        page1 = w.add_page(page1_entries);
        page2 = w.add_page(page2_entries);
        root = w.reserve(), doc = w.reserve(), sect = w.reserve(), p1 = w.reserve(), table = w.reserve();
        p2 = w.reserve();
        const int tr1 = w.reserve(), tr2 = w.reserve();
        const int td1 = w.reserve(), td2 = w.reserve(), td3 = w.reserve();
        empty_td = w.reserve();
        auto el = [&](int n, const std::string& s, int parent, const std::string& rest) {
            w.set(n, "<< /Type /StructElem /S /" + s + " /P " + ref(parent) + " " + rest + " >>");
        };
        el(doc, "Document", root, "/K [" + ref(sect) + " " + ref(p2) + "]");
        el(sect, "Sect", doc, "/Pg " + ref(page1) + " /K [" + ref(p1) + " " + ref(table) + "]");
        el(p1, "P", sect, "/K [0 << /Type /MCR /Pg " + ref(page2) + " /MCID 0 >>]");
        el(table, "Table", sect, "/K [" + ref(tr1) + " " + ref(tr2) + "]");
        el(tr1, "TR", table, "/K [" + ref(td1) + " " + ref(empty_td) + "]");
        el(tr2, "TR", table, "/K [" + ref(td2) + " " + ref(td3) + "]");
        el(td1, "TD", tr1, "/K 1");
        el(empty_td, "TD", tr1, "");
        el(td2, "TD", tr2, "/K 2");
        el(td3, "TD", tr2, "/K 3");
        el(p2, "P", doc, "/Pg " + ref(page2) + " /K 1");
        parent_tree = "<< /Nums [0 [" + ref(p1) + " " + ref(td1) + " " + ref(td2) + " " + ref(td3) + "] 1 [" +
                      ref(p1) + " " + ref(p2) + "]] >>";
        w.catalog_entries("/StructTreeRoot " + ref(root));
    }
    Loaded finish(const std::string& root_extra = "") {
        w.set(root, "<< /Type /StructTreeRoot /K " + ref(doc) + " " + root_extra + " >>");
        return load(w);
    }
};

}  // namespace

TEST(StructureTree, PagesReadThroughTheParentTreeAsInTheWholeTree) {
    PagedTree t;
    Loaded l = t.finish("/ParentTree " + t.parent_tree);
    const std::vector<Shape> whole = shapes(read_structure_tree(l.doc, l.pages));
    ASSERT_EQ(whole.size(), 11u);
    // Page 1: everything but the second page's paragraph (the table whole,
    // its empty cell too). Page 2: the first page's running paragraph and
    // its own, with their ancestors.
    std::vector<Shape> page1(whole.begin(), whole.end() - 1);
    std::vector<Shape> page2 = {whole[0], whole[1], whole[2], whole[10]};
    const std::uint32_t one[] = {1}, two[] = {2}, both[] = {2, 1};
    auto part = read_structure_for_pages(l.doc, l.pages, one);
    ASSERT_TRUE(part);
    EXPECT_EQ(shapes(*part), page1);
    part = read_structure_for_pages(l.doc, l.pages, two);
    ASSERT_TRUE(part);
    EXPECT_EQ(shapes(*part), page2);
    part = read_structure_for_pages(l.doc, l.pages, both);
    ASSERT_TRUE(part);
    EXPECT_EQ(shapes(*part), whole);
}

TEST(StructureTree, PagesWithoutWhatTheParentTreeNeedsAskForTheWholeTree) {
    const std::uint32_t one[] = {1};
    {
        PagedTree t;  // no parent tree
        Loaded l = t.finish();
        EXPECT_FALSE(read_structure_for_pages(l.doc, l.pages, one));
    }
    {
        PagedTree t("", "/StructParents 1");  // page 1 names no parent tree entry
        Loaded l = t.finish("/ParentTree " + t.parent_tree);
        EXPECT_FALSE(read_structure_for_pages(l.doc, l.pages, one));
    }
    {
        // The parent tree names an element that its parent does not hold.
        PagedTree t;
        const int stray = t.w.add("<< /S /P /P " + ref(t.sect) + " /K 9 >>");
        Loaded l = t.finish("/ParentTree << /Nums [0 [" + ref(stray) + "]] >>");
        EXPECT_FALSE(read_structure_for_pages(l.doc, l.pages, one));
    }
    {
        // Kids found through a number tree with /Kids and /Limits.
        PagedTree t;
        const int leaf = t.w.add("<< /Limits [0 1] /Nums [0 [" + ref(t.p1) + "] 1 [" + ref(t.p2) + "]] >>");
        Loaded l = t.finish("/ParentTree << /Kids [<< /Limits [5 9] /Nums [] >> " + ref(leaf) + "] >>");
        auto part = read_structure_for_pages(l.doc, l.pages, one);
        ASSERT_TRUE(part);
        EXPECT_EQ(types(*part), (std::vector<std::string>{"Document", "Sect", "P"}));
    }
}
