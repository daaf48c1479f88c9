// Pictures out of the host: single frames and a labelled contact sheet.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kvhost {

// 8-bit RGBA PNG of rendered pixels (floats, bottom row first), written as
// rendered: clamped to 0..1, not un-premultiplied.
bool writePng(const std::string& path, int width, int height,
              const std::vector<float>& rgbaBottomUp);

// PNG files with their labels, `columns` per row, each scaled to thumbWidth
// (keeping its aspect) over black with the label under it. A file that cannot
// be read becomes a dark red cell. False only when the sheet cannot be written.
bool writeContactSheet(const std::string& path,
                       const std::vector<std::pair<std::string, std::string>>& pngsAndLabels,
                       int columns, int thumbWidth);

}  // namespace kvhost
