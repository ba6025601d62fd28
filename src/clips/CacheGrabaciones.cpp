/*
 * Finds the recording for a moment, or the next one to start, and measures recordings, reading
 * each month folder and each file once per object. Busca and Siguiente go through Carpeta,
 * Contenedor and Duracion through Mide; both helpers fill a hash table on the first request and
 * answer from it afterwards. Entries are never dropped and failures are kept too. There is no
 * locking, and the references the helpers return point into the tables, so they must not be held
 * across a later insertion.
 */
#include "clips/CacheGrabaciones.h"

#include "archivos/RecorreArchivos.h"
#include "archivos/VoxetaUtils.h"
#include "archivos/kvnUtils.h"
#include "clips/FedatosUtils.h"
#include "clips/HerramientaMp4Box.h"
#include "clips/RegistroFFmpeg.h"
#include "hilos/Cancelacion.h"
#include "mp4box/OrdenMp4Box.h"
#include "texto/Formatos.h"

#include <QDir>
#include <QFile>

#include <optional>

namespace {

// Whether a recording starting at `inicio` beats the best so far (none yet when `mejorInicio` is
// empty) as the first to start after `despues` and not after `hasta`.
bool SiguienteMejor(FechaHora inicio, FechaHora despues, FechaHora hasta,
                    std::optional<FechaHora> mejorInicio) {
  // The lower bound is strict, so passing a recording's own start finds the one after it; on equal
  // starts the first met stays.
  return inicio > despues && inicio <= hasta && (!mejorInicio || inicio < *mejorInicio);
}

} // namespace

// The tool's counter covers the whole process, so its value now is the base that IndicesLeidos
// subtracts.
CacheGrabaciones::CacheGrabaciones() : indicesAlCrear_(IndicesLeidosMp4Box()) {}

int CacheGrabaciones::IndicesLeidos() const {
  return int(IndicesLeidosMp4Box() - indicesAlCrear_);
}

const CacheGrabaciones::CarpetaMes &CacheGrabaciones::Carpeta(const QString &rutaGrabalia,
                                                              FechaHora mes) {
  // The month folder's path is the key, so all moments of one month share an entry.
  const QString ruta =
      ConSeparadorFinal(rutaGrabalia) + Formatos::FormateaFechaHora(QStringLiteral("yyyy mm"), mes);
  const auto it = carpetas_.constFind(ruta);
  if (it != carpetas_.constEnd())
    return *it;
  CarpetaMes carpeta;
  // A missing folder is remembered as well: one created later stays unseen by this object.
  carpeta.existe = QDir(ruta).exists();
  if (carpeta.existe) {
    ++carpetasLeidas_;
    RecorreArchivos(ruta, QStringLiteral(".m4a"), true, [&](const QString &archivo) {
      // Counted before the name is parsed, so the count can exceed the list's size.
      ++carpeta.cuenta;
      if (const std::optional<FechaHora> inicio = InicioDeGrabacion(archivo))
        carpeta.grabaciones.append({archivo, *inicio});
    });
  }
  return *carpetas_.insert(ruta, carpeta);
}

QString CacheGrabaciones::Busca(const QString &rutaGrabalia, FechaHora momento, FechaHora &inicio,
                                int &cuenta) {
  const CarpetaMes &carpeta = Carpeta(rutaGrabalia, momento);
  // Leaves `inicio` and `cuenta` untouched.
  if (!carpeta.existe)
    return {};
  const Grabacion *mejor = nullptr;
  FechaHora mejorInicio;
  for (const Grabacion &g : carpeta.grabaciones)
    if (SuperaGrabacion(g.inicio, momento, mejorInicio)) {
      mejor = &g;
      mejorInicio = g.inicio;
    }
  inicio = mejorInicio;
  cuenta = carpeta.cuenta;
  return mejor ? mejor->archivo : QString();
}

QString CacheGrabaciones::Siguiente(const QString &rutaGrabalia, FechaHora despues, FechaHora hasta,
                                    FechaHora &inicio) {
  QString mejor;
  std::optional<FechaHora> mejorInicio;
  const QDate ultimo = hasta.fecha();
  // Both ends are taken to day 1, so whole months are compared: from 30 January to 1 March the
  // loop visits January, February and March.
  for (QDate mes(despues.fecha().year(), despues.fecha().month(), 1);
       mes <= QDate(ultimo.year(), ultimo.month(), 1); mes = mes.addMonths(1))
    for (const Grabacion &g : Carpeta(rutaGrabalia, FechaHora::de(mes)).grabaciones)
      if (SiguienteMejor(g.inicio, despues, hasta, mejorInicio)) {
        mejor = g.archivo;
        mejorInicio = g.inicio;
      }
  inicio = mejorInicio.value_or(FechaHora());
  return mejor;
}

const CacheGrabaciones::Medida &CacheGrabaciones::Mide(const QString &grabacion) {
  const auto it = medidas_.constFind(grabacion);
  if (it != medidas_.constEnd())
    return *it;
  ++grabacionesMedidas_;
  Medida m;
  // Opening a pipe or a device in place of a recording would hold this thread for good.
  m.error = NoEsArchivoComun(grabacion);
  // The entry keeps the error, with an invalid container and a length of 0.
  if (!m.error.isEmpty())
    return *medidas_.insert(grabacion, m);
  PreparaMp4BoxEnProceso();
  // The container reader is the fallback when the clip tool gives no length, unless the work is
  // being stopped.
  if (const std::optional<DuracionMp4Box> d =
          LeeDuracionMp4Box(QFile::encodeName(grabacion).toStdString()))
    m.contenedor = {true, d->segundos, d->cuadro, d->tic};
  else if (!DebeDetenerse())
    m.contenedor = LeeDuracionContenedor(grabacion);
  // A stopped read is not measured again another way: that would wait on the same file.
  if (!m.contenedor.valida && DebeDetenerse()) {
    m.error = QStringLiteral("Se interrumpió la lectura del archivo.");
    return *medidas_.insert(grabacion, m);
  }
  // Gets the container's measure, valid or not, and reports its failure through `m.error`.
  m.segundos = DuracionGrabacion(grabacion, m.contenedor, m.error);
  return *medidas_.insert(grabacion, m);
}

DuracionContenedor CacheGrabaciones::Contenedor(const QString &grabacion) {
  // The error text is not passed on; the caller tells a failure by `valida`.
  return Mide(grabacion).contenedor;
}

double CacheGrabaciones::Duracion(const QString &grabacion, QString &error) {
  const Medida &m = Mide(grabacion);
  // Overwritten on every call, so a success clears an earlier error.
  error = m.error;
  return m.segundos;
}
