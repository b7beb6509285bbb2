// Turning each image into one record per time the page drew it, and the
// page-background test.
#include <algorithm>

#include "core/images/images.hpp"

namespace murvo {

namespace {

// A picture covering at least this share of the media box is a background.
constexpr double background_share = 0.7;

}  // namespace

BBox placement_box(const std::array<double, 6>& m) {
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5];
    const double xs[4] = {e, a + e, c + e, a + c + e};
    const double ys[4] = {f, b + f, d + f, b + d + f};
    return {*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
            *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4)};
}

std::vector<PlacedImage> place_images(const std::vector<ImageSource>& sources,
                                      const std::vector<ImagePlacement>& placements) {
    // Placements by name, drawing order kept among equal names, so each
    // source finds its placements by binary search.
    std::vector<std::size_t> by_name(placements.size());
    for (std::size_t i = 0; i < by_name.size(); ++i) by_name[i] = i;
    std::stable_sort(by_name.begin(), by_name.end(), [&](std::size_t x, std::size_t y) {
        return placements[x].name < placements[y].name;
    });

    auto placements_of = [&](const ImageSource& source) {
        auto first = std::lower_bound(
            by_name.begin(), by_name.end(), source.name,
            [&](std::size_t i, const std::string& name) { return placements[i].name < name; });
        auto last = std::upper_bound(
            first, by_name.end(), source.name,
            [&](const std::string& name, std::size_t i) { return name < placements[i].name; });
        return std::pair(first, last);
    };
    // Objects drawn under some name: under another name they are not "never drawn".
    std::vector<pdf::ObjId> drawn;
    for (const ImageSource& source : sources) {
        auto [first, last] = placements_of(source);
        if (first != last && source.id) drawn.push_back(*source.id);
    }
    std::sort(drawn.begin(), drawn.end());

    std::vector<PlacedImage> out;
    out.reserve(std::max(sources.size(), placements.size()));
    std::size_t copy_bytes_left = max_page_image_copy_bytes;
    for (const ImageSource& source : sources) {
        auto [first, last] = placements_of(source);
        if (first == last &&
            (source.in_form ||
             (source.id && std::binary_search(drawn.begin(), drawn.end(), *source.id))))
            continue;
        ImageOutcome outcome = decode_image(source);
        if (first == last) {
            out.push_back({std::nullopt, std::move(outcome)});
            continue;
        }
        // Every record owns its copy of the outcome; the last one takes it.
        // Copies after the first are charged to the page's copy budget.
        const std::size_t bytes = outcome.data.size() + outcome.reason.size();
        auto end = first + 1;
        for (; end != last && bytes <= copy_bytes_left; ++end) copy_bytes_left -= bytes;
        for (auto it = first; it + 1 != end; ++it)
            out.push_back({placement_box(placements[*it].ctm), outcome});
        out.push_back({placement_box(placements[*(end - 1)].ctm), std::move(outcome)});
    }
    return out;
}

bool is_background(const std::optional<BBox>& image_box, const BBox& media_box) {
    if (!image_box) return false;
    const double page_area = (media_box.x1 - media_box.x0) * (media_box.y1 - media_box.y0);
    if (!(page_area > 0)) return false;
    const BBox& b = *image_box;
    const double w = std::max(0.0, std::min(b.x1, media_box.x1) - std::max(b.x0, media_box.x0));
    const double h = std::max(0.0, std::min(b.y1, media_box.y1) - std::max(b.y0, media_box.y0));
    return w * h / page_area >= background_share;
}

}  // namespace murvo
