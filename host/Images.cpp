/*
 * Converts bottom-up float pictures to 8-bit PNG files, and gathers PNG files already on disk into
 * one labelled contact sheet. All drawing happens on the CPU in top-row-first RGBA byte buffers,
 * with stb doing the PNG coding and supplying the glyph shapes. A sheet is built in one pass: the
 * pictures are loaded first because their aspect decides the cell size, then each cell gets its
 * picture and its label. Failure to read or write a file is reported through return values or
 * shown in the sheet, not thrown.
 */
#include "host/Images.h"

// Static copies, so no other stb in the same program can clash with these.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_easy_font.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kvhost {

namespace {

// The range tests come before the conversion, so lround only sees values between 0 and 1 and the
// result fits a byte; 0.5 gives 127.5, which rounds to 128.
std::uint8_t toByte(float v) {
    if (!(v > 0.0f)) return 0;  // NaN too
    if (v >= 1.0f) return 255;
    return static_cast<std::uint8_t>(std::lround(v * 255.0f));
}

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // top row first
};

bool loadPng(const std::string& path, Image& image) {
    int channels = 0;
    // The final 4 makes stb deliver RGBA whatever the file holds, so the size of the copy below
    // uses 4 and not channels, which receives the file's own count.
    unsigned char* data = stbi_load(path.c_str(), &image.width, &image.height, &channels, 4);
    if (!data) return false;
    image.rgba.assign(data, data + static_cast<size_t>(image.width) * image.height * 4);
    stbi_image_free(data);
    return true;
}

// Area average when shrinking, nearest when growing; the picture's colour is
// taken as premultiplied, i.e. already over black.
void drawScaled(const Image& source, Image& sheet, int left, int top, int width, int height) {
    // Each target pixel averages a block of source pixels. Going from 10 columns to 4, x = 1
    // covers source columns 2 to 4. Unlike fillRect nothing is clipped here, so the target
    // rectangle must lie inside the sheet.
    for (int y = 0; y < height; ++y) {
        const int sy0 = y * source.height / height;
        const int sy1 = std::max(sy0 + 1, (y + 1) * source.height / height);
        for (int x = 0; x < width; ++x) {
            const int sx0 = x * source.width / width;
            // At least one source column is taken. Going from 2 columns to 4, x = 0 would
            // otherwise give the empty range 0 to 0 and a division by a zero count.
            const int sx1 = std::max(sx0 + 1, (x + 1) * source.width / width);
            unsigned sum[3] = {0, 0, 0};
            unsigned count = 0;
            for (int sy = sy0; sy < sy1; ++sy) {
                for (int sx = sx0; sx < sx1; ++sx) {
                    const std::uint8_t* p = &source.rgba[(static_cast<size_t>(sy) * source.width + sx) * 4];
                    for (int c = 0; c < 3; ++c) sum[c] += p[c];
                    ++count;
                }
            }
            std::uint8_t* out = &sheet.rgba[(static_cast<size_t>(top + y) * sheet.width + left + x) * 4];
            for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(sum[c] / count);
            out[3] = 255;
        }
    }
}

void fillRect(Image& sheet, int left, int top, int width, int height, const std::uint8_t colour[4]) {
    // Clipping to the sheet lets callers pass rectangles that stick out; one wholly outside, or
    // with no area, draws nothing.
    const int x0 = std::max(0, left), y0 = std::max(0, top);
    const int x1 = std::min(sheet.width, left + width), y1 = std::min(sheet.height, top + height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            std::memcpy(&sheet.rgba[(static_cast<size_t>(y) * sheet.width + x) * 4], colour, 4);
}

// stb_easy_font gives axis-aligned quads; filling them is all the rasterising needed.
void drawText(Image& sheet, int left, int top, int maxWidth, int scale, std::string text) {
    const auto widthOf = [&](const std::string& t) {
        return stb_easy_font_width(const_cast<char*>(t.c_str())) * scale;
    };
    // Characters are dropped from the end until the rest plus two dots fits. If even the dots are
    // too wide, they are drawn anyway.
    if (widthOf(text) > maxWidth) {
        while (!text.empty() && widthOf(text + "..") > maxWidth) text.pop_back();
        text += "..";
    }
    struct Vertex {
        float x, y, z;
        unsigned char colour[4];
    };
    // stb writes raw 16-byte vertices into this buffer, so padding or another field order would
    // garble the coordinates read below.
    static_assert(sizeof(Vertex) == 16, "stb_easy_font vertex layout");
    // Room for 1000 quads of four vertices; stb stops adding quads when the buffer is full, which
    // cuts off very long text.
    std::vector<Vertex> vertices(4 * 1000);
    unsigned char white[4] = {255, 255, 255, 255};
    const int quads = stb_easy_font_print(0.0f, 0.0f, const_cast<char*>(text.c_str()), white, vertices.data(),
                                          static_cast<int>(vertices.size() * sizeof(Vertex)));
    const std::uint8_t colour[4] = {235, 235, 235, 255};
    for (int q = 0; q < quads; ++q) {
        const Vertex* v = &vertices[static_cast<size_t>(q) * 4];
        // Vertices 0 and 2 are opposite corners of a quad, enough to describe the rectangle. The
        // vertex colour is ignored in favour of the one above.
        const float x0 = std::min(v[0].x, v[2].x), x1 = std::max(v[0].x, v[2].x);
        const float y0 = std::min(v[0].y, v[2].y), y1 = std::max(v[0].y, v[2].y);
        fillRect(sheet, left + static_cast<int>(x0 * scale), top + static_cast<int>(y0 * scale),
                 static_cast<int>((x1 - x0) * scale), static_cast<int>((y1 - y0) * scale), colour);
    }
}

}  // namespace

bool writePng(const std::string& path, int width, int height, const std::vector<float>& rgbaBottomUp) {
    if (width <= 0 || height <= 0 || rgbaBottomUp.size() != static_cast<size_t>(width) * height * 4)
        return false;
    std::vector<std::uint8_t> bytes(rgbaBottomUp.size());
    for (int y = 0; y < height; ++y) {
        // Flips the rows, since PNG data starts at the top: with height 3, output row 0 reads
        // input row 2. The size check above keeps this index in range.
        const float* in = &rgbaBottomUp[static_cast<size_t>(height - 1 - y) * width * 4];
        std::uint8_t* out = &bytes[static_cast<size_t>(y) * width * 4];
        for (int i = 0; i < width * 4; ++i) out[i] = toByte(in[i]);
    }
    return stbi_write_png(path.c_str(), width, height, 4, bytes.data(), width * 4) != 0;
}

bool writeContactSheet(const std::string& path,
                       const std::vector<std::pair<std::string, std::string>>& pngsAndLabels, int columns,
                       int thumbWidth) {
    // Past this point count and cols are at least 1, which the divisions by cols below rely on.
    if (pngsAndLabels.empty() || columns <= 0 || thumbWidth <= 0) return false;
    std::vector<Image> images(pngsAndLabels.size());
    std::vector<bool> loaded(pngsAndLabels.size());
    double aspect = 9.0 / 16.0;  // height over width, for a sheet with no readable picture
    bool aspectSet = false;
    for (size_t i = 0; i < pngsAndLabels.size(); ++i) {
        // A file that can't be read doesn't stop the sheet; its cell is marked later. The first
        // readable picture sets the aspect for all cells.
        loaded[i] = loadPng(pngsAndLabels[i].first, images[i]) && images[i].width > 0 && images[i].height > 0;
        if (loaded[i] && !aspectSet) {
            aspect = static_cast<double>(images[i].height) / images[i].width;
            aspectSet = true;
        }
    }

    const int scale = thumbWidth >= 240 ? 2 : 1;
    const int margin = 8;
    const int labelHeight = 12 * scale + 6;
    const int thumbHeight = std::max(1, static_cast<int>(std::lround(thumbWidth * aspect)));
    const int count = static_cast<int>(pngsAndLabels.size());
    const int cols = std::min(columns, count);
    // Rounds up so a partly filled last row counts: 5 pictures in 3 columns give (5 + 2) / 3 = 2
    // rows.
    const int rows = (count + cols - 1) / cols;
    const int cellWidth = thumbWidth + margin;
    const int cellHeight = thumbHeight + labelHeight + margin;

    Image sheet;
    // Each cell carries the margin on its right and bottom, so one more is added for the left and
    // top edges.
    sheet.width = cols * cellWidth + margin;
    sheet.height = rows * cellHeight + margin;
    sheet.rgba.resize(static_cast<size_t>(sheet.width) * sheet.height * 4);
    const std::uint8_t background[4] = {24, 24, 24, 255};
    const std::uint8_t black[4] = {0, 0, 0, 255};
    const std::uint8_t missing[4] = {96, 0, 0, 255};
    fillRect(sheet, 0, 0, sheet.width, sheet.height, background);

    for (int i = 0; i < count; ++i) {
        const int left = margin + (i % cols) * cellWidth;
        const int top = margin + (i / cols) * cellHeight;
        if (!loaded[i]) {
            fillRect(sheet, left, top, thumbWidth, thumbHeight, missing);
        } else {
            // Letterboxed when its aspect differs from the sheet's.
            const Image& image = images[i];
            int w = thumbWidth;
            // Fits to the width first, then to the height if that is too tall. In a 320 by 180
            // cell a square picture would be 320 high, so it becomes 180 by 180 with 70 black
            // pixels on either side. The result never exceeds the cell, as drawScaled requires.
            int h = static_cast<int>(std::lround(static_cast<double>(thumbWidth) * image.height / image.width));
            if (h > thumbHeight) {
                h = thumbHeight;
                w = std::max(1, static_cast<int>(std::lround(static_cast<double>(thumbHeight) * image.width /
                                                             image.height)));
            }
            h = std::max(1, h);
            fillRect(sheet, left, top, thumbWidth, thumbHeight, black);
            drawScaled(image, sheet, left + (thumbWidth - w) / 2, top + (thumbHeight - h) / 2, w, h);
        }
        drawText(sheet, left, top + thumbHeight + 4, thumbWidth, scale, pngsAndLabels[i].second);
    }
    // Reports only whether the sheet was written; unreadable pictures don't make it false.
    return stbi_write_png(path.c_str(), sheet.width, sheet.height, 4, sheet.rgba.data(), sheet.width * 4) != 0;
}

}  // namespace kvhost
