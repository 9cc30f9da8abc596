/*
 * Forwards the steps of writing one workbook to the exports of the Foglix library and turns a
 * missing library, a missing export or a failed save into exceptions. Calls go through Export,
 * which keeps each function pointer after its first lookup; SetColumnWidth does its own lookup
 * because it tolerates absence. XlsInit comes first, then cells and SaveToFile; XlsDeinit comes
 * last, since the kept pointers lead into the library it unloads.
 */
#include "platform/dynlib/XlsLibrary.h"

#include "platform/base/Exception.h"
#include "platform/base/Format.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"

TXlsLibrary::TXlsLibrary() : lib_(DynamicLibrary::Load(foglix::kLibraryName)) {
    if (!lib_.IsLoaded()) {
        throw Exception(std::string("Impossibile trovare la libreria di esportazione.\n"
                                    "Libreria '") +
                        foglix::kLibraryName + "' non trovata");
    }
}

void TXlsLibrary::CheckSheetSize(long long rows, long long columns) {
    // Both limits are inclusive: 65536 rows pass, 65537 raise. The wide parameters let counts
    // beyond the range of int be compared without wrapping.
    if (rows <= MaxRows && columns <= MaxColumns) return;
    throw Exception(
        Format("Impossibile esportare in formato XLS: un foglio contiene al massimo %s righe e %s "
               "colonne, i dati ne hanno %s e %s.\nNessun file è stato scritto.",
               {FormatFloat(",0", MaxRows), IntToStr(MaxColumns),
                FormatFloat(",0", static_cast<double>(rows)), IntToStr(columns)}));
}

template <class F>
F TXlsLibrary::Export(F& cached, const char* name) {
    // F is deduced from the member passed in, so member and name must belong to the same export;
    // the lookup itself cannot check the signature.
    if (cached == nullptr) {
        cached = lib_.Function<F>(name);
        if (cached == nullptr) {
            // Skipping the first character reports "_XlsInit" as "XlsInit"; every name passed must
            // therefore start with the underscore.
            throw Exception(std::string("Impossibile trovare la funzione di esportazione.\n"
                                        "Funzione '") +
                            (name + 1) + "' non trovata");
        }
    }
    return cached;
}

void TXlsLibrary::XlsInit(const std::string& fileName) {
    // The library names files as the system does.
    Export(init_, foglix::kXlsInit)(SystemPath(fileName).c_str());
}

void TXlsLibrary::AddStringCell(int row, int column, const char* borders, const char* font,
                                const std::string& text) {
    Export(addString_, foglix::kAddStringCell)(row, column, borders, font, 0, text.c_str());
}

void TXlsLibrary::AddIntegerCell(int row, int column, const char* borders, const char* font,
                                 int value) {
    Export(addInteger_, foglix::kAddIntegerCell)(row, column, borders, font, 0, value);
}

void TXlsLibrary::AddDoubleCell(int row, int column, const char* borders, const char* font,
                                double value) {
    Export(addDouble_, foglix::kAddDoubleCell)(row, column, borders, font, -1, value);
}

bool TXlsLibrary::SetColumnWidth(int column, int width) {
    auto set = lib_.Function<FoglixSetColumnWidthFn>(foglix::kSetColumnWidth);
    // Looked up at each call and not through Export, which would raise.
    if (set == nullptr) return false;
    set(column, width);
    return true;
}

void TXlsLibrary::SaveToFile(const std::string& fileName) {
    // The library receives the system form of the path, while the error shows the name as the
    // caller gave it.
    if (Export(save_, foglix::kSaveToFile)(SystemPath(fileName).c_str()) == 0)
        throw EFCreateError(Format("Cannot create file \"%s\". %s", {fileName, "XLS"}));
}

void TXlsLibrary::XlsDeinit() {
    // Must run before Unload, as the export's code lives in the library.
    Export(deinit_, foglix::kXlsDeinit)();
    lib_.Unload();
}
