/*
 * Picks one recording for a moment by walking its month folder and parsing a start time out of
 * each path. BuscaArchivoGrabalia prepares a thread-local state, DoOnFile updates it as the walk's
 * callback, and the results are copied out before it is cleared. Parsing failures are thrown as
 * exceptions, which InicioDeGrabacion turns into a log entry and an empty value, so one odd name
 * doesn't end the walk.
 */
#include "archivos/VoxetaUtils.h"

#include "archivos/RecorreArchivos.h"
#include "archivos/kvnUtils.h"
#include "common/CarpetaPrograma.h"
#include "common/Errores.h"
#include "registro/kvnDebugUtils.h"
#include "texto/Formatos.h"

#include <QDir>

namespace {

// The state of one lookup: the walk hands DoOnFile only the path.
struct EstadoBusqueda {
  FechaHora momento;
  QString mejorArchivo;
  FechaHora mejorInicio;
  int cuenta = 0;
};
thread_local EstadoBusqueda estado;

int LeeEntero(const QString &texto) {
  bool ok = false;
  const int valor = texto.toInt(&ok);
  if (!ok)
    throw EKvnError(QStringLiteral("EConvertError"),
                    QStringLiteral("'") + texto +
                        QStringLiteral("' no es un número entero válido"));
  return valor;
}

// Start time written in the last 19 characters of the path: YYYYMMDD_HHNNSS.m4a.
FechaHora InicioDeNombre(const QString &archivo) {
  // For "20240315_101000.m4a" the pieces are 2024, 03 and 15, then 10, 10 and 00 from offset 9;
  // the underscore at offset 8 is skipped.
  const QString c = archivo.right(19);
  const int anio = LeeEntero(c.mid(0, 4));
  const int mes = LeeEntero(c.mid(4, 2));
  const int dia = LeeEntero(c.mid(6, 2));
  const int hora = LeeEntero(c.mid(9, 2));
  const int minuto = LeeEntero(c.mid(11, 2));
  const int segundo = LeeEntero(c.mid(13, 2));
  const QDate fecha(anio, mes, dia);
  const QTime tiempo(hora, minuto, segundo);
  if (!fecha.isValid() || !tiempo.isValid())
    throw EKvnError(QStringLiteral("EConvertError"),
                    QStringLiteral("'") + c + QStringLiteral("' no es una fecha y hora válida"));
  return FechaHora::de(fecha, tiempo);
}

} // namespace

std::optional<FechaHora> InicioDeGrabacion(const QString &archivo) {
  try {
    return InicioDeNombre(archivo);
  } catch (const std::exception &e) {
    EscribeLog(QStringLiteral("Silent except: VoxetaUtils.DoOnFile -> ") + ClaseDeError(e) +
                   QStringLiteral(": ") + MensajeDeError(e),
               0);
    return std::nullopt;
  }
}

bool SuperaGrabacion(FechaHora inicio, FechaHora momento, FechaHora mejorInicio) {
  // With a moment of 10:05, a start at 10:00 qualifies but 09:58 doesn't, being in another clock
  // hour. The strict comparison keeps the first file met when two share a start.
  return inicio.fecha() == momento.fecha() && inicio.hora().hour() == momento.hora().hour() &&
         inicio <= momento && inicio > mejorInicio;
}

void DoOnFile(const QString &archivo) {
  ++estado.cuenta;
  const std::optional<FechaHora> inicio = InicioDeGrabacion(archivo);
  if (inicio && SuperaGrabacion(*inicio, estado.momento, estado.mejorInicio)) {
    estado.mejorArchivo = archivo;
    estado.mejorInicio = *inicio;
  }
}

QString BuscaArchivoGrabalia(const QString &rutaGrabalia, FechaHora momento, FechaHora &inicio,
                             int &cuenta) {
  const QString carpetaMes = ConSeparadorFinal(rutaGrabalia) +
                             Formatos::FormateaFechaHora(QStringLiteral("yyyy mm"), momento);
  if (!QDir(carpetaMes).exists())
    return {};
  // The state outlives the call, so each lookup begins with an empty best; the default FechaHora
  // is the floor that the first qualifying start has to exceed.
  estado = EstadoBusqueda{momento, {}, FechaHora(), 0};
  RecorreArchivos(carpetaMes, QStringLiteral(".m4a"), true, DoOnFile, {}, QStringLiteral("*.*"));
  inicio = estado.mejorInicio;
  cuenta = estado.cuenta;
  const QString archivo = estado.mejorArchivo;
  estado = EstadoBusqueda{};
  return archivo;
}
