#pragma once

#include <QString>

#include <atomic>
#include <optional>

// Finds where the quiet tail of a file begins: reads it backwards in one-second blocks of mono
// samples (88200 bytes) from the end and stops at the last sample whose absolute value reaches
// `umbral`. Returns the seconds from that point to the end, or nothing when the file cannot be
// opened or `detener` was set. Runs on a worker thread, on the silent device.
std::optional<double> CueDetection(const QString &archivo, int umbral,
                                   const std::atomic<bool> &detener);
