#include "clips/FedatosUtils.h"

#include "audio/KvnDXPlayer.h"
#include "clips/DuracionFedato.h"
#include "clips/HerramientaMp4Box.h"
#include "clips/MP4BoxParams.h"
#include "clips/VoxetaUtils.h"
#include "common/CarpetaPrograma.h"
#include "common/EjecutaYEspera.h"
#include "common/Formatos.h"
#include "common/KvnStrings.h"
#include "common/kvnDebugUtils.h"
#include "common/kvnUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

const QString salto = QStringLiteral("\n");
const QString sangria = QStringLiteral("  ");

QString FechaHoraTexto(FechaHora f) {
  return Formatos::FormateaFechaHora(QStringLiteral("dd/mm/yyyy hh:nn:ss"), f);
}

// The clip takes the recording's extension: the name's own extension (from its last period,
// when that lies in the file-name part) is replaced, or the recording's is appended.
QString ConExtension(const QString &archivo, const QString &extension) {
  const qsizetype punto = archivo.lastIndexOf(QLatin1Char('.'));
  const qsizetype separador =
      std::max(archivo.lastIndexOf(QLatin1Char('/')), archivo.lastIndexOf(QLatin1Char('\\')));
  if (punto >= 0 && punto > separador)
    return archivo.left(punto) + extension;
  return archivo + extension;
}

QString Extension(const QString &archivo) {
  const QString nombre = QFileInfo(archivo).fileName();
  const qsizetype punto = nombre.lastIndexOf(QLatin1Char('.'));
  return punto >= 0 ? nombre.mid(punto) : QString();
}

// Removes what an earlier run left under the name, so that only this run's output can count.
void BorraSiExiste(const QString &archivo) {
  if (QFileInfo::exists(archivo))
    QFile::remove(archivo);
}

void RegistraFallo(const QString &linea, const ResultadoProceso &r) {
  QString texto = linea;
  if (r.iniciado && !r.correcto)
    texto += QStringLiteral(" (código de salida ") + QString::number(r.codigoSalida) +
             (r.salidaError.isEmpty() ? QString() : QStringLiteral(": ") + r.salidaError) +
             QStringLiteral(")");
  EscribeLog(texto);
}

// Deletes the joined file when the call ends, whatever the path out, outside debug mode.
struct BorraUnido {
  QString archivo;
  ~BorraUnido() {
    if (!archivo.isEmpty() && !ModoDebug())
      BorraSiExiste(archivo);
  }
};

} // namespace

void AgregaError(const QString &mensaje, QStringList &errores) {
  const QString item = FormateaOracion(mensaje);
  for (const QString &e : errores)
    if (e.compare(item, Qt::CaseInsensitive) == 0)
      return;
  errores.append(item);
}

double DuracionArchivo(const QString &archivo, QString &error) {
  QObject dueno;
  TKvnDXPlayer reproductor(&dueno);
  reproductor.setAudioDeviceIndex(0);
  reproductor.setAutoCue(true);
  reproductor.setFileName(archivo);
  const double duracion = reproductor.Duration();
  error = reproductor.Error();
  return duracion;
}

namespace {

void ObtenerFedato(const QString &rutaRecibida, QString &archivoFedato, int margen,
                   QStringList &errores, qint64 duracionMs, FechaHora inicio, BorraUnido &unido) {
  if (duracionMs <= 0) {
    AgregaError(QStringLiteral("La duracion del audio es inválida"), errores);
    return;
  }

  const QString plantillaCat = MP4BoxCatParams();
  const QString plantillaSplit = MP4BoxSplitParams();
  const QString exe = MP4BoxExePath();
  if (!QFileInfo(exe).isFile()) {
    AgregaError(QStringLiteral("No se encuentra el archivo ") + exe + QStringLiteral("."), errores);
    return;
  }
  if (rutaRecibida.isEmpty()) {
    AgregaError(QStringLiteral("No se se ha especificado la ruta de los archivos de grabalia."),
                errores);
    return;
  }
  if (!QFileInfo(rutaRecibida).isDir()) {
    AgregaError(QStringLiteral("No se encuentra la ruta de los archivos de grabalia (") +
                    rutaRecibida + QStringLiteral(")."),
                errores);
    return;
  }
  const QString ruta = ConSeparadorFinal(rutaRecibida);
  const QString carpetaMes = ruta + Formatos::FormateaFechaHora(QStringLiteral("yyyy mm"), inicio);
  if (!QFileInfo(carpetaMes).isDir()) {
    AgregaError(QStringLiteral("No se encuentra la ruta de los archivos de grabalia (") +
                    carpetaMes + QStringLiteral(")."),
                errores);
    return;
  }

  // Whole seconds, on exact milliseconds: 30 s is 30, 30.2 s is 31.
  const qint64 n = SegundosHaciaArriba(duracionMs);
  const FechaHora inicioFedato = inicio.masSegundos(-margen);
  const FechaHora finFedato = inicio.masSegundos(n + margen);

  int cuenta = 0;
  FechaHora t1, t2;
  const QString primero = BuscaArchivoGrabalia(ruta, inicioFedato, t1, cuenta);
  const QString ultimo = BuscaArchivoGrabalia(ruta, finFedato, t2, cuenta);
  if (primero.isEmpty() || ultimo.isEmpty()) {
    if (cuenta > 0) {
      if (primero.isEmpty())
        AgregaError(
            QStringLiteral(
                "No se encuentra el archivo .m4a de grabalia en que comienza el spot del:") +
                salto + sangria + FechaHoraTexto(inicio) + QStringLiteral(" (") +
                FechaHoraTexto(inicioFedato) + QStringLiteral(")"),
            errores);
      if (ultimo.isEmpty())
        AgregaError(QStringLiteral(
                        "No se encuentra el archivo .m4a de grabalia en que termina el spot del:") +
                        salto + sangria + FechaHoraTexto(inicio) + QStringLiteral(" (") +
                        FechaHoraTexto(finFedato) + QStringLiteral(")"),
                    errores);
    } else {
      AgregaError(QStringLiteral("No se encontró ningún archivo .m4a en la ruta:") + salto +
                      sangria + QStringLiteral("\"") + carpetaMes + QStringLiteral("\"."),
                  errores);
    }
    return;
  }

  archivoFedato = ConExtension(archivoFedato, Extension(primero));

  const qint64 corteInicio = SegundosHaciaAbajo(t1.msHasta(inicioFedato));
  const qint64 corteFin = SegundosHaciaArriba(t1.msHasta(finFedato));
  const qint64 desplazamientoFin = SegundosHaciaArriba(t2.msHasta(finFedato));
  const QString tiempos =
      QString::number(corteInicio) + QStringLiteral(":") + QString::number(corteFin);

  const QString errorDuracion =
      QStringLiteral("Ocurrió el siguiente error al obtener la duración del archivo de grabalia:");
  QString error;
  double duracion = DuracionGrabacion(primero, error);
  if (!error.isEmpty()) {
    AgregaError(errorDuracion + salto + sangria + primero + salto + sangria + error, errores);
    return;
  }
  if (double(corteInicio) > duracion) {
    AgregaError(QStringLiteral("El archivo de grabalia:") + salto + sangria + primero + salto +
                    sangria +
                    QStringLiteral("No tiene la duracion necesaria para el INICIO del fedato "
                                   "(dura ") +
                    QString::number(qint64(std::trunc(duracion))) +
                    QStringLiteral(" y debe durar mas de ") + QString::number(corteInicio) +
                    QStringLiteral(" segundos)"),
                errores);
    return;
  }
  duracion = DuracionGrabacion(ultimo, error);
  if (!error.isEmpty()) {
    AgregaError(errorDuracion + salto + sangria + ultimo + salto + sangria + error, errores);
    return;
  }
  if (double(desplazamientoFin) > duracion) {
    AgregaError(QStringLiteral("El archivo de grabalia:") + salto + sangria + ultimo + salto +
                    sangria +
                    QStringLiteral("No tiene la duracion necesaria para el FIN del fedato (dura ") +
                    QString::number(qint64(std::trunc(duracion))) +
                    QStringLiteral(" y debe durar mas de ") + QString::number(desplazamientoFin) +
                    QStringLiteral(" segundos)"),
                errores);
    return;
  }

  const QString errorIniciar =
      QStringLiteral("Ocurrió un error al generar los archivos.") + salto +
      QStringLiteral("  Revise que tenga acceso a los archivos de ") + salto +
      QStringLiteral("  Korvan Grabalia y que tenga permisos de escritura en la carpeta destino.");

  QString origen = primero;
  if (primero != ultimo) {
    CarpetaTemporal(); // creates it when missing
    const QString archivoUnido = CarpetaTemporal(true) + NombreSinExtension(archivoFedato) +
                                 QStringLiteral("_tmp") + Extension(archivoFedato);
    unido.archivo = archivoUnido;
    const QString lineaCat =
        QStringLiteral("FedatosUtils.ObtenerFedatoGrabalia Combinar archivos: ") + exe +
        QStringLiteral(" ") + LlenaPlantillaCat(plantillaCat, ultimo, primero, archivoUnido);
    if (ModoDebug())
      EscribeLog(lineaCat);
    BorraSiExiste(archivoUnido);
    const ResultadoProceso r = EjecutaHerramientaMp4Box(
        exe, ArgumentosPlantillaCat(plantillaCat, ultimo, primero, archivoUnido));
    if (!r.iniciado) {
      // Nothing was joined, so there is nothing to cut.
      if (!ModoDebug())
        EscribeLog(lineaCat);
      AgregaError(errorIniciar, errores);
      return;
    }
    if (!r.correcto || !QFileInfo::exists(archivoUnido)) {
      if (!ModoDebug())
        RegistraFallo(lineaCat, r);
      AgregaError(
          QStringLiteral("Hubo un error al crear el archivo temporal para unir dos audios:") +
              salto + sangria + QStringLiteral("\"") + archivoUnido + QStringLiteral("\"."),
          errores);
      return;
    }
    origen = archivoUnido;
  }

  const QString rutaTemp = CarpetaTemporal(false);
  const QString lineaSplit =
      QStringLiteral("FedatosUtils.ObtenerFedatoGrabalia Separar archivos: ") + exe +
      QStringLiteral(" ") +
      LlenaPlantillaSplit(plantillaSplit, tiempos, origen, archivoFedato, rutaTemp);
  if (ModoDebug())
    EscribeLog(lineaSplit);
  BorraSiExiste(archivoFedato);
  const ResultadoProceso r = EjecutaHerramientaMp4Box(
      exe, ArgumentosPlantillaSplit(plantillaSplit, tiempos, origen, archivoFedato, rutaTemp));
  if (!r.iniciado) {
    if (!ModoDebug())
      EscribeLog(lineaSplit);
    AgregaError(errorIniciar, errores);
    return;
  }
  if (!r.correcto || !QFileInfo::exists(archivoFedato)) {
    // A failed run leaves no clip behind, half-written or not.
    if (!r.correcto)
      BorraSiExiste(archivoFedato);
    RegistraFallo(lineaSplit, r);
    AgregaError(QStringLiteral("Ocurrió un error al generar el archivo: \"") + archivoFedato +
                    QStringLiteral("\"."),
                errores);
  } else if (const QString corto =
                 VerificaDuracionFedato(archivoFedato, origen, corteInicio, corteFin);
             !corto.isEmpty()) {
    // A tool that reports success is not taken at its word: a clip of another length is no proof.
    BorraSiExiste(archivoFedato);
    EscribeLog(lineaSplit + QStringLiteral(" (") + corto + QStringLiteral(")"));
    AgregaError(corto, errores);
  }
}

} // namespace

bool ObtenerFedatoGrabalia(const QString &rutaGrabalia, QString &archivoFedato, int margen,
                           QStringList &errores, qint64 duracionMs, FechaHora inicio) {
  BorraUnido unido;
  ObtenerFedato(rutaGrabalia, archivoFedato, margen, errores, duracionMs, inicio, unido);
  return errores.isEmpty();
}
