#include "clips/ManifiestoLote.h"

#include "archivos/NombreReclamado.h"
#include "clips/EtiquetasFedato.h"
#include "clips/GeneracionLote.h"
#include "clips/HerramientaMp4Box.h"
#include "clips/MP4BoxParams.h"
#include "common/CarpetaPrograma.h"
#include "common/Versiones.h"
#include "firma/FirmaPaquete.h"
#include "hilos/Traspaso.h"
#include "pagina/PaginaPaquete.h"
#include "registro/ErrorSistema.h"
#include "registro/kvnDebugUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QThread>
#include <QThreadPool>

#include <future>
#include <memory>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The account the batch runs under, as the system knows it; the environment only where the
// system has no name for it.
QString Usuario() {
  std::vector<char> memoria(16384);
  passwd entrada{};
  passwd *hallada = nullptr;
  if (::getpwuid_r(::geteuid(), &entrada, memoria.data(), memoria.size(), &hallada) == 0 &&
      hallada && hallada->pw_name && *hallada->pw_name)
    return QString::fromLocal8Bit(hallada->pw_name);
  for (const char *v : {"USER", "LOGNAME", "USERNAME"})
    if (const QString u = qEnvironmentVariable(v); !u.isEmpty())
      return u;
  return {};
}

// The days of the batch: the ones shown, or else the rows' first and last.
std::pair<QDate, QDate> Periodo(const PeticionLote &p) {
  if (p.desde.isValid() && p.hasta.isValid())
    return {p.desde, p.hasta};
  QDate desde, hasta;
  for (const FilaLote &f : p.filas) {
    const QDate d = f.evento.fecha.fecha();
    desde = desde.isValid() ? std::min(desde, d) : d;
    hasta = hasta.isValid() ? std::max(hasta, d) : d;
  }
  return {desde, hasta};
}

Manifiesto::Fedato FedatoDelLote(const Manifiesto::Estacion &estacion, const FedatoLote &f,
                                 HuellasArchivos &huellas) {
  Manifiesto::Fedato r;
  r.estacion = estacion;
  r.evento = Manifiesto::Evento::De(f.evento);
  for (const TramoFedato &t : f.plan.tramos) {
    const HuellaArchivo h = huellas.De(t.archivo);
    r.grabaciones.append(
        {QFileInfo(t.archivo).fileName(), t.archivo, h.tamano, h.sha256, t.desde, t.hasta});
  }
  // The bytes written under the clip's name, hashed before it took it.
  const HuellaArchivo &clip = f.corte.huella;
  const qint64 n = SegundosHaciaArriba(f.evento.duracionMs);
  r.archivo = QFileInfo(f.plan.archivoFedato).fileName();
  // The stretch cut: around the logged start, or around where the audio aired; then the
  // logged stretch is kept beside it.
  const FechaHora inicio = f.inicioAire.value_or(f.evento.fecha);
  r.inicio = inicio.masSegundos(-f.margen);
  r.fin = inicio.masSegundos(n + f.margen);
  if (f.inicioAire) {
    r.inicioRegistro = f.evento.fecha.masSegundos(-f.margen);
    r.finRegistro = f.evento.fecha.masSegundos(n + f.margen);
  }
  r.audio = Manifiesto::Audio::De(f.audio);
  r.margen = f.margen;
  r.duracionMedida = f.corte.segundos;
  r.tamano = clip.tamano;
  r.sha256 = clip.sha256;
  r.etiquetado = f.corte.etiquetado;
  return r;
}

// One of the manifest's files under a temporary name in the folder, whole; nothing on failure.
std::unique_ptr<QTemporaryFile> EscribeTemporal(const QString &carpeta, const QByteArray &datos,
                                                QString &error) {
  auto f = std::make_unique<QTemporaryFile>(ConSeparadorFinal(carpeta) +
                                            QStringLiteral(".manifiesto_XXXXXX.part"));
  QString motivo;
  if (!f->open())
    motivo = ResumenTextoSistema(f->errorString());
  else
    EscribeCompleto(*f, datos, motivo);
  if (!motivo.isEmpty()) {
    error = QStringLiteral("No se pudo escribir el manifiesto en la carpeta \"") + carpeta +
            QStringLiteral("\" (") + motivo + QStringLiteral(").");
    return nullptr;
  }
  f->close();
  // Readable like any other document of the folder, not only by its owner.
  f->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                    QFileDevice::ReadOther);
  return f;
}

} // namespace

struct HuellasArchivos::Datos {
  QThreadPool hilos;
  QHash<QString, std::shared_future<HuellaArchivo>> pedidas;
  std::function<HuellaArchivo(const QString &)> huella;
};

HuellasArchivos::HuellasArchivos(std::function<HuellaArchivo(const QString &)> huella)
    : d_(std::make_unique<Datos>()) {
  d_->huella = std::move(huella);
  // The batch's own thread keeps cutting meanwhile: hashing takes the other processors.
  d_->hilos.setMaxThreadCount(qMax(1, QThread::idealThreadCount() - 1));
}

HuellasArchivos::~HuellasArchivos() {
  d_->hilos.waitForDone();
}

void HuellasArchivos::Pide(const QString &archivo) {
  if (d_->pedidas.contains(archivo))
    return;
  auto tarea = std::make_shared<std::packaged_task<HuellaArchivo()>>(
      [archivo, huella = d_->huella] { return huella ? huella(archivo) : CalculaHuella(archivo); });
  d_->pedidas.insert(archivo, tarea->get_future().share());
  IniciaEnPool(d_->hilos, [tarea] { (*tarea)(); });
}

HuellaArchivo HuellasArchivos::De(const QString &archivo) {
  Pide(archivo);
  return d_->pedidas.value(archivo).get();
}

Manifiesto ManifiestoDelLote(const PeticionLote &p, const ResultadoLote &r,
                             const QDateTime &generado, HuellasArchivos &huellas) {
  Manifiesto m;
  m.estacion = {p.idEstacion, p.nombreEstacion};
  for (const FedatoLote &f : r.hechos)
    m.fedatos.append(FedatoDelLote(m.estacion, f, huellas));
  for (const FalloLote &f : r.fallos)
    m.fallidos.append(
        {m.estacion, Manifiesto::Evento::De(f.evento), f.mensaje, Manifiesto::Audio::De(f.audio)});
  m.programa = QStringLiteral(FEDATOS_PRODUCTO);
  m.versionPrograma = VersionPrograma();
  const QString exe = MP4BoxExePath();
  m.herramientaIntegrada = EsMp4BoxPropio(exe);
  m.herramienta =
      m.herramientaIntegrada ? QStringLiteral("mp4box (Fedatos)") : QFileInfo(exe).fileName();
  m.versionHerramienta = m.herramientaIntegrada ? VersionPrograma() : VersionDeArchivo(exe);
  m.equipo = QSysInfo::machineHostName();
  m.usuario = Usuario();
  m.generado = generado.toOffsetFromUtc(generado.offsetFromUtc()).toString(Qt::ISODate);
  std::tie(m.desde, m.hasta) = Periodo(p);
  m.margen = p.margen ? p.margen() : 0;
  m.carpeta = r.carpeta;
  m.cancelado = r.cancelado;
  return m;
}

namespace {

// The manifest's two files, whole, under the batch's names.
QString EscribeArchivosManifiesto(const QString &carpeta, const QByteArray &bytesJson,
                                  const QByteArray &bytesCsv, const QDateTime &generado,
                                  QString &error) {
  const QString base = ConSeparadorFinal(carpeta) + QStringLiteral("manifiesto_") +
                       generado.toString(QStringLiteral("yyyyMMdd_HHmmss"));
  const auto nombre = [&base](int n) -> QString {
    return n <= 1 ? base : base + u'_' + QString::number(n);
  };
  const std::unique_ptr<QTemporaryFile> json = EscribeTemporal(carpeta, bytesJson, error);
  if (!json)
    return {};
  const std::unique_ptr<QTemporaryFile> csv = EscribeTemporal(carpeta, bytesCsv, error);
  // The JSON claims the pair's name, passing over a name whose CSV a file already holds; its CSV
  // then takes the same name (a batch that meets another takes the next).
  const QString rutaJson = ReclamaNombre(
      json->fileName(),
      [&nombre](int n) -> QString {
        for (;; ++n)
          if (!QFileInfo::exists(nombre(n) + QStringLiteral(".csv")))
            return nombre(n) + QStringLiteral(".json");
      },
      error);
  if (rutaJson.isEmpty())
    return {};
  json->setAutoRemove(false);
  // Without its CSV the JSON still holds every row: it stays, and the error is reported.
  if (csv) {
    const QString rutaCsv = rutaJson.chopped(5) + QStringLiteral(".csv");
    if (!ReclamaNombre(
             csv->fileName(), [&rutaCsv](int n) -> QString { return n == 1 ? rutaCsv : QString(); },
             error)
             .isEmpty())
      csv->setAutoRemove(false);
  }
  return rutaJson;
}

} // namespace

QString EscribeManifiesto(const QString &carpeta, const Manifiesto &manifiesto,
                          const QDateTime &generado, QString &error) {
  return EscribeArchivosManifiesto(carpeta,
                                   QJsonDocument(manifiesto.Json()).toJson(QJsonDocument::Indented),
                                   manifiesto.Csv(), generado, error);
}

QString EscribeManifiesto(const QString &carpeta, const QJsonObject &manifiesto,
                          const QDateTime &generado, QString &error) {
  return EscribeArchivosManifiesto(carpeta,
                                   QJsonDocument(manifiesto).toJson(QJsonDocument::Indented),
                                   Manifiesto::DeJson(manifiesto).Csv(), generado, error);
}

QString GeneraPaquetePrueba(const PeticionLote &peticion, ResultadoLote &resultado,
                            HuellasArchivos &huellas) {
  if (resultado.carpeta.isEmpty() || (resultado.hechos.isEmpty() && resultado.fallos.isEmpty()))
    return {};
  const QDateTime generado = QDateTime::currentDateTime();
  QString error;
  const QString manifiesto =
      EscribeManifiesto(resultado.carpeta,
                        ManifiestoDelLote(peticion, resultado, generado, huellas), generado, error);
  if (!error.isEmpty()) {
    EscribeLog(QStringLiteral("ManifiestoLote.GeneraPaquetePrueba ") + error);
    AgregaError(error, resultado.errores);
  }
  if (manifiesto.isEmpty())
    return {};
  // Signed (and stamped) before the affidavits, which print the signer's fingerprint.
  const FirmaLote firma = FirmaManifiestoLote(manifiesto);
  resultado.avisosFirma = firma.avisos;
  if (!firma.error.isEmpty())
    AgregaError(firma.error, resultado.errores);
  // The advertiser's page, after the signature and stamp that it shows.
  if (const QString pagina = EscribePaginaPaquete(manifiesto); !pagina.isEmpty())
    AgregaError(pagina, resultado.errores);
  // The affidavits per advertiser, from the manifest just written: the paper names its hash.
  if (peticion.constancias) {
    error.clear();
    resultado.constancias = peticion.constancias(manifiesto, &error);
    if (!error.isEmpty()) {
      resultado.constanciasCompletas = false;
      EscribeLog(QStringLiteral("ManifiestoLote.GeneraPaquetePrueba ") + error);
      AgregaError(error, resultado.errores);
    }
  }
  return manifiesto;
}
