// The whole pipeline on a PDF given as bytes, and both renderings of what
// it returns.
#include <string>

#include "core/driver/driver.hpp"
#include "core/html/html.hpp"
#include "core/json/json.hpp"
#include "fuzz/fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace murvo;
    auto pages = extract_document_bytes(std::string(fuzz::as_view(data, size)));
    if (!pages.ok()) {
        fuzz::check(!pages.error().message().empty());
        return 0;
    }
    const std::string json = render_json(pages.value());
    fuzz::check(!json.empty());
    const std::string html = render_html(pages.value(), HtmlOptions{});
    fuzz::check(!html.empty());
    (void)document_text(pages.value());
    return 0;
}
