#include "verificacionaudio/VerificacionLote.h"

#include "common/Errores.h"
#include "reportdb/ConexionCabina.h"
#include "sql/KvnDBUtils.h"
#include "verificacionaudio/ArchivosCabina.h"
#include "verificacionaudio/VerificacionAudio.h"

namespace {

// The events' `Archivo`, read from the booth for those that lack it (gap rows have none).
// Empty `error` on success.
void CompletaArchivos(QList<EventoAudio> &audios, const QList<EventoReporte> &eventos,
                      const ConectaCabina &conecta, QString &error) {
  QList<LlaveEvento> llaves;
  for (const EventoReporte &e : eventos)
    if (e.archivo.isEmpty() && e.id >= 0)
      llaves.append({e.fecha, e.id});
  if (llaves.isEmpty())
    return;
  try {
    const std::unique_ptr<TKvnConexion> conexion = conecta ? conecta(error) : nullptr;
    if (!conexion) {
      if (error.isEmpty())
        error = QStringLiteral("No hubo conexión con la cabina.");
      return;
    }
    const QHash<QString, QString> archivos = LeeArchivosCabina(conexion->db(), llaves);
    for (qsizetype i = 0; i < eventos.size(); ++i)
      if (eventos[i].archivo.isEmpty() && eventos[i].id >= 0)
        audios[i].archivo = archivos.value(ClaveArchivo({eventos[i].fecha, eventos[i].id}));
  } catch (const std::exception &e) {
    error = MensajeDeError(e);
  }
}

} // namespace

ConectaCabina ConexionCabinaEstacion(const QString &estacion, int idEstacion,
                                     const QString &cabinaIP) {
  return [estacion, idEstacion, cabinaIP](QString &error) {
    AvisoUsuario aviso;
    auto conexion = ConectaServer(
        estacion, idEstacion, [cabinaIP](int) { return cabinaIP; }, &aviso);
    error = aviso.texto;
    return conexion;
  };
}

VerificaAudioLote VerificacionAudioLote(const QString &rutaGrabalia, const QString &carpetaAudios,
                                        ConectaCabina conecta) {
  if (carpetaAudios.isEmpty())
    return {};
  return [rutaGrabalia, carpetaAudios, conecta = std::move(conecta)](
             const QList<EventoReporte> &eventos, const std::function<void(int)> &avance) {
    QList<EventoAudio> audios;
    for (const EventoReporte &e : eventos)
      audios.append({e.fecha, e.duracionMs, e.archivo});
    QString error;
    CompletaArchivos(audios, eventos, conecta, error);
    if (!error.isEmpty()) {
      // Without the log's files nothing can be compared: each event says why.
      ResultadoAudio r;
      r.estado = EstadoAudio::Error;
      r.mensaje =
          QStringLiteral("No se pudo leer de la cabina el archivo de los eventos: ") + error;
      if (avance)
        avance(int(eventos.size()));
      return QList<ResultadoAudio>(eventos.size(), r);
    }
    VerificadorAudio verificador(rutaGrabalia, BibliotecaAudios(carpetaAudios));
    return verificador.Verifica(audios, 0, avance);
  };
}
