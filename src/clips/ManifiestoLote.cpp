#include "clips/ManifiestoLote.h"

#include "clips/EtiquetasFedato.h"
#include "clips/GeneracionLote.h"
#include "clips/HerramientaMp4Box.h"
#include "clips/MP4BoxParams.h"
#include "clips/NombreReclamado.h"
#include "common/CarpetaPrograma.h"
#include "common/Versiones.h"
#include "common/kvnDebugUtils.h"
#include "firma/FirmaPaquete.h"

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

QJsonObject Herramienta() {
  const QString exe = MP4BoxExePath();
  if (EsMp4BoxPropio(exe))
    return {{QStringLiteral("nombre"), QStringLiteral("mp4box (Fedatos)")},
            {QStringLiteral("version"), VersionPrograma()},
            {QStringLiteral("integrada"), true}};
  return {{QStringLiteral("nombre"), QFileInfo(exe).fileName()},
          {QStringLiteral("version"), VersionDeArchivo(exe)},
          {QStringLiteral("integrada"), false}};
}

// The days of the batch: the ones shown, or else the rows' first and last.
std::pair<QDate, QDate> Periodo(const PeticionLote &p) {
  if (p.desde.isValid() && p.hasta.isValid())
    return {p.desde, p.hasta};
  QDate desde, hasta;
  for (const FilaLote &f : p.filas) {
    const QDate d = f.fecha.fecha();
    desde = desde.isValid() ? std::min(desde, d) : d;
    hasta = hasta.isValid() ? std::max(hasta, d) : d;
  }
  return {desde, hasta};
}

QJsonObject FedatoJson(const QJsonObject &estacion, const FedatoLote &f, HuellasArchivos &huellas) {
  QJsonArray grabaciones;
  for (const TramoFedato &t : f.plan.tramos) {
    const HuellaArchivo h = huellas.De(t.archivo);
    grabaciones.append(QJsonObject{{QStringLiteral("archivo"), QFileInfo(t.archivo).fileName()},
                                   {QStringLiteral("ruta"), t.archivo},
                                   {QStringLiteral("tamano"), h.tamano},
                                   {QStringLiteral("sha256"), h.sha256},
                                   {QStringLiteral("desde"), t.desde},
                                   {QStringLiteral("hasta"), t.hasta}});
  }
  // The bytes written under the clip's name, hashed before it took it.
  const HuellaArchivo &clip = f.corte.huella;
  const qint64 n = SegundosHaciaArriba(f.duracionMs);
  return {
      {QStringLiteral("estacion"), estacion},
      {QStringLiteral("evento"), EventoJson(f.evento, f.inicio, f.duracionMs)},
      {QStringLiteral("archivo"), QFileInfo(f.plan.archivoFedato).fileName()},
      {QStringLiteral("inicio"), FechaIso(f.inicio.masSegundos(-f.margen))},
      {QStringLiteral("fin"), FechaIso(f.inicio.masSegundos(n + f.margen))},
      {QStringLiteral("margen"), f.margen},
      {QStringLiteral("duracion_medida"), f.corte.segundos},
      {QStringLiteral("tamano"), clip.tamano},
      {QStringLiteral("sha256"), clip.sha256},
      {QStringLiteral("etiquetado"), f.corte.etiquetado},
      {QStringLiteral("grabaciones"), grabaciones},
  };
}

// Texts come from the booth's log and the messages: one that a spreadsheet would take for a
// formula ("=", "+", "-", "@" or a control character first) is marked as text with a quote.
QString ComoTexto(const QString &t) {
  static const QString inicioFormula = QStringLiteral("=+-@\t\r");
  return !t.isEmpty() && inicioFormula.contains(t.front()) ? u'\'' + t : t;
}

// A CSV field: quoted when it holds the separator, a quote or a line break.
QString Campo(const QString &texto) {
  if (!texto.contains(u',') && !texto.contains(u'"') && !texto.contains(u'\n') &&
      !texto.contains(u'\r'))
    return texto;
  return u'"' + QString(texto).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
}

QString Texto(const QJsonValue &v) {
  switch (v.type()) {
  case QJsonValue::Bool:
    return v.toBool() ? QStringLiteral("sí") : QStringLiteral("no");
  case QJsonValue::Double: {
    const double d = v.toDouble();
    return d == std::floor(d) && std::abs(d) < 1e15 ? QString::number(qint64(d))
                                                    : QString::number(d, 'f', 3);
  }
  default:
    return ComoTexto(v.toString());
  }
}

// Date-times as a spreadsheet reads them: "2024-03-15 10:30:00".
QString FechaCsv(const QJsonValue &v) {
  return v.toString().replace(u'T', u' ');
}

QStringList FilaCsv(const QString &estado, const QJsonObject &estacion, const QJsonObject &evento,
                    const QJsonObject &fedato, const QString &mensaje) {
  QStringList tramos;
  for (const QJsonValue &g : fedato.value(QStringLiteral("grabaciones")).toArray()) {
    const QJsonObject o = g.toObject();
    tramos << o.value(QStringLiteral("archivo")).toString() + QStringLiteral(" [") +
                  Texto(o.value(QStringLiteral("desde"))) + u'-' +
                  Texto(o.value(QStringLiteral("hasta"))) + QStringLiteral("] ") +
                  o.value(QStringLiteral("sha256")).toString();
  }
  auto ev = [&evento](const char *k) { return evento.value(QLatin1String(k)); };
  auto fe = [&fedato](const char *k) { return fedato.value(QLatin1String(k)); };
  return {estado,
          Texto(estacion.value(QStringLiteral("id"))),
          Texto(estacion.value(QStringLiteral("nombre"))),
          Texto(ev("id_log")),
          FechaCsv(ev("inicio")),
          FechaCsv(ev("fin")),
          Texto(ev("duracion")),
          Texto(ev("clave")),
          Texto(ev("descripcion")),
          Texto(ev("titulo")),
          Texto(ev("tipo_audio")),
          Texto(ev("clase")),
          Texto(ev("fuente")),
          Texto(fe("archivo")),
          FechaCsv(fe("inicio")),
          FechaCsv(fe("fin")),
          Texto(fe("margen")),
          Texto(fe("duracion_medida")),
          Texto(fe("tamano")),
          Texto(fe("sha256")),
          fedato.isEmpty() ? QString() : Texto(fe("etiquetado")),
          tramos.join(QStringLiteral(" | ")),
          ComoTexto(mensaje)};
}

// One of the manifest's files under a temporary name in the folder, whole; nothing on failure.
std::unique_ptr<QTemporaryFile> EscribeTemporal(const QString &carpeta, const QByteArray &datos,
                                                QString &error) {
  auto f = std::make_unique<QTemporaryFile>(ConSeparadorFinal(carpeta) +
                                            QStringLiteral(".manifiesto_XXXXXX.part"));
  QString motivo;
  if (!f->open())
    motivo = f->errorString();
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
};

HuellasArchivos::HuellasArchivos() : d_(std::make_unique<Datos>()) {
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
      [archivo] { return CalculaHuella(archivo); });
  d_->pedidas.insert(archivo, tarea->get_future().share());
  d_->hilos.start([tarea] { (*tarea)(); });
}

HuellaArchivo HuellasArchivos::De(const QString &archivo) {
  Pide(archivo);
  return d_->pedidas.value(archivo).get();
}

QJsonObject ManifiestoJson(const PeticionLote &p, const ResultadoLote &r, const QDateTime &generado,
                           HuellasArchivos &huellas) {
  const QJsonObject estacion = EstacionJson(p.idEstacion, p.nombreEstacion);
  QJsonArray fedatos;
  for (const FedatoLote &f : r.hechos)
    fedatos.append(FedatoJson(estacion, f, huellas));
  QJsonArray fallidos;
  for (const FalloLote &f : r.fallos)
    fallidos.append(
        QJsonObject{{QStringLiteral("estacion"), estacion},
                    {QStringLiteral("evento"), EventoJson(f.evento, f.inicio, f.duracionMs)},
                    {QStringLiteral("mensaje"), f.mensaje}});
  const auto [desde, hasta] = Periodo(p);
  return {
      {QStringLiteral("formato"), formatoManifiesto},
      {QStringLiteral("programa"),
       QJsonObject{{QStringLiteral("nombre"), QStringLiteral(FEDATOS_PRODUCTO)},
                   {QStringLiteral("version"), VersionPrograma()}}},
      {QStringLiteral("herramienta"), Herramienta()},
      {QStringLiteral("equipo"), QSysInfo::machineHostName()},
      {QStringLiteral("usuario"), Usuario()},
      {QStringLiteral("generado"),
       generado.toOffsetFromUtc(generado.offsetFromUtc()).toString(Qt::ISODate)},
      {QStringLiteral("estacion"), estacion},
      {QStringLiteral("periodo"),
       QJsonObject{{QStringLiteral("desde"), desde.toString(QStringLiteral("yyyy-MM-dd"))},
                   {QStringLiteral("hasta"), hasta.toString(QStringLiteral("yyyy-MM-dd"))}}},
      {QStringLiteral("margen"), p.margen ? p.margen() : 0},
      {QStringLiteral("carpeta"), r.carpeta},
      {QStringLiteral("cancelado"), r.cancelado},
      {QStringLiteral("fedatos"), fedatos},
      {QStringLiteral("fallidos"), fallidos},
  };
}

QByteArray ManifiestoCsv(const QJsonObject &m) {
  static const char *const encabezado =
      "estado,estacion_id,estacion,id_log,evento_inicio,evento_fin,duracion,clave,descripcion,"
      "titulo,tipo_audio,clase,fuente,archivo,inicio,fin,margen,duracion_medida,tamano,sha256,"
      "etiquetado,grabaciones,mensaje";
  QStringList lineas{QString::fromLatin1(encabezado)};
  auto agrega = [&lineas](const QStringList &campos) {
    QStringList c;
    for (const QString &t : campos)
      c << Campo(t);
    lineas << c.join(u',');
  };
  for (const QJsonValue &v : m.value(QStringLiteral("fedatos")).toArray()) {
    const QJsonObject f = v.toObject();
    agrega(FilaCsv(QStringLiteral("generado"), f.value(QStringLiteral("estacion")).toObject(),
                   f.value(QStringLiteral("evento")).toObject(), f, {}));
  }
  for (const QJsonValue &v : m.value(QStringLiteral("fallidos")).toArray()) {
    const QJsonObject f = v.toObject();
    agrega(FilaCsv(QStringLiteral("fallido"), f.value(QStringLiteral("estacion")).toObject(),
                   f.value(QStringLiteral("evento")).toObject(), {},
                   f.value(QStringLiteral("mensaje")).toString()));
  }
  // Line ends as spreadsheets expect them in CSV: CR LF.
  return QByteArray("\xEF\xBB\xBF") + lineas.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

QString EscribeManifiesto(const QString &carpeta, const QJsonObject &manifiesto,
                          const QDateTime &generado, QString &error) {
  const QString base = ConSeparadorFinal(carpeta) + QStringLiteral("manifiesto_") +
                       generado.toString(QStringLiteral("yyyyMMdd_HHmmss"));
  const auto nombre = [&base](int n) -> QString {
    return n <= 1 ? base : base + u'_' + QString::number(n);
  };
  const std::unique_ptr<QTemporaryFile> json =
      EscribeTemporal(carpeta, QJsonDocument(manifiesto).toJson(QJsonDocument::Indented), error);
  if (!json)
    return {};
  const std::unique_ptr<QTemporaryFile> csv =
      EscribeTemporal(carpeta, ManifiestoCsv(manifiesto), error);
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

QString GeneraPaquetePrueba(const PeticionLote &peticion, ResultadoLote &resultado,
                            HuellasArchivos &huellas) {
  if (resultado.carpeta.isEmpty() || (resultado.hechos.isEmpty() && resultado.fallos.isEmpty()))
    return {};
  const QDateTime generado = QDateTime::currentDateTime();
  QString error;
  const QString manifiesto = EscribeManifiesto(
      resultado.carpeta, ManifiestoJson(peticion, resultado, generado, huellas), generado, error);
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
