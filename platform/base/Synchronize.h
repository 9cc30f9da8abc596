// Worker threads reach the main thread only through these two calls, as the class library's
// synchronisation does: Synchronize runs a function on the main thread and waits for it,
// Queue runs it later without waiting. Called on the main thread, Synchronize runs at once.
#pragma once

#include <functional>

bool IsMainThread();
void Synchronize(const std::function<void()>& work);
void Queue(std::function<void()> work);
