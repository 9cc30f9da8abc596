// The program's calls into its outside XLS writer "Foglix.dll" (exports in FoglixExports.h).
// Every XLS file the program writes, dataset exports and report exports alike, goes through
// one TXlsLibrary: it loads the library by name from the "libs" folder for one workbook and
// frees it when destroyed.
//
// Each export is looked up by name just before its first call. A missing library raises
// "Impossibile trovare la libreria di esportazione.\nLibreria 'Foglix.dll' non trovata" from
// the constructor, before anything is written; a missing export raises "Impossibile trovare la
// funzione di esportazione.\nFunzione 'XlsInit' non trovata" (the export's name without its
// leading "_") at its first use, with the library still loaded. The cell exports' results are
// not read: callers keep within the sheet with CheckSheetSize first. The save's result is read,
// so a file the library could not write is an error and not a silent success.
#pragma once

#include <string>

#include "platform/dynlib/DynamicLibrary.h"
#include "platform/dynlib/FoglixExports.h"

class TXlsLibrary {
public:
    // The sheet the library writes.
    static constexpr int MaxRows = 65536;
    static constexpr int MaxColumns = 256;

    TXlsLibrary();
    TXlsLibrary(const TXlsLibrary&) = delete;
    TXlsLibrary& operator=(const TXlsLibrary&) = delete;

    // Raises before anything is written when `rows` x `columns` cells do not fit one sheet,
    // since the library would drop the cells outside without a word.
    static void CheckSheetSize(long long rows, long long columns);

    // Rows and columns from 1; texts in Windows-1252; borders and font as FoglixExports.h
    // describes.
    void XlsInit(const std::string& fileName);
    void AddStringCell(int row, int column, const char* borders, const char* font,
                       const std::string& text);
    void AddIntegerCell(int row, int column, const char* borders, const char* font, int value);
    void AddDoubleCell(int row, int column, const char* borders, const char* font, double value);
    // A column's width in characters. Optional: false, and the reader's default width, when the
    // library lacks the export.
    bool SetColumnWidth(int column, int width);
    // Raises EFCreateError when the library reports that the file could not be written.
    void SaveToFile(const std::string& fileName);
    // Ends the workbook and frees the library.
    void XlsDeinit();

private:
    // The export, looked up on first use; raises when the library lacks it.
    template <class F>
    F Export(F& cached, const char* name);

    DynamicLibrary lib_;
    FoglixXlsInitFn init_ = nullptr;
    FoglixAddStringCellFn addString_ = nullptr;
    FoglixAddIntegerCellFn addInteger_ = nullptr;
    FoglixAddDoubleCellFn addDouble_ = nullptr;
    FoglixSaveToFileFn save_ = nullptr;
    FoglixXlsDeinitFn deinit_ = nullptr;
};
