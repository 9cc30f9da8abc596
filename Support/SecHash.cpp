#include "Support/SecHash.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <QCursor>
#include <QGuiApplication>
#include <QThread>

#include "platform/base/Paths.h"

namespace {

constexpr std::uint32_t Rol(std::uint32_t v, int n) {
    return (v << n) | (v >> (32 - n));
}

// Shows the hourglass while a digest runs, on the GUI thread only: worker threads must not
// touch the cursor.
class BusyCursor {
public:
    BusyCursor() {
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        active_ = app != nullptr && QThread::currentThread() == app->thread();
        if (active_) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~BusyCursor() {
        if (active_) QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool active_ = false;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

void TSecHash::Start() {
    h_ = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    buffered_ = 0;
    totalBytes_ = 0;
}

void TSecHash::Block(const unsigned char* block) {
    std::uint32_t w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = (std::uint32_t{block[4 * t]} << 24) | (std::uint32_t{block[4 * t + 1]} << 16) |
               (std::uint32_t{block[4 * t + 2]} << 8) | std::uint32_t{block[4 * t + 3]};
    for (int t = 16; t < 80; ++t) w[t] = Rol(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
    for (int t = 0; t < 80; ++t) {
        std::uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        std::uint32_t temp = Rol(a, 5) + f + e + w[t] + k;
        e = d;
        d = c;
        c = Rol(b, 30);
        b = a;
        a = temp;
    }
    h_[0] += a;
    h_[1] += b;
    h_[2] += c;
    h_[3] += d;
    h_[4] += e;
}

void TSecHash::Update(const unsigned char* data, std::size_t size) {
    totalBytes_ += size;
    if (buffered_ > 0) {
        std::size_t take = std::min(size, sizeof buffer_ - buffered_);
        std::memcpy(buffer_ + buffered_, data, take);
        buffered_ += take;
        data += take;
        size -= take;
        if (buffered_ < sizeof buffer_) return;
        Block(buffer_);
        buffered_ = 0;
    }
    for (; size >= 64; data += 64, size -= 64) Block(data);
    std::memcpy(buffer_, data, size);
    buffered_ = size;
}

void TSecHash::Finish() {
    const std::uint64_t bits = totalBytes_ * 8;
    unsigned char tail[128] = {};
    std::memcpy(tail, buffer_, buffered_);
    tail[buffered_] = 0x80;
    std::size_t tailSize = buffered_ + 1 + 8 <= 64 ? 64 : 128;
    for (int k = 0; k < 8; ++k)
        tail[tailSize - 1 - k] = static_cast<unsigned char>(bits >> (8 * k));
    Block(tail);
    if (tailSize == 128) Block(tail + 64);
    buffered_ = 0;
}

TSha1Digest TSecHash::ComputeBytes(std::string_view bytes) {
    Start();
    Update(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    Finish();
    return h_;
}

TSha1Digest TSecHash::ComputeFile(std::string_view path) {
    BusyCursor busy;
    Start();
    std::string resolved = ResolvePath(path);
    std::error_code ec;
    std::unique_ptr<std::FILE, FileCloser> file;
    // A folder opens on Linux but not as a file anywhere else: treat it as not found.
    if (!std::filesystem::is_directory(resolved, ec))
        file.reset(std::fopen(resolved.c_str(), "rb"));
    if (!file) throw ESecHashException("File not found !");
    unsigned char chunk[65536];
    for (;;) {
        std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
        if (got > 0) Update(chunk, got);
        if (got < sizeof chunk) {
            if (std::ferror(file.get()))
                throw EInOutError("I/O error " + std::to_string(errno) + ": " + resolved);
            break;
        }
    }
    Finish();
    return h_;
}
