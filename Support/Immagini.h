// Picture files converted from one format to another.
#pragma once

#include <string_view>

// BMP to PNG at a zlib level clamped to 0..9; false (and nothing written) on any failure.
bool ConvertBmpToPngLevel(std::string_view bmpPath, std::string_view pngPath, int level);
bool ConvertBmpToPng(std::string_view bmpPath, std::string_view pngPath);
