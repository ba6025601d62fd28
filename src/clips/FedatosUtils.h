#pragma once

#include <QString>
#include <QStringList>

#include "common/FechaHora.h"

// Makes one proof clip ("fedato") from the logger's recordings under `rutaGrabalia`: the aired
// event starts at `inicio` and lasts `duracionMs` (rounded up to whole seconds), with `margen`
// seconds before and after. Finds the recording holding the clip's start and the one holding
// its end, checks their lengths, joins them with the clip tool when they differ and cuts the
// clip. `archivoFedato` comes in as the path wanted and goes out as the path written (with the
// recording's extension). Every problem is added to `errores` (AgregaError); the result is
// whether `errores` is empty at the end, which says nothing about this call when the list
// already held messages.
bool ObtenerFedatoGrabalia(const QString &rutaGrabalia, QString &archivoFedato, int margen,
                           QStringList &errores, qint64 duracionMs, FechaHora inicio);

// A file's length in seconds, read through the audio component on the silent device. `error`
// is empty on success, otherwise the component's message (missing file, empty name, or the
// audio engine's error).
double DuracionArchivo(const QString &archivo, QString &error);

// Adds the message as a list item (FormateaOracion) unless the list holds it already,
// compared without regard to case.
void AgregaError(const QString &mensaje, QStringList &errores);
