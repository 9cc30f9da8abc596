/*
 * Runs functions on the thread that owns the application object, waiting for them or posting them
 * to its event loop; without an application object the work runs at once in the calling thread.
 */
#include "platform/base/Synchronize.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "platform/base/Exception.h"

bool IsMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void Synchronize(const std::function<void()>& work) {
    if (IsMainThread()) {
        work();
        return;
    }
    // Exceptions cross back to the calling worker, as the class library's Synchronize does.
    std::exception_ptr failure;
    // The call blocks until the main thread has run the lambda, so the captured references outlive
    // it; made from the main thread itself it would deadlock.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure) std::rethrow_exception(failure);
}

void Queue(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        work();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}
