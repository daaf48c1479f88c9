/*
 * Writes pictures and contact sheets to a temporary directory, decodes them again with stb_image
 * and checks sizes and pixel values. The fixture makes a new directory for each test and hands out
 * paths through file(), which also notes them for removal in TearDown. Pixels go in as floats with
 * the bottom row first and come back through load() as bytes with the top row first, so expected
 * values are listed in file order.
 */
#include "host/Images.h"

#include <gtest/gtest.h>
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

struct Loaded {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // top row first
    // Nothing checks the range, so x and y must lie inside the picture. In a picture 3 wide, at(1,
    // 1) starts at byte (1 * 3 + 1) * 4 = 16.
    const std::uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

bool load(const std::string& path, Loaded& image) {
    int channels = 0;
    // Asking for 4 channels makes stb_image expand any file to RGBA; channels receives the file's
    // own count and is not used.
    unsigned char* data = stbi_load(path.c_str(), &image.width, &image.height, &channels, 4);
    if (!data) return false;
    image.rgba.assign(data, data + static_cast<size_t>(image.width) * image.height * 4);
    stbi_image_free(data);
    return true;
}

class ImagesTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/kvhost-images-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // rmdir removes only an empty directory, so the files go first. Unlinking a path that was
        // handed out but not written just fails, and that is ignored.
        for (const auto& f : files) unlink(f.c_str());
        rmdir(dir.c_str());
    }
    std::string file(const std::string& name) {
        files.push_back(dir + "/" + name);
        return files.back();
    }
    // A w x h picture of one colour, as rendered pixels.
    static std::vector<float> solid(int w, int h, float r, float g, float b) {
        std::vector<float> p;
        for (int i = 0; i < w * h; ++i) p.insert(p.end(), {r, g, b, 1.0f});
        return p;
    }
    std::string dir;
    std::vector<std::string> files;
};

TEST_F(ImagesTest, PngIsTopDownAndClampsToBytes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 3 x 2, bottom row first as GL reads it.
    const std::vector<float> pixels = {
        1.0f, 0.0f, 0.0f, 1.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.5f, -0.5f, nan, 0.0f,  // bottom
        0.0f, 1.0f, 0.0f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f,  1.0f, 1.0f,  // top
    };
    const std::string path = file("frame.png");
    ASSERT_TRUE(kvhost::writePng(path, 3, 2, pixels));
    Loaded image;
    ASSERT_TRUE(load(path, image));
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 2);
    // Each value is clamped and then rounded: 0.5 gives 127.5 and so 128, 0.2 gives 51, 1.5 gives
    // 255, and both -0.5 and NaN give 0. Colour is not multiplied by alpha, as the last pixel
    // keeps red 255 at alpha 0.
    const std::vector<std::vector<int>> expected = {
        {0, 255, 0, 128}, {0, 0, 255, 255}, {255, 255, 255, 255},  // file row 0 = top
        {255, 0, 0, 255}, {51, 102, 153, 204}, {255, 0, 0, 0},
    };
    for (int i = 0; i < 6; ++i) {
        const std::uint8_t* p = image.at(i % 3, i / 3);
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), expected[i]) << "pixel " << i;
    }
}

TEST_F(ImagesTest, PngRejectsMismatchedSizes) {
    // One float short: 3 x 2 RGBA needs 24 and gets 23.
    EXPECT_FALSE(kvhost::writePng(file("bad.png"), 3, 2, std::vector<float>(3 * 2 * 4 - 1)));
    EXPECT_FALSE(kvhost::writePng(file("empty.png"), 0, 2, {}));
    EXPECT_FALSE(kvhost::writePng(dir + "/missing-dir/x.png", 1, 1, {0, 0, 0, 1}));
}

TEST_F(ImagesTest, ContactSheetHoldsEveryPictureAndItsLabel) {
    const std::string red = file("red.png"), green = file("green.png"), blue = file("blue.png");
    ASSERT_TRUE(kvhost::writePng(red, 160, 90, solid(160, 90, 1, 0, 0)));
    ASSERT_TRUE(kvhost::writePng(green, 160, 90, solid(160, 90, 0, 1, 0)));
    // Another aspect: letterboxed, not stretched.
    ASSERT_TRUE(kvhost::writePng(blue, 90, 90, solid(90, 90, 0, 0, 1)));
    const std::string sheet = file("sheet.png");
    const int thumb = 100, columns = 2;
    ASSERT_TRUE(kvhost::writeContactSheet(
        sheet, {{red, "KV Red"}, {green, "KV Green"}, {blue, "KV Blue"}, {dir + "/absent.png", "KV Absent"}},
        columns, thumb));

    Loaded image;
    ASSERT_TRUE(load(sheet, image));
    EXPECT_GE(image.width, columns * thumb);
    EXPECT_LT(image.width, columns * thumb + 80);
    // Two rows of 16:9 thumbnails, each with a label line.
    EXPECT_GE(image.height, 2 * (thumb * 9 / 16 + 10));
    // With thumb 100 a thumbnail is 56 high, so two rows must come to at least 132 and less than
    // 232 pixels.
    EXPECT_LT(image.height, 2 * (thumb * 9 / 16 + 60));

    int red_ = 0, green_ = 0, blue_ = 0, missing = 0, text = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.at(x, y);
            EXPECT_EQ(p[3], 255);
            if (p[0] == 255 && p[1] == 0 && p[2] == 0) ++red_;
            if (p[0] == 0 && p[1] == 255 && p[2] == 0) ++green_;
            if (p[0] == 0 && p[1] == 0 && p[2] == 255) ++blue_;
            // The absent file does not fail the sheet; its place is filled with a dark red, kept
            // apart from the pure 255 of the red picture.
            if (p[0] > 40 && p[0] < 200 && p[1] == 0 && p[2] == 0) ++missing;
            if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++text;
        }
    // 5625, while whole pixels give 100 x 56 = 5600. The tolerance of 160 covers one row of 100
    // plus one column of 56.
    const int area = thumb * thumb * 9 / 16;
    // Scaled areas are exact up to one row or column of rounding.
    EXPECT_NEAR(red_, area, thumb + 60);
    EXPECT_NEAR(green_, area, thumb + 60);
    // The square picture is limited by the thumbnail's height, so it shows as 56 x 56 = 3136
    // pixels.
    EXPECT_NEAR(blue_, (thumb * 9 / 16) * (thumb * 9 / 16), thumb + 60);
    EXPECT_NEAR(missing, area, thumb + 60);
    EXPECT_GT(text, 4 * 40);  // four labels of several letters each
}

TEST_F(ImagesTest, ContactSheetRefusesNothingToShow) {
    EXPECT_FALSE(kvhost::writeContactSheet(file("none.png"), {}, 3, 100));
    // A picture that does not exist is accepted in the test above, so it is the zero columns that
    // must be refused here.
    EXPECT_FALSE(kvhost::writeContactSheet(file("zero.png"), {{"x.png", "x"}}, 0, 100));
}

}  // namespace
