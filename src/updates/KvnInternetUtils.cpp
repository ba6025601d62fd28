#include "updates/KvnInternetUtils.h"

#include <QSaveFile>

#include <optional>

#include "common/KvnProgreso.h"
#include "common/KvnStrings.h"
#include "updates/ClienteHttps.h"

namespace {

// Bridges the transfer's events to the progress API: a bar opened when the body starts (its
// maximum the announced length; 0, an unknown length, shows a moving bar), moved as bytes
// arrive, removed at the end whatever happened.
class TDummyProgress {
public:
  explicit TDummyProgress(QString etiqueta) : etiqueta_(std::move(etiqueta)) {}
  ~TDummyProgress() {
    if (indice_)
      ProgresoQuita(*indice_);
  }
  TDummyProgress(const TDummyProgress &) = delete;
  TDummyProgress &operator=(const TDummyProgress &) = delete;

  void Inicia(qint64 total) {
    indice_ = ProgresoCrea(int(qBound<qint64>(0, total, kLimiteDescarga)), etiqueta_, 3,
                           QStringLiteral("Por favor espere ..."), false);
  }
  void Avanza(qint64 recibidos) {
    if (indice_)
      ProgresoAsigna(*indice_, int(qMin(recibidos, kLimiteDescarga)));
  }

private:
  QString etiqueta_;
  std::optional<int> indice_;
};

} // namespace

bool DescargarArchivo(const QString &url, const QString &destino, QString &error,
                      bool mostrarProgreso) {
  error.clear();
  QSaveFile archivo(destino);
  if (!archivo.open(QIODevice::WriteOnly)) {
    error = QStringLiteral("EFCreateError: no se pudo crear \"%1\" (%2)")
                .arg(destino, archivo.errorString());
    return false;
  }
  std::optional<TDummyProgress> progreso;
  OpcionesHttps opciones;
  opciones.limiteBytes = kLimiteDescarga;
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
                .arg(destino, archivo.errorString());
    return false;
  }
  return true;
}
