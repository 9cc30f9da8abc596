// Byte streams as the class library has them: a position, a size, reads and writes. Short
// reads and writes through ReadBuffer/WriteBuffer raise "Stream read error" / "Stream write
// error". TFileStream reads and writes a file in place; whole-file replacement goes through
// TMemoryStream::SaveToFile, which never leaves a half-written file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;
    // Reads up to `count` bytes; returns how many were read.
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

    std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    virtual std::int64_t Size();
    virtual void SetSize(std::int64_t size);
    std::int64_t Remaining() { return Size() - Position(); }

    void ReadBuffer(void* buffer, std::int64_t count);
    void WriteBuffer(const void* buffer, std::int64_t count);
    void WriteString(std::string_view bytes) {
        WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    }
    // Copies `count` bytes from `source` (0: all of it from its start).
    std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }
    void SetSize(std::int64_t size) override;
    void Clear();
    // Makes room for `bytes` in all, so that writing up to that size never copies what is
    // written already.
    void Reserve(std::int64_t bytes) {
        if (bytes > 0) data_.reserve(static_cast<std::size_t>(bytes));
    }

    const std::string& Bytes() const { return data_; }
    std::string TakeBytes();
    void LoadFromStream(TStream& source);
    void SaveToStream(TStream& target) const;
    // Raises EFOpenError when the file cannot be read.
    void LoadFromFile(std::string_view path);
    // Writes through WriteFileAtomically: the old file survives a failure.
    void SaveToFile(std::string_view path) const;

private:
    std::string data_;
    std::int64_t position_ = 0;
};

// A stream over bytes owned elsewhere, read-only.
class TBytesReadStream : public TStream {
public:
    explicit TBytesReadStream(std::string_view bytes) : data_(bytes) {}
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }

private:
    std::string_view data_;
    std::int64_t position_ = 0;
};

enum TFileMode : unsigned {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmCreate = 0xFF00,
};

class TFileStream : public TStream {
public:
    // Raises EFOpenError "Cannot open file \"%s\". %s" or EFCreateError "Cannot create file
    // \"%s\". %s" with the system's reason.
    TFileStream(std::string_view path, unsigned mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void SetSize(std::int64_t size) override;
    const std::string& FileName() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};
