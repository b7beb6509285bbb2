// Sorting a page's pictures into backgrounds, figures and unplaced ones.
#include "core/blocks/blocks.hpp"

namespace murvo {

PictureClass classify_picture(const std::optional<BBox>& box, const BBox& media_box) {
    if (!box) return PictureClass::unplaced;
    return is_background(box, media_box) ? PictureClass::background : PictureClass::figure;
}

}  // namespace murvo
