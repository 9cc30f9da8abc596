// The C exports of the XLS writer library "Foglix" (libs/foglix) as callers look them up by name
// (DynamicLibrary::Function). Rows and columns count from 1. Texts are Windows-1252.
//
//   borders: names of the cell's borders separated by commas, any of "BorderLeft",
//            "BorderRight", "BorderTop", "BorderBottom" and "Shaded" (a grey fill);
//   font:    the font's name, ",", its size in points, ",", then "Bold,", "Italic,",
//            "Underline," as wanted; an empty text keeps the default font (Arial 10);
//   format:  kept for the callers' sake (0 for text and integers, -1 for doubles); every cell
//            uses the General number format.
//
// Every export returns 1 when it did its work and 0 otherwise (no workbook started, a cell
// outside the sheet's 65536 rows and 256 columns, a file that could not be written); callers
// may ignore it. One workbook at a time per loaded library; the calls are serialised.
#pragma once

extern "C" {
using FoglixXlsInitFn = int (*)(const char* fileName);
using FoglixAddStringCellFn = int (*)(int row, int column, const char* borders, const char* font,
                                      int format, const char* text);
using FoglixAddIntegerCellFn = int (*)(int row, int column, const char* borders, const char* font,
                                       int format, int value);
using FoglixAddDoubleCellFn = int (*)(int row, int column, const char* borders, const char* font,
                                      int format, double value);
// Width of one column in characters (0-255).
using FoglixSetColumnWidthFn = int (*)(int column, int width);
// Writes the workbook to the file, replacing it only once the new file is complete.
using FoglixSaveToFileFn = int (*)(const char* fileName);
// Drops the workbook.
using FoglixXlsDeinitFn = int (*)();
}

namespace foglix {
inline constexpr const char* kLibraryName = "Foglix.dll";
inline constexpr const char* kXlsInit = "_XlsInit";
inline constexpr const char* kAddStringCell = "_AddStringCell";
inline constexpr const char* kAddIntegerCell = "_AddIntegerCell";
inline constexpr const char* kAddDoubleCell = "_AddDoubleCell";
inline constexpr const char* kSetColumnWidth = "_SetColumnWidth";
inline constexpr const char* kSaveToFile = "_SaveToFile";
inline constexpr const char* kXlsDeinit = "_XlsDeinit";
}  // namespace foglix
