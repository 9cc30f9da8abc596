/*
 * Scans a file block by block for a byte pattern and uses that scan to cut a page's title out of
 * its HTML. The setters keep the name, pattern, start offset and block size consistent; Search
 * changes none of them, so a repeated call starts from the same offset. A missing file counts as
 * no match, while one that fails to open or read raises EInOutError.
 */
#include "viewers/lumetto/FileGrep.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"

void TUCFileGrep::SetFilename(std::string_view filename) {
    if (filename == filename_) return;
    filename_ = std::string(filename);
    offset_ = 0;
}

void TUCFileGrep::SetSearchStr(std::string_view text) {
    if (text == searchStr_) return;
    searchStr_ = std::string(text);
    offset_ = 0;
    blockSize_ = std::max<int>(blockSize_, static_cast<int>(2 * searchStr_.size()));
}

void TUCFileGrep::SetOffset(std::int64_t offset) {
    if (offset >= 0) offset_ = offset;
}

void TUCFileGrep::SetBlockSize(int size) {
    if (size == blockSize_ || size < kMinBlockSize) return;
    blockSize_ = std::max<int>(size, static_cast<int>(2 * searchStr_.size()));
}

std::int64_t TUCFileGrep::Search() const {
    if (searchStr_.empty() || !FileExists(filename_)) return -1;
    // The pattern is lowered once; same lowers only the file's byte, so want must already be lower
    // case.
    const std::string pattern = CaseSensitive ? searchStr_ : AnsiLowerCase(searchStr_);
    const std::int64_t length = static_cast<std::int64_t>(pattern.size());
    auto same = [this](char byte, char want) {
        return CaseSensitive ? byte == want : AnsiLowerChar(byte) == want;
    };
    std::ifstream file(SystemPath(filename_), std::ios::binary);
    if (!file) throw EInOutError("Impossibile leggere il file " + filename_);
    const std::int64_t size = FileSize(filename_);
    if (offset_ >= size) return -1;
    // BlockSize is at least 1024 and twice the pattern, so every block moves the search on.
    const std::int64_t blockSize = blockSize_;
    std::vector<char> block(static_cast<std::size_t>(blockSize));
    std::int64_t start = offset_;
    for (;;) {
        file.clear();
        file.seekg(start);
        file.read(block.data(), blockSize);
        if (file.bad()) throw EInOutError("Errore di lettura del file " + filename_);
        const std::int64_t read = file.gcount();
        // A file that ends exactly on a block's end is not seen as finished here; the next round
        // reads only the overlap and ends the search.
        const bool last = read < blockSize;
        // In a block that is not the last a candidate must leave the overlap to the next block.
        const std::int64_t candidates = last ? read - length + 1 : read - length - 2;
        for (std::int64_t p = 0; p < candidates; ++p) {
            if (!same(block[p], pattern[0])) continue;
            std::int64_t i = 1;
            while (i < length && same(block[p + i], pattern[i])) ++i;
            if (i == length) return start + p;
        }
        if (last) return -1;
        // With 1024 bytes read and a 7-byte pattern, positions 0 to 1014 were tried, so the next
        // block starts at 1015.
        start += read - length - 2;
    }
}

std::string EstraiTitoloHTML(std::string_view path) {
    TUCFileGrep finder;
    finder.SetFilename(path);
    finder.SetSearchStr("<TITLE>");
    const std::int64_t open = finder.Search();
    // The new text puts the offset back to 0, so the end tag is sought from the file's start, not
    // from the opening tag.
    finder.SetSearchStr("</TITLE>");
    const std::int64_t close = finder.Search();
    if (open < 0 || close < 0) return "Senza titolo";
    // The opening tag is 7 bytes long: found at 12, the title begins at 19, and an end tag at 24
    // leaves 5 bytes.
    const std::int64_t begin = open + 7;
    if (close <= begin) return "";
    std::ifstream file(SystemPath(path), std::ios::binary);
    std::string title(static_cast<std::size_t>(close - begin), '\0');
    file.seekg(begin);
    file.read(title.data(), close - begin);
    if (!file) throw EInOutError("Errore di lettura del file " + std::string(path));
    return title;
}
