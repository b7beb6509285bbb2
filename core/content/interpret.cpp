// Placeholder until the interpreter lands: a page paints nothing.
#include "core/content/content.hpp"

namespace murvo {

PageContent interpret_page(std::string_view, const std::vector<FontSummary>&,
                           const std::vector<FormXObject>&, const FontDecoders&) {
    return {};
}

}  // namespace murvo
