#include "platform/base/NamedMutex.h"
#include "platform/base/Codec.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

std::string NamedMutexFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    folder = QDir::cleanPath(folder);
    QDir().mkpath(folder);
    return S(folder) + "/";
}

TNamedMutex::TNamedMutex(std::string_view name) {
    // A mutex name may hold characters a file name cannot: they become "_".
    std::string file;
    for (char c : name) file += (c == '/' || c == '\\' || c == '\0') ? '_' : c;
    fileName_ = NamedMutexFolder() + file + ".lock";
    lock_ = std::make_unique<QLockFile>(Q(fileName_));
    // Never stale by age: only a holder that no longer runs gives the lock up.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        lastError_ = ERROR_SUCCESS;
        return;
    }
    switch (lock_->error()) {
        case QLockFile::LockFailedError: {
            // Held only when a lock naming its holder is there (not a folder or a broken file).
            qint64 pid = 0;
            QString host, application;
            lastError_ = lock_->getLockInfo(&pid, &host, &application) ? ERROR_ALREADY_EXISTS
                                                                       : ERROR_GEN_FAILURE;
            break;
        }
        case QLockFile::PermissionError:
            lastError_ = ERROR_ACCESS_DENIED;
            break;
        default:
            lastError_ = ERROR_GEN_FAILURE;
            break;
    }
}

TNamedMutex::~TNamedMutex() {
    Close();
}

void TNamedMutex::Close() {
    if (lock_ && lock_->isLocked()) lock_->unlock();
}
