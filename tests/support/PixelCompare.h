// Pictures as 8-bit RGBA bytes, bottom row first, and their comparison.
#pragma once

#include "host/Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <vector>

namespace kvtest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes toBytes(const std::vector<float>& rgba) {
    Bytes out(rgba.size());
    for (size_t i = 0; i < rgba.size(); ++i) {
        out[i] = static_cast<std::uint8_t>(std::lround(std::clamp(rgba[i], 0.0f, 1.0f) * 255.0f));
    }
    return out;
}

inline Bytes colourBytes(const std::array<float, 4>& c) { return toBytes(std::vector<float>(c.begin(), c.end())); }

// The content area of a texture as the GPU holds it, without the padding.
inline Bytes contentOf(const kvhost::Texture& tex) {
    const Bytes all = toBytes(tex.readAll());
    Bytes out;
    for (int y = 0; y < tex.height(); ++y) {
        const auto row = all.begin() + static_cast<std::ptrdiff_t>(y) * tex.hardwareWidth() * 4;
        out.insert(out.end(), row, row + tex.width() * 4);
    }
    return out;
}

// Every channel's difference, summed: how much one picture moved from another.
inline long summedDifference(const Bytes& a, const Bytes& b) {
    long sum = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum;
}

inline int countPixelsEqual(const Bytes& image, const Bytes& colour) {
    int n = 0;
    for (size_t i = 0; i + 4 <= image.size(); i += 4) {
        if (std::equal(colour.begin(), colour.end(), image.begin() + static_cast<std::ptrdiff_t>(i))) ++n;
    }
    return n;
}

// The largest channel difference, where it first occurs, and how many channel
// values differ at all.
struct Diff {
    int maxDelta = 0;
    int x = -1, y = -1;
    size_t differing = 0;
};

inline Diff compare(const Bytes& a, const Bytes& b, int width) {
    Diff d;
    if (a.size() != b.size()) {
        d.maxDelta = 256;  // beyond any tolerance
        return d;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        const int delta = std::abs(int(a[i]) - int(b[i]));
        d.differing += delta != 0;
        if (delta > d.maxDelta) {
            d.maxDelta = delta;
            d.x = static_cast<int>(i / 4) % width;
            d.y = static_cast<int>(i / 4) / width;
        }
    }
    return d;
}

inline std::ostream& operator<<(std::ostream& os, const Diff& d) {
    if (d.maxDelta > 255) return os << "sizes differ";
    return os << "max difference " << d.maxDelta << " at (" << d.x << ", " << d.y << "), " << d.differing
              << " channel values differ";
}

// Every channel of actual within tolerance of expected.
inline ::testing::AssertionResult samePixels(const Bytes& actual, const Bytes& expected, int width, int tolerance = 0) {
    const Diff d = compare(actual, expected, width);
    if (d.maxDelta <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << d;
}

}  // namespace kvtest
