// Placeholder until the form walk lands: no content, no forms.
#include "core/content/forms.hpp"

namespace murvo {

Result<std::string> page_content(const pdf::Document& doc, std::uint32_t page_number) {
    auto page = page_object(doc, page_number);
    if (!page.ok()) return page.error();
    return std::string();
}

Result<std::vector<FormWalkEntry>> walk_forms(const pdf::Document& doc, std::uint32_t page_number) {
    auto page = page_object(doc, page_number);
    if (!page.ok()) return page.error();
    return std::vector<FormWalkEntry>();
}

std::vector<FormXObject> form_table(const std::vector<FormWalkEntry>&) { return {}; }

}  // namespace murvo
