// core/json/json.hpp: the extraction as pretty-printed JSON.
//
// A presentation layer over finished page records: reads them, changes
// nothing, cannot fail. The layout (two-space indents, key orders, optional
// keys left out, shortest round-trip numbers) is fixed; image bytes are
// never written.
#pragma once

#include <string>
#include <vector>

#include "core/extract/records.hpp"

namespace murvo {

std::string render_json(const std::vector<Page>& pages);

}  // namespace murvo
