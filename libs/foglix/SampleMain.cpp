// Writes a small workbook through the loaded XLS library, as the program's export does: a
// bold, bordered and shaded heading row, then rows of text, integers and doubles. Used to check
// the library's files by hand with a spreadsheet program (scripts/check-xls).
#include <cstdio>

#include "platform/dynlib/DynamicLibrary.h"
#include "platform/dynlib/FoglixExports.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: foglix_sample <file.xls>\n");
        return 2;
    }
    DynamicLibrary lib = DynamicLibrary::Load(foglix::kLibraryName);
    if (!lib.IsLoaded()) {
        std::fprintf(stderr, "library not loaded: %s\n", lib.Error().c_str());
        return 1;
    }
    auto init = lib.Function<FoglixXlsInitFn>(foglix::kXlsInit);
    auto text = lib.Function<FoglixAddStringCellFn>(foglix::kAddStringCell);
    auto integer = lib.Function<FoglixAddIntegerCellFn>(foglix::kAddIntegerCell);
    auto real = lib.Function<FoglixAddDoubleCellFn>(foglix::kAddDoubleCell);
    auto width = lib.Function<FoglixSetColumnWidthFn>(foglix::kSetColumnWidth);
    auto save = lib.Function<FoglixSaveToFileFn>(foglix::kSaveToFile);
    auto deinit = lib.Function<FoglixXlsDeinitFn>(foglix::kXlsDeinit);
    if (!init || !text || !integer || !real || !width || !save || !deinit) {
        std::fprintf(stderr, "export missing\n");
        return 1;
    }
    const char* head = "BorderLeft,BorderRight,BorderTop,BorderBottom,Shaded";
    const char* cell = "BorderLeft,BorderRight,BorderTop,BorderBottom";
    const char* bold = "MS Sans Serif,8,Bold,";
    const char* plain = "MS Sans Serif,8,";
    init(argv[1]);
    const char* titles[] = {"Codice", "Descrizione", "Quantità", "Prezzo"};
    for (int c = 0; c < 4; ++c) text(1, c + 1, head, bold, 0, titles[c]);
    text(2, 1, cell, plain, 0, "A1");
    text(2, 2, cell, plain, 0, "Caffè \x80 \x84speciale\x93, tostato");
    integer(2, 3, cell, plain, 0, 12);
    real(2, 4, cell, plain, -1, 1234.5);
    text(3, 1, cell, plain, 0, "B-2");
    text(3, 2, cell, plain, 0, "");
    integer(3, 3, cell, plain, 0, -7);
    real(3, 4, cell, plain, -1, 0.1);
    width(2, 40);
    const int saved = save(argv[1]);
    deinit();
    return saved == 1 ? 0 : 1;
}
