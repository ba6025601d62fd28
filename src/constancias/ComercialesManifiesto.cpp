#include "constancias/ComercialesManifiesto.h"

#include "clips/ManifiestoLote.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace {

QString Texto(const QJsonObject &o, const char *clave) {
  return o.value(QLatin1StringView(clave)).toString();
}

// "yyyy-MM-ddTHH:mm:ss" as wall-clock time, without the time zone a QDateTime would apply.
std::optional<FechaHora> LeeFechaHoraIso(const QString &texto) {
  const QDate fecha = QDate::fromString(texto.left(10), Qt::ISODate);
  const QTime hora = QTime::fromString(texto.mid(11), Qt::ISODate);
  if (texto.size() < 19 || texto.at(10) != u'T' || !fecha.isValid() || !hora.isValid())
    return std::nullopt;
  return FechaHora::de(fecha, hora);
}

bool EsSha256(const QString &texto) {
  static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
  return hex.match(texto).hasMatch();
}

// One row of "fedatos" as an airing; nothing, with the reason, when a field the affidavit
// prints is missing.
std::optional<TransmisionComercial> LeeTransmision(const QJsonObject &fila, const QJsonObject &ev,
                                                   QString &error) {
  TransmisionComercial t;
  t.idLog = ev.value(QStringLiteral("id_log")).toInteger();
  const auto inicio = LeeFechaHoraIso(Texto(ev, "inicio"));
  // Started seconds count whole, as everywhere in the clip arithmetic: 30.2 s is 31.
  t.duracion =
      SegundosHaciaArriba(qRound64(ev.value(QStringLiteral("duracion")).toDouble() * 1000));
  t.clave = Texto(ev, "clave").trimmed();
  t.titulo = Texto(ev, "titulo").trimmed();
  t.archivo = Texto(fila, "archivo");
  t.sha256 = Texto(fila, "sha256").toLower();
  if (!inicio)
    error = QStringLiteral("el evento no tiene una fecha de inicio válida");
  else if (t.archivo.isEmpty())
    error = QStringLiteral("falta el nombre del archivo del fedato");
  else if (!EsSha256(t.sha256))
    error = QStringLiteral("falta la suma SHA-256 del fedato");
  if (!error.isEmpty())
    return std::nullopt;
  t.inicio = *inicio;
  return t;
}

} // namespace

bool EsTipoComercial(int tipoAudio) {
  return tipoAudio == 2 || tipoAudio == 7;
}

std::optional<ComercialesManifiesto> LeeComercialesManifiesto(const QByteArray &json,
                                                              QString &error) {
  QJsonParseError e;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &e);
  if (e.error != QJsonParseError::NoError) {
    error = QStringLiteral("no es JSON válido (") + e.errorString() +
            QStringLiteral(" en la posición ") + QString::number(e.offset) + u')';
    return std::nullopt;
  }
  const QJsonObject raiz = doc.object();
  if (!doc.isObject() || Texto(raiz, "formato") != formatoManifiesto ||
      !raiz.value(QStringLiteral("fedatos")).isArray()) {
    error = QStringLiteral("no es un manifiesto de lote de Fedatos (") + formatoManifiesto + u')';
    return std::nullopt;
  }

  ComercialesManifiesto m;
  const QJsonObject estacion = raiz.value(QStringLiteral("estacion")).toObject();
  m.idEstacion = estacion.value(QStringLiteral("id")).toInt();
  m.estacion = Texto(estacion, "nombre").trimmed();
  const QJsonObject periodo = raiz.value(QStringLiteral("periodo")).toObject();
  m.desde = QDate::fromString(Texto(periodo, "desde"), Qt::ISODate);
  m.hasta = QDate::fromString(Texto(periodo, "hasta"), Qt::ISODate);
  m.margen = raiz.value(QStringLiteral("margen")).toInt(-1);
  m.generado = QDateTime::fromString(Texto(raiz, "generado"), Qt::ISODate);
  m.equipo = Texto(raiz, "equipo");
  m.usuario = Texto(raiz, "usuario");
  const QJsonObject programa = raiz.value(QStringLiteral("programa")).toObject();
  m.programa = QString(Texto(programa, "nombre") + u' ' + Texto(programa, "version")).trimmed();

  // Advertisers are told apart by their description, ignoring case and the spaces around it;
  // the first spelling met is the one printed.
  QHash<QString, qsizetype> porClave;
  const QJsonArray filas = raiz.value(QStringLiteral("fedatos")).toArray();
  for (qsizetype i = 0; i < filas.size(); ++i) {
    const QJsonObject fila = filas.at(i).toObject();
    const QJsonObject ev = fila.value(QStringLiteral("evento")).toObject();
    if (!EsTipoComercial(ev.value(QStringLiteral("tipo_audio")).toInt()))
      continue;
    QString motivo;
    const auto t = LeeTransmision(fila, ev, motivo);
    if (!t) {
      error = QStringLiteral("el fedato ") + QString::number(i + 1) + QStringLiteral(" (ID ") +
              QString::number(ev.value(QStringLiteral("id_log")).toInteger()) +
              QStringLiteral("): ") + motivo;
      return std::nullopt;
    }
    const QString nombre = Texto(ev, "descripcion").trimmed();
    const QString clave = nombre.toCaseFolded();
    auto it = porClave.constFind(clave);
    if (it == porClave.cend()) {
      it = porClave.insert(clave, m.anunciantes.size());
      m.anunciantes.append({nombre, {}});
    }
    m.anunciantes[*it].transmisiones.append(*t);
  }

  for (AnuncianteManifiesto &a : m.anunciantes)
    std::stable_sort(a.transmisiones.begin(), a.transmisiones.end(),
                     [](const TransmisionComercial &x, const TransmisionComercial &y) {
                       return x.inicio < y.inicio;
                     });
  std::stable_sort(m.anunciantes.begin(), m.anunciantes.end(),
                   [](const AnuncianteManifiesto &x, const AnuncianteManifiesto &y) {
                     return x.nombre.compare(y.nombre, Qt::CaseInsensitive) < 0;
                   });
  return m;
}
