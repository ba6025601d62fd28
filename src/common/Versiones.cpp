/*
 * Gives the program's name and versions from compile-time macros, and finds the version carried by
 * a file by scanning its bytes for a marker. The macros must be non-empty string literals or the
 * build stops. VersionDeArchivo passes the text after each marker to CuatroNumeros, and the first
 * one that reads as a version wins.
 */
#include "common/Versiones.h"

#include <QByteArrayMatcher>
#include <QFile>
#include <QStringList>

#include <algorithm>

#ifndef FEDATOS_PRODUCTO
#error "No se ha definido el ProductName en las opciones del proyecto"
#endif
#ifndef FEDATOS_VERSION_MAYOR
#error "No se ha definido la Versión Mayor en las opciones del proyecto"
#endif
#ifndef FEDATOS_VERSION_COMPLETA
#error "No se ha definido la Versión en las opciones del proyecto"
#endif
// A literal's size counts its terminating null, so an empty one measures 1 and fails here.
static_assert(sizeof(FEDATOS_PRODUCTO) > 1,
              "No se ha definido el ProductName en las opciones del proyecto");
static_assert(sizeof(FEDATOS_VERSION_MAYOR) > 1,
              "No se ha definido la Versión Mayor en las opciones del proyecto");
static_assert(sizeof(FEDATOS_VERSION_COMPLETA) > 1,
              "No se ha definido la Versión en las opciones del proyecto");

QString NombreProducto() {
  return QStringLiteral(FEDATOS_PRODUCTO).toUpper();
}

QString VersionMayor() {
  return QStringLiteral(FEDATOS_VERSION_MAYOR);
}

QString VersionPrograma() {
  return QStringLiteral(FEDATOS_VERSION_COMPLETA);
}

namespace {

// "a[.b[.c[.d]]]" as four plain numbers; empty when the text is no version.
QString CuatroNumeros(QByteArrayView texto) {
  const QList<QByteArray> partes = texto.toByteArray().split('.');
  if (partes.size() > 4)
    return {};
  QStringList numeros;
  for (const QByteArray &parte : partes) {
    // Nine digits reach at most 999999999, which fits in 32 bits, so the conversion below cannot
    // overflow.
    if (parte.isEmpty() || parte.size() > 9 ||
        !std::all_of(parte.begin(), parte.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return {};
    numeros.append(QString::number(parte.toUInt()));
  }
  while (numeros.size() < 4)
    numeros.append(QStringLiteral("0"));
  return numeros.join(QLatin1Char('.'));
}

} // namespace

QString VersionDeArchivo(const QString &archivo) {
  // The marker is looked for in the raw bytes; the search text itself is also in this binary,
  // but never followed by a version, so it is skipped.
  static const QByteArray inicio = QByteArrayLiteral("@@KVN-VERSION@@");
  constexpr qsizetype longitudMaxima = 64;
  QFile f(archivo);
  if (!f.open(QIODevice::ReadOnly) || f.size() == 0)
    return {};
  QByteArray leidos;
  // The view made below owns nothing: it needs the file object, or the fallback buffer, alive
  // until the search ends.
  const uchar *mapa = f.map(0, f.size());
  if (!mapa)
    leidos = f.readAll();
  const QByteArrayView datos = mapa ? QByteArrayView(reinterpret_cast<const char *>(mapa), f.size())
                                    : QByteArrayView(leidos);
  const QByteArrayMatcher buscador(inicio);
  for (qsizetype pos = buscador.indexIn(datos); pos >= 0;
       pos = buscador.indexIn(datos, pos + inicio.size())) {
    const qsizetype desde = pos + inicio.size();
    // The closing mark must lie within 64 bytes; near the end of the file the window shrinks so as
    // not to run past it.
    const QByteArrayView resto = datos.sliced(desde, qMin(longitudMaxima, datos.size() - desde));
    const qsizetype fin = resto.indexOf(QByteArrayView("@@"));
    // Negative means no closing mark and zero means nothing before it; either way the search goes
    // on to the next marker.
    if (fin <= 0)
      continue;
    const QString version = CuatroNumeros(resto.first(fin));
    if (!version.isEmpty())
      return version;
  }
  return {};
}

QString ClaveConfiguracion(bool conVersion) {
  return QStringLiteral("KORVAN/") + NombreProducto() + (conVersion ? VersionMayor() : QString());
}
