#include "Support/SecHash.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QCryptographicHash>
#include <QCursor>
#include <QGuiApplication>
#include <QThread>

#include "platform/base/Paths.h"

namespace {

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

// The 20 bytes of the digest as the five big-endian words of the standard.
TSha1Digest Words(const QByteArray& digest) {
    TSha1Digest words{};
    for (std::size_t w = 0; w < words.size(); ++w)
        for (std::size_t b = 0; b < 4; ++b)
            words[w] = (words[w] << 8) | static_cast<unsigned char>(digest[int(4 * w + b)]);
    return words;
}

}  // namespace

TSha1Digest TSecHash::ComputeBytes(std::string_view bytes) {
    h_ = Words(QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                        QCryptographicHash::Sha1));
    return h_;
}

TSha1Digest TSecHash::ComputeFile(std::string_view path) {
    BusyCursor busy;
    std::string resolved = ResolvePath(path);
    std::error_code ec;
    std::unique_ptr<std::FILE, FileCloser> file;
    // A folder opens on Linux but not as a file anywhere else: treat it as not found.
    if (!std::filesystem::is_directory(EncodeSystemPath(resolved), ec))
        file.reset(std::fopen(EncodeSystemPath(resolved).c_str(), "rb"));
    if (!file) throw ESecHashException("File not found !");
    QCryptographicHash hash(QCryptographicHash::Sha1);
    std::vector<char> chunk(65536);
    for (;;) {
        std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
        if (got > 0) hash.addData(QByteArrayView(chunk.data(), qsizetype(got)));
        if (got < chunk.size()) {
            if (std::ferror(file.get()))
                throw EInOutError("I/O error " + std::to_string(errno) + ": " + resolved);
            break;
        }
    }
    h_ = Words(hash.result());
    return h_;
}
