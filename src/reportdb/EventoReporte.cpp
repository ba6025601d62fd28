/*
 * Turns one row of the log table into an EventoReporte and sorts audio types into the classes
 * shown to the user. EventoDeFila reads by row position and leaves the struct's default wherever a
 * value is null.
 */
#include "reportdb/EventoReporte.h"

#include "datos/TDataSet.h"

QString ClaseTipoAudio(int tipoAudio) {
  switch (tipoAudio) {
  case 2:
  case 7:
    return QStringLiteral("Comerciales");
  case -1:
    return QStringLiteral("Locuciones");
  default:
    return QStringLiteral("Canciones y otros audios");
  }
}

// The class is matched by its text, so rewording "Comerciales" in ClaseTipoAudio alone would make
// this false for every row.
bool EsComercial(const EventoReporte &e) {
  return !e.EsHueco() && e.id >= 0 && ClaseTipoAudio(e.tipoAudio) == QStringLiteral("Comerciales");
}

EventoReporte EventoDeFila(const TDataSet &tabla, int fila) {
  // A missing column and a null cell both come out as an invalid QVariant, so the isValid() tests
  // below cover both.
  const auto valor = [&](const char *campo) -> QVariant {
    const TField *f = tabla.FindField(QString::fromLatin1(campo));
    const QVariant v = f ? tabla.ValorEn(fila, f->Index()) : QVariant();
    return v.isNull() ? QVariant() : v;
  };
  const auto texto = [&](const char *campo) {
    const QVariant v = valor(campo);
    return v.isValid() ? v.toString() : QString();
  };
  EventoReporte e;
  if (const QVariant id = valor("ID"); id.isValid())
    e.id = id.toLongLong();
  if (const QVariant f = valor("Fecha"); f.isValid())
    e.fecha = f.value<FechaHora>();
  if (const QVariant f = valor("fechafin"); f.isValid())
    e.fechaFin = f.value<FechaHora>();
  // A time of day: its milliseconds are the length.
  if (const QVariant d = valor("DurAire"); d.isValid())
    e.duracionMs = d.value<FechaHora>().ms();
  e.clave = texto("Clave");
  e.descripcion = texto("Descripcion");
  e.titulo = texto("Titulo");
  e.fuente = texto("Fuente");
  if (const QVariant t = valor("TipoAudio"); t.isValid())
    e.tipoAudio = t.toInt();
  e.archivo = texto("Archivo");
  return e;
}
