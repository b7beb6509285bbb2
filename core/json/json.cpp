// Placeholder until JSON rendering lands.
#include "core/json/json.hpp"

namespace murvo {

std::string render_json(const std::vector<Page>&) { return "{}"; }

}  // namespace murvo
