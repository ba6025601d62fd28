#include "clips/FedatosUtils.h"

#include "archivos/CarpetasDeTrabajo.h"
#include "archivos/NombreReclamado.h"
#include "archivos/kvnUtils.h"
#include "clips/CacheGrabaciones.h"
#include "clips/DuracionFedato.h"
#include "clips/MP4BoxParams.h"
#include "common/CarpetaPrograma.h"
#include "registro/ErrorSistema.h"
#include "registro/kvnDebugUtils.h"
#include "texto/Extension.h"
#include "texto/Formatos.h"
#include "texto/KvnStrings.h"
#include "texto/Plural.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>

#include <sys/stat.h>

namespace {

const QString salto = QStringLiteral("\n");
const QString sangria = QStringLiteral("  ");

QString FechaHoraTexto(FechaHora f) {
  return Formatos::FormateaFechaHora(QStringLiteral("dd/mm/yyyy hh:nn:ss"), f);
}

// The clip takes the recording's extension: the name's own extension (from its last period,
// when that lies in the file-name part) is replaced, or the recording's is appended.
QString ConExtension(const QString &archivo, const QString &extension) {
  // "spot.mp3" with ".m4a" becomes "spot.m4a". In "clips.v2/spot" the last period belongs to the
  // folder, so the result is "clips.v2/spot.m4a".
  const qsizetype punto = archivo.lastIndexOf(QLatin1Char('.'));
  const qsizetype separador =
      std::max(archivo.lastIndexOf(QLatin1Char('/')), archivo.lastIndexOf(QLatin1Char('\\')));
  if (punto >= 0 && punto > separador)
    return archivo.left(punto) + extension;
  return archivo + extension;
}

} // namespace

QString NoEsArchivoComun(const QString &ruta) {
  struct stat datos {};
  // A path that stat cannot examine, such as a missing one, also returns empty; the reason is left
  // to whoever opens it. stat follows links, so a link to a regular file passes.
  if (::stat(QFile::encodeName(ruta).constData(), &datos) != 0 || S_ISREG(datos.st_mode))
    return {};
  const char *tipo = S_ISFIFO(datos.st_mode)   ? "una tubería con nombre"
                     : S_ISDIR(datos.st_mode)  ? "una carpeta"
                     : S_ISSOCK(datos.st_mode) ? "un socket"
                                               : "un dispositivo";
  return QStringLiteral("No es un archivo común (es ") + QString::fromUtf8(tipo) +
         QStringLiteral(").");
}

void AgregaError(const QString &mensaje, QStringList &errores) {
  // The list holds formatted sentences, so the new message is formatted before it is compared;
  // otherwise a repeated one could go unnoticed.
  const QString item = FormateaOracion(mensaje);
  for (const QString &e : errores)
    if (e.compare(item, Qt::CaseInsensitive) == 0)
      return;
  errores.append(item);
}

double DuracionArchivo(const QString &archivo, QString &error) {
  // The kind of file is checked before opening it, because opening a named pipe that nobody writes
  // to would wait without end. Callers must look at the error, since the 0 returned with it is not
  // a length.
  error = NoEsArchivoComun(archivo);
  if (!error.isEmpty())
    return 0;
  return MideArchivoAudio(archivo, error);
}

namespace {

const QString errorDuracion =
    QStringLiteral("Ocurrió el siguiente error al obtener la duración del archivo de grabalia:");

// The length of a recording of the plan; nothing, with the message added, when it cannot be
// read.
std::optional<double> Duracion(CacheGrabaciones &grabaciones, const QString &grabacion,
                               QStringList &errores) {
  QString error;
  const double duracion = grabaciones.Duracion(grabacion, error);
  // The error text decides, not the number, so a failed reading never reaches the plan as a
  // length.
  if (!error.isEmpty()) {
    AgregaError(errorDuracion + salto + sangria + grabacion + salto + sangria + error, errores);
    return std::nullopt;
  }
  return duracion;
}

QString MensajeDuracionCorta(const QString &grabacion, const char *parte, double duracion,
                             qint64 necesaria) {
  return QStringLiteral("El archivo de grabalia:") + salto + sangria + grabacion + salto + sangria +
         QStringLiteral("No tiene la duración necesaria para el ") + QLatin1String(parte) +
         QStringLiteral(" del fedato (dura ") + QString::number(qint64(std::trunc(duracion))) +
         QStringLiteral(" y debe durar más de ") + Plural(necesaria, "segundo", "segundos") + u')';
}

// Checks the recorder path and the month folder of the event; the path with a final
// separator, or nothing.
std::optional<QString> RevisaRutaGrabalia(const QString &ruta, FechaHora inicio,
                                          QStringList &errores) {
  if (ruta.isEmpty()) {
    AgregaError(QStringLiteral("No se ha especificado la ruta de los archivos de grabalia."),
                errores);
    return std::nullopt;
  }
  if (!QFileInfo(ruta).isDir()) {
    AgregaError(QStringLiteral("No se encuentra la ruta de los archivos de grabalia (") + ruta +
                    QStringLiteral(")."),
                errores);
    return std::nullopt;
  }
  const QString conSeparador = ConSeparadorFinal(ruta);
  // The month is that of the event's own start, without the margin: an event at 00:00:05 on 1
  // April 2024 asks for the folder "2024 04", even if its margin reaches back into March.
  const QString carpetaMes =
      conSeparador + Formatos::FormateaFechaHora(QStringLiteral("yyyy mm"), inicio);
  if (!QFileInfo(carpetaMes).isDir()) {
    AgregaError(QStringLiteral("No se encuentra la ruta de los archivos de grabalia (") +
                    carpetaMes + QStringLiteral(")."),
                errores);
    return std::nullopt;
  }
  return conSeparador;
}

// The recordings from `primero` through `ultimo`, each the first to start after the one
// before. The chain always reaches `ultimo`, which starts after `primero`.
QList<TramoFedato> Cadena(CacheGrabaciones &grabaciones, const QString &ruta,
                          const TramoFedato &primero, const TramoFedato &ultimo) {
  QList<TramoFedato> tramos{primero};
  // When the event begins and ends in the same recording the loop does not run and the chain has
  // one element.
  while (tramos.last().archivo != ultimo.archivo) {
    TramoFedato siguiente;
    siguiente.archivo =
        grabaciones.Siguiente(ruta, tramos.last().inicio, ultimo.inicio, siguiente.inicio);
    // With no recording in between, or one that does not start before the last, the chain jumps to
    // `ultimo` itself. Its exact path is what the loop condition compares, so this is also what
    // ends the loop.
    if (siguiente.archivo.isEmpty() || siguiente.inicio >= ultimo.inicio)
      siguiente = ultimo;
    tramos.append(siguiente);
  }
  return tramos;
}

} // namespace

double PlanFedato::InicioCorte() const {
  // The milliseconds, when set, are the same point as corteInicio without its rounding: 25 with
  // 25500 ms gives 25.5.
  return corteInicioMs ? double(*corteInicioMs) / 1000.0 : double(corteInicio);
}

QString PlanFedato::Tiempos() const {
  const QString inicio =
      corteInicioMs ? QString::number(InicioCorte(), 'f', 3) : QString::number(corteInicio);
  return inicio + QStringLiteral(":") + QString::number(corteFin);
}

std::optional<PlanFedato> PlanificaFedato(const QString &rutaGrabalia, const QString &archivoFedato,
                                          int margen, QStringList &errores, qint64 duracionMs,
                                          FechaHora inicio, CacheGrabaciones &grabaciones) {
  if (duracionMs <= 0) {
    AgregaError(QStringLiteral("La duración del audio es inválida"), errores);
    return std::nullopt;
  }
  // The templates are read (and written to the ini file when missing) before anything else.
  MP4BoxCatParams();
  MP4BoxSplitParams();
  const QString exe = MP4BoxExePath();
  if (!QFileInfo(exe).isFile()) {
    AgregaError(QStringLiteral("No se encuentra el archivo ") + exe + QStringLiteral("."), errores);
    return std::nullopt;
  }
  const std::optional<QString> rutaRevisada = RevisaRutaGrabalia(rutaGrabalia, inicio, errores);
  if (!rutaRevisada)
    return std::nullopt;
  const QString ruta = *rutaRevisada;
  // A clip written among the recordings could replace one, and would later pass for one.
  if (EnCarpetaDeGrabaciones(archivoFedato, ruta)) {
    AgregaError(QStringLiteral("El fedato no puede guardarse en la carpeta de las grabaciones:") +
                    salto + sangria + QStringLiteral("\"") + archivoFedato + QStringLiteral("\"."),
                errores);
    return std::nullopt;
  }

  // Whole seconds, on exact milliseconds: 30 s is 30, 30.2 s is 31.
  const qint64 n = SegundosHaciaArriba(duracionMs);
  // The margin widens the stretch at both ends. An event at 10:00:30 lasting 30.2 s with a margin
  // of 5 has n = 31 and runs from 10:00:25 to 10:01:06.
  const FechaHora inicioFedato = inicio.masSegundos(-margen);
  const FechaHora finFedato = inicio.masSegundos(n + margen);

  // Both searches share this count. If it is still zero when one of them fails, the message says
  // that the folder has no recordings, instead of naming the end that was not found.
  int cuenta = 0;
  TramoFedato primero, ultimo;
  primero.archivo = grabaciones.Busca(ruta, inicioFedato, primero.inicio, cuenta);
  ultimo.archivo = grabaciones.Busca(ruta, finFedato, ultimo.inicio, cuenta);
  if (primero.archivo.isEmpty() || ultimo.archivo.isEmpty()) {
    if (cuenta > 0) {
      if (primero.archivo.isEmpty())
        AgregaError(
            QStringLiteral(
                "No se encuentra el archivo .m4a de grabalia en que comienza el evento del:") +
                salto + sangria + FechaHoraTexto(inicio) + QStringLiteral(" (") +
                FechaHoraTexto(inicioFedato) + QStringLiteral(")"),
            errores);
      if (ultimo.archivo.isEmpty())
        AgregaError(
            QStringLiteral(
                "No se encuentra el archivo .m4a de grabalia en que termina el evento del:") +
                salto + sangria + FechaHoraTexto(inicio) + QStringLiteral(" (") +
                FechaHoraTexto(finFedato) + QStringLiteral(")"),
            errores);
    } else {
      AgregaError(QStringLiteral("No se encontró ningún archivo .m4a en la ruta:") + salto +
                      sangria + QStringLiteral("\"") + ruta +
                      Formatos::FormateaFechaHora(QStringLiteral("yyyy mm"), inicio) +
                      QStringLiteral("\"."),
                  errores);
    }
    return std::nullopt;
  }

  PlanFedato plan;
  plan.archivoFedato = ConExtension(archivoFedato, Extension(primero.archivo));
  // The start is rounded down and the end up, so rounding never shortens the clip. For a recording
  // that starts at 10:00:00, a stretch from 10:00:25.500 to 10:01:06.500 gives corteInicio 25,
  // corteInicioMs 25500 and corteFin 67.
  plan.corteInicio = SegundosHaciaAbajo(primero.inicio.msHasta(inicioFedato));
  if (const qint64 ms = primero.inicio.msHasta(inicioFedato); ms != plan.corteInicio * 1000)
    plan.corteInicioMs = ms;
  plan.corteFin = SegundosHaciaArriba(primero.inicio.msHasta(finFedato));
  // The same end counted from the last recording's start, as its length and its stretch are
  // measured from there and not from the first recording.
  const qint64 desplazamientoFin = SegundosHaciaArriba(ultimo.inicio.msHasta(finFedato));

  const std::optional<double> duracionPrimero = Duracion(grabaciones, primero.archivo, errores);
  if (!duracionPrimero)
    return std::nullopt;
  // Only the starting point has to lie within the first recording here. That it lasts long enough
  // is checked by the end test when it is the only one, and by the loop over the joins when others
  // follow.
  if (double(plan.corteInicio) > *duracionPrimero) {
    AgregaError(MensajeDuracionCorta(primero.archivo, "INICIO", *duracionPrimero, plan.corteInicio),
                errores);
    return std::nullopt;
  }
  const std::optional<double> duracionUltimo = Duracion(grabaciones, ultimo.archivo, errores);
  if (!duracionUltimo)
    return std::nullopt;
  if (double(desplazamientoFin) > *duracionUltimo) {
    AgregaError(MensajeDuracionCorta(ultimo.archivo, "FIN", *duracionUltimo, desplazamientoFin),
                errores);
    return std::nullopt;
  }

  plan.tramos = Cadena(grabaciones, ruta, primero, ultimo);
  // Each recording must run until the next one starts; a second is allowed for the names'
  // whole seconds.
  for (qsizetype i = 0; i + 1 < plan.tramos.size(); ++i) {
    // The last recording is left out of this loop: nothing follows it, and its length was already
    // checked against the end of the cut.
    TramoFedato &t = plan.tramos[i];
    const TramoFedato &siguiente = plan.tramos[i + 1];
    const std::optional<double> duracion =
        i == 0 ? duracionPrimero : Duracion(grabaciones, t.archivo, errores);
    if (!duracion)
      return std::nullopt;
    // A recording from 10:00:00 lasting 3599.2 s ends at 10:59:59.200. If the next starts at
    // 11:00:00 the gap is 800 ms and passes, while a length of 3598.9 s leaves 1100 ms and fails.
    // An overlap gives a negative gap and passes.
    const FechaHora fin = t.inicio.masMs(qint64(std::floor(*duracion * 1000.0)));
    if (fin.msHasta(siguiente.inicio) > FechaHora::msPorSegundo) {
      AgregaError(QStringLiteral("Falta la grabación del ") + FechaHoraTexto(fin) +
                      QStringLiteral(" al ") + FechaHoraTexto(siguiente.inicio) +
                      QStringLiteral(" para el evento del:") + salto + sangria +
                      FechaHoraTexto(inicio) + QStringLiteral(" (") + FechaHoraTexto(inicioFedato) +
                      QStringLiteral(" a ") + FechaHoraTexto(finFedato) + QStringLiteral(")"),
                  errores);
      return std::nullopt;
    }
    // The stretch stops where the next recording starts, even if this one runs longer, so an
    // overlap is not counted twice.
    t.hasta = SegundosHaciaArriba(t.inicio.msHasta(siguiente.inicio));
  }
  plan.tramos.first().desde = plan.corteInicio;
  // With one recording the first and last elements are the same, and corteFin is counted from its
  // start.
  plan.tramos.last().hasta = plan.tramos.size() == 1 ? plan.corteFin : desplazamientoFin;
  return plan;
}

std::optional<PlanFedato> PlanificaFedato(const QString &rutaGrabalia, const QString &archivoFedato,
                                          int margen, QStringList &errores, qint64 duracionMs,
                                          FechaHora inicio) {
  CacheGrabaciones grabaciones;
  return PlanificaFedato(rutaGrabalia, archivoFedato, margen, errores, duracionMs, inicio,
                         grabaciones);
}

namespace {

// The result is taken by value with what was filled in so far, so a failed run still returns its
// plan, which ObtenerFedatoGrabalia reads for the clip's name.
ResultadoFedato Falla(ResultadoFedato r, TipoErrorFedato tipo, const QString &mensaje) {
  r.error = tipo;
  AgregaError(mensaje, r.mensajes);
  return r;
}

// The message for a folder of the run that could not be made (a QTemporaryDir that failed has
// no path: the one tried is named).
QString SinCarpeta(const QString &ruta, const QString &motivo) {
  return QStringLiteral("No fue posible crear la carpeta temporal:") + salto + sangria +
         QStringLiteral("\"") + ruta + QStringLiteral("\" (") + motivo + QStringLiteral(").");
}

} // namespace

ResultadoFedato EjecutaPlanFedato(const PlanFedato &plan, CacheGrabaciones &grabaciones,
                                  const QMap<QString, QString> &etiquetas) {
  // The cutter is owned here and lives until the run that uses it has returned.
  const std::unique_ptr<CortadorFedato> cortador = CortadorConfigurado();
  return EjecutaPlanFedato(plan, grabaciones, etiquetas, *cortador);
}

ResultadoFedato EjecutaPlanFedato(const PlanFedato &plan, CacheGrabaciones &grabaciones,
                                  const QMap<QString, QString> &etiquetas,
                                  CortadorFedato &cortador) {
  ResultadoFedato r;
  r.plan = plan;
  // A folder of this run's own: two runs cutting clips of the same name at once never share a
  // temporary file.
  FallaCarpetaTemporal falla;
  const QString base = CarpetaTemporal(true, &falla);
  if (base.isEmpty())
    return Falla(r, TipoErrorFedato::Destino, SinCarpeta(falla.ruta, falla.motivo));
  // Named after this process, so that a later run removes it if this one is killed; the one
  // that debug mode keeps on purpose is not named so.
  const QString prefijo = QStringLiteral("fedato-");
  LimpiaCarpetasDeTrabajo(base, prefijo);
  const QString plantilla = ModoDebug() ? base + prefijo + QStringLiteral("XXXXXX")
                                        : PlantillaCarpetaDeTrabajo(base, prefijo);
  QTemporaryDir temporal(plantilla);
  if (!temporal.isValid())
    return Falla(r, TipoErrorFedato::Destino,
                 SinCarpeta(plantilla, ResumenTextoSistema(temporal.errorString())));
  if (ModoDebug()) {
    temporal.setAutoRemove(false);
    EscribeLog(QStringLiteral("FedatosUtils.ObtenerFedatoGrabalia Carpeta temporal: ") +
               temporal.path());
  }

  // The clip is cut under its name into a private folder beside where it goes (the same file
  // system), checked there, and only then given its name in the folder: nothing of the folder is
  // replaced or removed, whatever appeared there since the name was chosen.
  const QString &destino = plan.archivoFedato;
  const QString carpetaDestino = QFileInfo(destino).absolutePath();
  // Named after this process too: a run killed half-way leaves it, the next one removes it.
  LimpiaCarpetasDeTrabajo(carpetaDestino, QStringLiteral(".fedato-"));
  QTemporaryDir privada(PlantillaCarpetaDeTrabajo(carpetaDestino, QStringLiteral(".fedato-")));
  if (!privada.isValid()) {
    QString motivo = QStringLiteral("No existe la carpeta de destino: ") + carpetaDestino;
    if (QFileInfo(carpetaDestino).isDir())
      motivo = QStringLiteral("No se puede escribir en la carpeta de destino: ") + carpetaDestino +
               QStringLiteral(" (") + ResumenTextoSistema(privada.errorString()) +
               QStringLiteral(")");
    return Falla(r, TipoErrorFedato::Destino,
                 QStringLiteral("Ocurrió un error al generar el archivo: \"") + destino +
                     QStringLiteral("\".") + salto + sangria + motivo);
  }
  const QString salida = ConSeparadorFinal(privada.path()) + QFileInfo(destino).fileName();

  r.cortado = QDateTime::currentDateTimeUtc();
  const CorteHecho hecho =
      cortador.Corta(plan, salida, destino, temporal.path(), etiquetas, grabaciones);
  if (!hecho.Correcto())
    return Falla(r, hecho.error, hecho.mensaje);
  // A tool that reports success is not taken at its word: a clip of another length is no proof.
  DuracionContenedor clip;
  if (const QString corto = VerificaDuracionFedato(
          salida, hecho.origen, plan.InicioCorte(), double(plan.corteFin), &clip, destino,
          hecho.decodificado ? &*hecho.decodificado : nullptr);
      !corto.isEmpty()) {
    EscribeLog(QStringLiteral("FedatosUtils.ObtenerFedatoGrabalia ") + salida +
               QStringLiteral(" (") + corto + QStringLiteral(")"));
    return Falla(r, TipoErrorFedato::Verificacion, corto);
  }
  // Hashed where no one else can reach it: the bytes that the name will hold.
  const HuellaArchivo huella = CalculaHuella(salida);
  QString error;
  const QString reclamado = ReclamaNombreLibre(salida, destino, error);
  if (reclamado.isEmpty()) {
    EscribeLog(QStringLiteral("FedatosUtils.ObtenerFedatoGrabalia ") + salida +
               QStringLiteral(" (") + error + QStringLiteral(")"));
    return Falla(r, TipoErrorFedato::Destino, error);
  }
  r.corte = {cortador.Etiqueta() && !etiquetas.isEmpty(), clip.segundos, reclamado, huella};
  r.plan->archivoFedato = reclamado;
  return r;
}

ResultadoFedato ExtraeFedato(const PeticionFedato &p, CacheGrabaciones &grabaciones) {
  ResultadoFedato r;
  QStringList errores;
  const std::optional<PlanFedato> plan = PlanificaFedato(
      p.rutaGrabalia, p.archivoFedato, p.margen, errores, p.duracionMs, p.inicio, grabaciones);
  // This is the failure that leaves r.plan empty; later ones return the plan with the error.
  if (!plan) {
    r.error = TipoErrorFedato::Plan;
    r.mensajes = errores;
    return r;
  }
  // The tags are asked for after planning because they are made from the plan. A request without a
  // tag function gets an empty map.
  return EjecutaPlanFedato(*plan, grabaciones,
                           p.etiquetas ? p.etiquetas(*plan) : QMap<QString, QString>());
}

bool ObtenerFedatoGrabalia(const QString &rutaGrabalia, QString &archivoFedato, int margen,
                           QStringList &errores, qint64 duracionMs, FechaHora inicio,
                           CacheGrabaciones &grabaciones) {
  const ResultadoFedato r =
      ExtraeFedato({rutaGrabalia, archivoFedato, margen, duracionMs, inicio, {}}, grabaciones);
  // The caller's name is replaced by the one really used, or, after a failed run, by the planned
  // one with the recording's extension. If planning failed it stays untouched.
  if (r.Correcto())
    archivoFedato = r.archivo();
  else if (r.plan)
    archivoFedato = r.plan->archivoFedato;
  for (const QString &e : r.mensajes)
    AgregaError(e, errores);
  // The answer depends on the whole list, so it must come in empty: a message left from an earlier
  // call gives false even when the clip was made.
  return errores.isEmpty();
}

bool ObtenerFedatoGrabalia(const QString &rutaGrabalia, QString &archivoFedato, int margen,
                           QStringList &errores, qint64 duracionMs, FechaHora inicio) {
  // This cache ends with the call, so a caller with several events should use the overload that
  // takes one.
  CacheGrabaciones grabaciones;
  return ObtenerFedatoGrabalia(rutaGrabalia, archivoFedato, margen, errores, duracionMs, inicio,
                               grabaciones);
}
