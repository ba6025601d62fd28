#pragma once

#include <QString>

#include <atomic>

#include "audio/IntegerList.h"

// The wave peaks of a file, about 2000 of them: the file is read once as mono samples in
// blocks of a 2000th of its length, and each block gives the largest positive value of its
// even-numbered samples. A block larger than the read buffer is read in pieces; a file of fewer
// than 2000 samples gives one peak per sample pair. False when the file cannot be opened or
// read, or when `detener` was set; the engine's error code then tells why. Runs on a worker
// thread, on the silent device.
// `capacidad` is the read buffer in samples.
bool ObtenerMuestras(const QString &archivo, TIntegerList &lista, const std::atomic<bool> &detener,
                     int capacidad = 350'000);
