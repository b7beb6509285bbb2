// Sorting pictures into backgrounds, figures and unplaced ones.
#include <gtest/gtest.h>

#include <limits>

#include "core/blocks/blocks.hpp"

using namespace murvo;

// What counts is the image's area inside the media box divided by the area of that box, and
// exactly 70% already makes a background. The image from x 50 to 250 keeps only 50 x 100 of 10000,
// or 50%, so it is a figure.
TEST(PictureClasses, ByCoverOfTheMediaBox) {
    const BBox page{0, 0, 100, 100};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Clipping the off-page image to the page gives two sides of -100, and the inverted media box
    // has the same sides. Their product is a positive 10000, so each side's sign matters, not just
    // that of the area.
    struct Case {
        const char* what;
        std::optional<BBox> box;
        BBox media;
        PictureClass expected;
    } cases[] = {
        {"never drawn", std::nullopt, page, PictureClass::unplaced},
        {"covers 80%", BBox{0, 0, 80, 100}, page, PictureClass::background},
        {"covers 70%", BBox{0, 0, 70, 100}, page, PictureClass::background},
        {"covers 69%", BBox{0, 0, 69, 100}, page, PictureClass::figure},
        {"bleeds off the page", BBox{-50, -50, 150, 150}, page, PictureClass::background},
        {"only the part on the page counts", BBox{50, 0, 250, 100}, page, PictureClass::figure},
        {"off the page", BBox{200, 200, 300, 300}, page, PictureClass::figure},
        {"offset media box", BBox{100, 100, 180, 200}, BBox{100, 100, 200, 200},
         PictureClass::background},
        {"zero-area media box", BBox{0, 0, 100, 100}, BBox{0, 0, 0, 100}, PictureClass::figure},
        {"negative-area media box", BBox{0, 0, 100, 100}, BBox{0, 100, 100, 0}, PictureClass::figure},
        {"inverted media box", BBox{-10, -10, 110, 110}, BBox{100, 100, 0, 0}, PictureClass::figure},
        {"NaN media box", BBox{0, 0, 100, 100}, BBox{0, 0, nan, 100}, PictureClass::figure},
        {"NaN image box", BBox{nan, nan, nan, nan}, page, PictureClass::figure},
    };
    for (const auto& c : cases) EXPECT_EQ(classify_picture(c.box, c.media), c.expected) << c.what;
}
