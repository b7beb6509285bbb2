// A PDF given as bytes, opened with a password: the reader's load from
// memory (decryption included), the page list, and what the document says
// about itself (its /Info strings and outline).
//
// Input: the password, a line feed, then the file. An input without a line
// feed is a file opened without a password.
#include <optional>
#include <string>
#include <vector>

#include "core/extract/document.hpp"
#include "fuzz/fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace murvo;
    std::string_view in = fuzz::as_view(data, size);
    std::optional<std::string> password;
    if (const std::size_t nl = in.find('\n'); nl != std::string_view::npos && nl < 128) {
        password = std::string(in.substr(0, nl));
        in.remove_prefix(nl + 1);
    }
    auto doc = pdf::Document::load_bytes(std::string(in), password);
    if (!doc.ok()) {
        fuzz::check(!doc.error().message().empty());
        return 0;
    }
    const std::vector<PageEntry> pages = page_list(doc.value());
    const DocumentInfo info = read_document_info(doc.value());
    for (const auto* s : {&info.title, &info.author, &info.subject, &info.keywords, &info.creator, &info.producer,
                          &info.creation_date, &info.modification_date})
        if (*s) fuzz::check(fuzz::valid_utf8(**s));
    fuzz::check(info.outline.size() <= max_outline_items);
    std::uint32_t level = 0;
    for (const OutlineItem& item : info.outline) {
        // Depth first: an entry is at most one level below the one before.
        fuzz::check(item.level >= 1 && item.level <= max_outline_depth && item.level <= level + 1);
        level = item.level;
        fuzz::check(fuzz::valid_utf8(item.title));
        if (item.page) fuzz::check(*item.page >= 1 && *item.page <= doc.value().pages().size());
    }
    (void)pages;
    return 0;
}
