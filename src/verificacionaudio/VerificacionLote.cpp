#include "verificacionaudio/VerificacionLote.h"

#include <algorithm>

#include "common/Errores.h"
#include "reportdb/ConexionCabina.h"
#include "sql/KvnDBUtils.h"
#include "verificacionaudio/ArchivosCabina.h"
#include "verificacionaudio/VerificacionAudio.h"

namespace {

// The events' `Archivo`, read from the booth for those that lack it (gap rows have none).
// Empty `error` on success.
void CompletaArchivos(QList<EventoReporte> &eventos, const ConectaCabina &conecta, QString &error) {
  if (std::none_of(eventos.cbegin(), eventos.cend(), FaltaArchivo))
    return;
  try {
    // The caller detects failure only by a non-empty `error`, so a missing connection must always
    // leave some text.
    const std::unique_ptr<TKvnConexion> conexion = conecta ? conecta(error) : nullptr;
    if (!conexion) {
      if (error.isEmpty())
        error = QStringLiteral("No hubo conexión con la cabina.");
      return;
    }
    CompletaArchivosCabina(conexion->db(), eventos);
  } catch (const std::exception &e) {
    error = MensajeDeError(e);
  }
}

} // namespace

ConectaCabina ConexionCabinaEstacion(const QString &estacion, int idEstacion,
                                     const QString &cabinaIP) {
  // Captured by value, since the callable outlives this call's arguments.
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
    QList<EventoReporte> completos = eventos;
    QString error;
    CompletaArchivos(completos, conecta, error);
    QList<EventoAudio> audios;
    for (const EventoReporte &e : completos)
      audios.append({e.fecha, e.duracionMs, e.archivo});
    VerificadorAudio verificador(rutaGrabalia, BibliotecaAudios(carpetaAudios));
    QList<ResultadoAudio> resultados = verificador.Verifica(audios, 0, avance);
    if (!error.isEmpty()) {
      // The events whose file the booth was to give cannot be compared: each says why. The
      // rest (gap rows, events that carried their file) were checked as always.
      ResultadoAudio r;
      r.estado = EstadoAudio::Error;
      r.mensaje =
          QStringLiteral("No se pudo leer de la cabina el archivo de los eventos: ") + error;
      for (qsizetype i = 0; i < completos.size(); ++i)
        if (FaltaArchivo(completos[i]))
          resultados[i] = r;
    }
    return resultados;
  };
}
