// Finds the first occurrence of a text in a file without reading the file whole: the file is
// read in blocks of BlockSize bytes, and consecutive blocks overlap by the pattern's length plus
// two bytes so that a match across a block boundary is found in the next block. Memory use is
// one block plus the pattern, whatever the file's size. Widget-free; one object per thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TUCFileGrep {
public:
    static constexpr int kMinBlockSize = 1024;

    const std::string& Filename() const { return filename_; }
    // A different file starts again at offset 0.
    void SetFilename(std::string_view filename);
    const std::string& SearchStr() const { return searchStr_; }
    // A different text starts again at offset 0 and raises BlockSize to twice its length.
    void SetSearchStr(std::string_view text);
    std::int64_t Offset() const { return offset_; }
    // A negative offset is refused (ignored).
    void SetOffset(std::int64_t offset);
    int BlockSize() const { return blockSize_; }
    // A value below 1024 is refused; otherwise it is raised to twice the search text's length.
    void SetBlockSize(int size);
    bool CaseSensitive = false;

    // The byte offset of the first occurrence starting at or after Offset, -1 when there is none,
    // the file does not exist or the search text is empty (an empty text finds no page). Offset
    // is left as it is. A file that exists but cannot be read raises EInOutError.
    std::int64_t Search() const;

private:
    std::string filename_;
    std::string searchStr_;
    std::int64_t offset_ = 0;
    int blockSize_ = 16384;
};

// The text between the file's first "<TITLE>" and the first "</TITLE>" (tags in any case), cut
// from the file's own bytes; "Senza titolo" unless both tags are found, "" when the end tag comes
// first. Raises EInOutError when the file cannot be read.
std::string EstraiTitoloHTML(std::string_view path);
