#include "updates/KvnInternetUtils.h"

#include <QSaveFile>

#include <optional>

#include "hilos/KvnProgreso.h"
#include "registro/ErrorSistema.h"
#include "texto/KvnStrings.h"
#include "updates/ClienteHttps.h"
#include "updates/ConfiguracionActualizaciones.h"

namespace {

// Bridges the transfer's events to the progress API: a bar with Cancelar opened as the
// request leaves (a moving bar until the length is known), its maximum the announced length
// when the body starts (0, an unknown length, keeps it moving), moved as bytes arrive, removed
// at the end whatever happened.
class TDummyProgress {
public:
  explicit TDummyProgress(const QString &etiqueta)
      : indice_(ProgresoCrea(0, etiqueta, 3, QStringLiteral("Por favor espere…"), true)) {}
  ~TDummyProgress() {
    if (indice_)
      ProgresoQuita(*indice_);
  }
  TDummyProgress(const TDummyProgress &) = delete;
  TDummyProgress &operator=(const TDummyProgress &) = delete;

  void Inicia(qint64 total) {
    if (indice_)
      ProgresoMaximo(*indice_, int(qBound<qint64>(0, total, kLimiteDescarga)));
  }
  void Avanza(qint64 recibidos) {
    if (indice_)
      ProgresoAsigna(*indice_, int(qMin(recibidos, kLimiteDescarga)));
  }

private:
  std::optional<int> indice_;
};

} // namespace

bool DescargarArchivo(const QString &url, const QString &destino, QString &error,
                      bool mostrarProgreso, bool exigeLargo) {
  error.clear();
  QSaveFile archivo(destino);
  if (!archivo.open(QIODevice::WriteOnly)) {
    error = QStringLiteral("EFCreateError: no se pudo crear \"%1\" (%2)")
                .arg(destino, ResumenTextoSistema(archivo.errorString()));
    return false;
  }
  std::optional<TDummyProgress> progreso;
  OpcionesHttps opciones;
  opciones.limiteBytes = kLimiteDescarga;
  opciones.exigeLargo = exigeLargo;
  opciones.bytesPorSegundoMinimo = VelocidadMinimaDescargaBytesPorSegundo();
  opciones.ventanaMs = VentanaVelocidadDescargaMs();
  opciones.cancelable = mostrarProgreso;
  if (mostrarProgreso) {
    progreso.emplace(QStringLiteral("Descargando ") + NombreDeURL(url));
    opciones.alIniciar = [&progreso](qint64 total) { progreso->Inicia(total); };
    opciones.alAvanzar = [&progreso](qint64 recibidos, qint64) { progreso->Avanza(recibidos); };
  }
  error = GetHttps(url, archivo, opciones);
  progreso.reset();
  if (!error.isEmpty()) {
    archivo.cancelWriting();
    return false;
  }
  if (!archivo.commit()) {
    error = QStringLiteral("EFCreateError: no se pudo guardar \"%1\" (%2)")
                .arg(destino, ResumenTextoSistema(archivo.errorString()));
    return false;
  }
  return true;
}
