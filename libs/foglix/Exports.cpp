// The library's C exports over one Workbook. The export names begin with "_" as the program
// looks them up; the C++ names stay ordinary through assembler labels.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include "libs/foglix/XlsWorkbook.h"
#include "platform/dynlib/FoglixExports.h"

// Goes on the declarations, ahead of the definitions, so that both use the label. Default
// visibility keeps the symbol exported even when the library is built with hidden symbols.
#define FOGLIX_EXPORT(label) __asm__(label) __attribute__((visibility("default")))

extern "C" {
int FoglixXlsInit(const char* fileName) FOGLIX_EXPORT("_XlsInit");
int FoglixAddStringCell(int row, int column, const char* borders, const char* font, int format,
                        const char* text) FOGLIX_EXPORT("_AddStringCell");
int FoglixAddIntegerCell(int row, int column, const char* borders, const char* font, int format,
                         int value) FOGLIX_EXPORT("_AddIntegerCell");
int FoglixAddDoubleCell(int row, int column, const char* borders, const char* font, int format,
                        double value) FOGLIX_EXPORT("_AddDoubleCell");
int FoglixSetColumnWidth(int column, int width) FOGLIX_EXPORT("_SetColumnWidth");
int FoglixSaveToFile(const char* fileName) FOGLIX_EXPORT("_SaveToFile");
int FoglixXlsDeinit() FOGLIX_EXPORT("_XlsDeinit");
}

// A lookup by name checks no types, so a signature that departs from the shared header stops the
// build here instead of breaking calls at run time.
static_assert(std::is_same_v<decltype(&FoglixXlsInit), FoglixXlsInitFn>);
static_assert(std::is_same_v<decltype(&FoglixAddStringCell), FoglixAddStringCellFn>);
static_assert(std::is_same_v<decltype(&FoglixAddIntegerCell), FoglixAddIntegerCellFn>);
static_assert(std::is_same_v<decltype(&FoglixAddDoubleCell), FoglixAddDoubleCellFn>);
static_assert(std::is_same_v<decltype(&FoglixSetColumnWidth), FoglixSetColumnWidthFn>);
static_assert(std::is_same_v<decltype(&FoglixSaveToFile), FoglixSaveToFileFn>);
static_assert(std::is_same_v<decltype(&FoglixXlsDeinit), FoglixXlsDeinitFn>);

namespace {

// Guards gBook. Each export holds it for its whole body, so a save blocks other calls until the
// file is written.
std::mutex gMutex;
// Null until _XlsInit and again after _XlsDeinit; meanwhile the cell, width and save exports
// return 0.
std::unique_ptr<foglix::Workbook> gBook;

// Callers may pass null for borders, font or text; it is treated as an empty string, since a C++
// string cannot be built from null.
const char* OrEmpty(const char* s) {
    return s != nullptr ? s : "";
}

// One write may take only part of the bytes, so the loop goes on from where it stopped. A call
// interrupted by a signal is repeated; any other error ends it with false.
bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Temporary file in the target's folder, flushed, then renamed over the target: a failed
// write leaves the old file as it was.
bool ReplaceFile(const std::string& path, const std::string& bytes) {
    // mkstemp overwrites the six X characters in place, so `temp` then holds the real name for the
    // rename or the unlink. It creates the file for its owner only, hence the change to 0644
    // before the rename.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    const bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    ::fchmod(fd, 0644);
    // close stands first so that the descriptor is released on every path, and its own error
    // counts as a failed write. The rename is reached only when write, flush and close have all
    // succeeded.
    if (::close(fd) != 0 || !ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

// The file name is ignored; the target is the one given to _SaveToFile. A workbook still open is
// replaced, and its unsaved cells are lost.
int FoglixXlsInit(const char* /*fileName*/) {
    std::lock_guard<std::mutex> lock(gMutex);
    gBook = std::make_unique<foglix::Workbook>();
    return 1;
}

// Rows and columns count from 1 here and from 0 in the workbook: row 1, column 3 becomes 0, 2. The
// format argument is ignored, as in the two number exports.
int FoglixAddStringCell(int row, int column, const char* borders, const char* font, int,
                        const char* text) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gBook) return 0;
    return gBook->AddText(row - 1, column - 1,
                          foglix::ParseCellStyle(OrEmpty(borders), OrEmpty(font)), OrEmpty(text))
               ? 1
               : 0;
}

int FoglixAddIntegerCell(int row, int column, const char* borders, const char* font, int,
                         int value) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gBook) return 0;
    return gBook->AddNumber(row - 1, column - 1,
                            foglix::ParseCellStyle(OrEmpty(borders), OrEmpty(font)), value)
               ? 1
               : 0;
}

int FoglixAddDoubleCell(int row, int column, const char* borders, const char* font, int,
                        double value) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gBook) return 0;
    return gBook->AddNumber(row - 1, column - 1,
                            foglix::ParseCellStyle(OrEmpty(borders), OrEmpty(font)), value)
               ? 1
               : 0;
}

int FoglixSetColumnWidth(int column, int width) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gBook) return 0;
    return gBook->SetColumnWidth(column - 1, width) ? 1 : 0;
}

// The workbook stays open after a save, until _XlsDeinit or the next _XlsInit.
int FoglixSaveToFile(const char* fileName) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gBook || fileName == nullptr || *fileName == '\0') return 0;
    // All the bytes are built before ReplaceFile creates its temporary file.
    return ReplaceFile(fileName, gBook->FileBytes()) ? 1 : 0;
}

// Returns 1 even when no workbook is open, so a repeated call does no harm.
int FoglixXlsDeinit() {
    std::lock_guard<std::mutex> lock(gMutex);
    gBook.reset();
    return 1;
}
