#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "clips/DuracionFedato.h"
#include "texto/FechaHora.h"

// What clips read from the logger's recordings, read once and reused: each month folder's walk
// (the recordings it holds and the starts in their names) and each recording's length. A batch
// owns one for its whole run and a single clip takes a fresh one, so a recording that appears
// or grows meanwhile is seen by the next run. It belongs to the thread of the run that owns it.
class CacheGrabaciones {
public:
  CacheGrabaciones();

  // BuscaArchivoGrabalia, answered from the month folder's walk.
  QString Busca(const QString &rutaGrabalia, FechaHora momento, FechaHora &inicio, int &cuenta);
  // The recording that starts first after `despues` and not after `hasta`, in the month folders
  // from `despues`'s through `hasta`'s; empty when there is none. `inicio` receives its start.
  QString Siguiente(const QString &rutaGrabalia, FechaHora despues, FechaHora hasta,
                    FechaHora &inicio);
  // A recording's length as its container declares it (LeeDuracionContenedor). A finished AAC
  // recording is measured through the clip tool's kept sources, so the cuts from it that follow
  // in this process do not read its index again.
  DuracionContenedor Contenedor(const QString &grabacion);
  // A recording's length in seconds (DuracionGrabacion); `error` empty on success.
  double Duracion(const QString &grabacion, QString &error);

  // How many month folders were walked and how many recordings measured: what was read.
  int CarpetasLeidas() const { return carpetasLeidas_; }
  int GrabacionesMedidas() const { return grabacionesMedidas_; }
  // How many file indexes the built-in clip tool read since this cache was made, for the measures
  // and the in-process cuts (counted for the whole process: a cut run meanwhile by another
  // thread counts too).
  int IndicesLeidos() const;

private:
  struct Grabacion {
    QString archivo;
    FechaHora inicio;
  };
  struct CarpetaMes {
    bool existe = false;
    int cuenta = 0;               // .m4a files met, readable names or not
    QList<Grabacion> grabaciones; // those with a readable name, in the walk's order
  };
  struct Medida {
    DuracionContenedor contenedor;
    double segundos = 0;
    QString error;
  };

  const CarpetaMes &Carpeta(const QString &rutaGrabalia, FechaHora mes);
  const Medida &Mide(const QString &grabacion);

  QHash<QString, CarpetaMes> carpetas_;
  QHash<QString, Medida> medidas_;
  int carpetasLeidas_ = 0;
  int grabacionesMedidas_ = 0;
  long long indicesAlCrear_ = 0;
};
