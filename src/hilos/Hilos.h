#pragma once

#include <functional>

// Whether the calling thread is the application's main (user interface) thread. Without an
// application object every thread counts as the main one.
bool EsHiloPrincipal();

// Runs `f` on the main thread: at once when called there, otherwise queued to the main thread
// while the caller waits until it has run. An exception thrown by `f` reaches the caller. The
// main thread must not itself be waiting for the caller, or both would wait forever.
void EjecutaEnHiloPrincipal(const std::function<void()> &f);
