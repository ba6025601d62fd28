#pragma once

#include <QList>
#include <QString>

#include "support/GeneradorGrabaciones.h"
#include "texto/FechaHora.h"

// A recorder folder like the air logger's, under a root the test owns: one "YYYY MM" folder
// per month holding recordings named YYYYMMDD_HHNNSS.m4a, optionally in sub-folders, with a
// prefix, with the upper-case extension, beside files that are not recordings.
class ArbolGrabador {
public:
  explicit ArbolGrabador(const QString &raiz);

  // The root, ending with "/".
  QString raiz() const { return raiz_; }
  // The month folder of `momento` ("<raiz>YYYY MM/"), created when missing.
  QString CarpetaMes(FechaHora momento) const;

  // A recording starting at `inicio` in its month folder (or `subcarpeta` of it, created as
  // needed); returns its full path.
  QString AgregaGrabacion(FechaHora inicio, const OpcionesGrabacion &opciones,
                          const QString &subcarpeta = {}, const QString &prefijo = {},
                          bool extensionMayusculas = false) const;

  // `horas` consecutive hourly recordings from `desde` (each `opciones.segundos` long).
  QStringList AgregaHoras(FechaHora desde, int horas, const OpcionesGrabacion &opciones,
                          const QString &subcarpeta = {}) const;

  // Any other file (an odd name, a stray .txt), relative to the root, with some bytes.
  QString AgregaArchivo(const QString &rutaRelativa,
                        const QByteArray &contenido = QByteArrayLiteral("x")) const;

private:
  QString raiz_;
};
