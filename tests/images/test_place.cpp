// Placing decoded images where the page drew them, and the background test.
#include <gtest/gtest.h>

#include "core/images/images.hpp"
#include "tests/images/png_reader.hpp"

using namespace murvo;

namespace {

// The last field is 0 throughout; these tests vary only the name and the matrix.
ImagePlacement drawn(std::string name, std::array<double, 6> ctm) {
    return {std::move(name), ctm, 0};
}

// Width and height stay at their defaults, which come to 1x1 because the single byte decodes to a
// single pixel. The gray value then shows which source a record was made from.
ImageSource gray_pixel(std::string name, char value) {
    ImageSource s;
    s.name = std::move(name);
    s.colour = ImageColour::Gray;
    s.data = std::string(1, value);
    return s;
}

}  // namespace

TEST(PlacementBox, AxisAlignedBoxAroundTheTransformedUnitSquare) {
    struct Case {
        const char* what;
        std::array<double, 6> ctm;
        BBox box;
    };
    // A corner (x, y) lands at (a*x + c*y + e, b*x + d*y + f), and the box runs from the lowest to
    // the highest of the four. The shear case gives (1, 2), (11, 7), (4, 22) and (14, 27), hence
    // 1, 2, 14, 27. Mirrored matrices still give low before high, and an all-zero one keeps an
    // empty box.
    const Case cases[] = {
        {"scale and move", {200, 0, 0, 100, 50, 700}, {50, 700, 250, 800}},
        {"rotate 90", {0, 100, -200, 0, 300, 400}, {100, 400, 300, 500}},
        {"mirror x", {-200, 0, 0, 100, 300, 0}, {100, 0, 300, 100}},
        {"flip y", {10, 0, 0, -20, 0, 50}, {0, 30, 10, 50}},
        {"shear", {10, 5, 3, 20, 1, 2}, {1, 2, 14, 27}},
        {"degenerate", {0, 0, 0, 0, 7, 8}, {7, 8, 7, 8}},
    };
    for (const Case& c : cases) EXPECT_EQ(placement_box(c.ctm), c.box) << c.what;
}

TEST(PlaceImages, OneRecordPerDrawingInSourceOrder) {
    const std::vector<ImageSource> sources = {gray_pixel("Im1", 10), gray_pixel("Im0", 20),
                                              gray_pixel("Never", 30), gray_pixel("Fm0", 40)};
    const std::vector<ImagePlacement> placements = {
        drawn("Im0", {1, 0, 0, 1, 0, 0}),
        drawn("Im1", {2, 0, 0, 2, 5, 5}),
        drawn("Fm0/Im1", {9, 0, 0, 9, 0, 0}),  // inside a form: never a page-level name
        drawn("Im0", {3, 0, 0, 3, 10, 10}),
        drawn("im0", {4, 0, 0, 4, 0, 0}),      // names match exactly
        drawn("Im0", {0, 1, -1, 0, 1, 0}),
    };
    auto records = place_images(sources, placements);
    // Also keeps the loop below inside the six expected entries.
    ASSERT_EQ(records.size(), 6u);

    struct Expect {
        std::optional<BBox> bbox;
        const char* name;
        char pixel;
    };
    // Sources set the outer order and drawings the inner one, so Im1 comes first although Im0 is
    // drawn before it. A source that is never drawn gets one record without a box. The rotated Im0
    // covers the same box as the first and is still not merged with it.
    const Expect expect[] = {
        {BBox{5, 5, 7, 7}, "Im1", 10},
        {BBox{0, 0, 1, 1}, "Im0", 20},
        {BBox{10, 10, 13, 13}, "Im0", 20},
        {BBox{0, 0, 1, 1}, "Im0", 20},
        {std::nullopt, "Never", 30},
        {std::nullopt, "Fm0", 40},
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].bbox, expect[i].bbox) << i;
        ASSERT_TRUE(records[i].outcome.decoded) << i << records[i].outcome.reason;
        EXPECT_EQ(records[i].outcome.name, expect[i].name) << i;
        auto png = test::read_png(records[i].outcome.data);
        ASSERT_TRUE(png) << i;
        EXPECT_EQ(png->pixels, std::string(1, expect[i].pixel)) << i;
    }
}

// A failed decode does not remove a drawing: both placements keep a record, each with its box.
TEST(PlaceImages, UndecodedImagesAreKeptWithTheirReason) {
    ImageSource bad = gray_pixel("Im0", 0);
    bad.bits = 1;
    auto records = place_images({bad}, {drawn("Im0", {1, 0, 0, 1, 0, 0}), drawn("Im0", {1, 0, 0, 1, 2, 0})});
    ASSERT_EQ(records.size(), 2u);
    for (const auto& r : records) {
        EXPECT_FALSE(r.outcome.decoded);
        EXPECT_EQ(r.outcome.reason, "1-bit samples are not yet unpacked");
        EXPECT_TRUE(r.bbox);
    }
    // A placement whose name has no source makes no record.
    EXPECT_TRUE(place_images({}, {drawn("Im0", {1, 0, 0, 1, 0, 0})}).empty());
}

// The image is clipped to the media box, and its share of that box must be at least 70 percent,
// the limit included.
TEST(IsBackground, ShareOfTheMediaBox) {
    const BBox page{0, 0, 100, 100};
    struct Case {
        const char* what;
        std::optional<BBox> image;
        BBox media;
        bool background;
    };
    // The image from 50 to 150 is as large as the page, but only 50 percent of the page is
    // covered. At an offset, 90 x 90 of 100 x 100 is 81 percent. A media box without area gives
    // false, as no share can be computed.
    const Case cases[] = {
        {"70 percent", BBox{0, 0, 70, 100}, page, true},
        {"69 percent", BBox{0, 0, 69, 100}, page, false},
        {"whole page", BBox{0, 0, 100, 100}, page, true},
        {"larger than the page", BBox{-50, -50, 150, 150}, page, true},
        {"mostly off the page", BBox{50, 0, 150, 100}, page, false},
        {"outside", BBox{200, 200, 300, 300}, page, false},
        {"no box", std::nullopt, page, false},
        {"empty media box", BBox{0, 0, 100, 100}, BBox{0, 0, 0, 100}, false},
        {"offset media box", BBox{100, 100, 190, 190}, BBox{100, 100, 200, 200}, true},
        {"offset media box, image at origin", BBox{0, 0, 90, 90}, BBox{100, 100, 200, 200}, false},
        {"letter page, 80 percent", BBox{0, 0, 612, 792 * 0.8}, BBox{0, 0, 612, 792}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(is_background(c.image, c.media), c.background) << c.what;
}
