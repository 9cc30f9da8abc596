/*
 * Checks that Synchronize runs a worker's function on the main thread and carries its exception
 * back to the worker, and that a call made on the main thread has run by the time it returns.
 */
#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "platform/base/Exception.h"
#include "platform/base/Synchronize.h"

TEST(Synchronize, AWorkerRunsItsWorkOnTheMainThreadAndGetsExceptionsBack) {
    std::atomic<bool> onMain{false}, done{false}, rethrown{false};
    std::thread worker([&] {
        Synchronize([&] { onMain = IsMainThread(); });
        try {
            Synchronize([] { throw Exception("boom"); });
        } catch (const Exception& e) {
            rethrown = e.Message() == "boom";
        }
        // Set after both calls, so the main thread keeps processing events for as long as the
        // worker needs it.
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(rethrown);
}

TEST(Synchronize, OnTheMainThreadItRunsAtOnce) {
    int ran = 0;
    Synchronize([&] { ++ran; });
    EXPECT_EQ(ran, 1);
}
