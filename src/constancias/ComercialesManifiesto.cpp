/*
 * Turns the JSON text of a batch manifest into the commercials an affidavit prints, grouped by
 * advertiser. The text is parsed once, its format is checked, and the same root object is read two
 * ways: through `Manifiesto` for the typed rows and as a raw array for a field taken straight from
 * the JSON. Rows of other audio types are skipped; each commercial becomes an airing and joins its
 * advertiser's group. Sorting comes last, because grouping relies on list positions. A failure at
 * any point returns nothing and leaves the reason in `error`.
 */
#include "constancias/ComercialesManifiesto.h"

#include "clips/Manifiesto.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace {

// A missing key or a value that is not a string gives empty text, so callers need no separate
// check.
QString Texto(const QJsonObject &o, const char *clave) {
  return o.value(QLatin1StringView(clave)).toString();
}

bool EsSha256(const QString &texto) {
  static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
  return hex.match(texto).hasMatch();
}

// One clip row as an airing; nothing, with the reason, when a field the affidavit prints is
// missing.
std::optional<TransmisionComercial> LeeTransmision(const Manifiesto::Fedato &fila,
                                                   const QJsonObject &crudo, QString &error) {
  const Manifiesto::Evento &ev = fila.evento;
  TransmisionComercial t;
  t.idLog = ev.idLog;
  // Started seconds count whole, as everywhere in the clip arithmetic: 30.2 s is 31.
  t.duracion = SegundosHaciaArriba(qRound64(ev.duracion * 1000));
  t.clave = ev.clave.trimmed();
  t.titulo = ev.titulo.trimmed();
  t.archivo = fila.archivo;
  t.sha256 = fila.sha256.toLower();
  // Only the first missing field is reported, in this order.
  if (!ev.inicio)
    error = QStringLiteral("el evento no tiene una fecha de inicio válida");
  else if (t.archivo.isEmpty())
    error = QStringLiteral("falta el nombre del archivo del fedato");
  else if (!EsSha256(t.sha256))
    error = QStringLiteral("falta la suma SHA-256 del fedato");
  // Empty `error` is what marks success here, so the caller must pass it in empty; the loop below
  // uses a fresh `motivo` for each row.
  if (!error.isEmpty())
    return std::nullopt;
  t.inicio = *ev.inicio;
  // A row with no audio record keeps the default, `SinVerificar`.
  if (fila.audio) {
    // A row that records the check but no word for it is no verified airing either.
    t.audio = fila.audio->estado.isEmpty() ? EstadoConstancia::Error
                                           : EstadoDeConstancia(fila.audio->estado);
    if (t.audio == EstadoConstancia::Verificado && !fila.audio->desfaseMs)
      t.audio = EstadoConstancia::Error; // a verified airing names where it aired
    // A `Verificado` that gets here has a recorded offset, so its 0 means it aired exactly at the
    // logged start; in other states 0 may just mean none was recorded.
    t.desfaseMs = fila.audio->desfaseMs.value_or(0);
    if (t.audio == EstadoConstancia::Incompleto)
      t.detalle = fila.audio->mensaje.trimmed();
    else if (t.audio == EstadoConstancia::OtraVersion)
      t.detalle = Texto(crudo, "audio_aire").trimmed();
  }
  return t;
}

} // namespace

EstadoConstancia EstadoDeConstancia(const QString &estado) {
  static const QHash<QString, EstadoConstancia> porTexto = {
      {QStringLiteral("verificado"), EstadoConstancia::Verificado},
      {QStringLiteral("incompleto"), EstadoConstancia::Incompleto},
      {QStringLiteral("otra_version"), EstadoConstancia::OtraVersion},
      {QStringLiteral("no_coincide"), EstadoConstancia::NoCoincide},
      {QStringLiteral("sin_audio"), EstadoConstancia::SinAudio},
      {QStringLiteral("error"), EstadoConstancia::Error}};
  // No word and an unknown word differ: the first says no state was recorded, the second reads as
  // `Error`, so a new word can never pass as verified.
  if (estado.isEmpty())
    return EstadoConstancia::SinVerificar;
  return porTexto.value(estado, EstadoConstancia::Error);
}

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
  // A document that is not an object gives an empty one here, which the next test rejects.
  const QJsonObject raiz = doc.object();
  if (!doc.isObject() || Texto(raiz, "formato") != formatoManifiesto ||
      !raiz.value(QStringLiteral("fedatos")).isArray()) {
    error = QStringLiteral("no es un manifiesto de lote de Fedatos (") + formatoManifiesto + u')';
    return std::nullopt;
  }

  const Manifiesto lote = Manifiesto::DeJson(raiz);
  ComercialesManifiesto m;
  m.idEstacion = lote.estacion.id;
  m.estacion = lote.estacion.nombre.trimmed();
  m.desde = lote.desde;
  m.hasta = lote.hasta;
  m.margen = lote.margen;
  m.generado = lote.Generado();
  m.equipo = lote.equipo;
  m.usuario = lote.usuario;
  m.programa = QString(lote.programa + u' ' + lote.versionPrograma).trimmed();
  m.cancelado = lote.cancelado;

  // Advertisers are told apart by their description, ignoring case and the spaces around it;
  // the first spelling met is the one printed.
  QHash<QString, qsizetype> porClave;
  // Rows are paired by position: index `i` must name the same clip in `crudos` and in
  // `lote.fedatos`.
  const QJsonArray crudos = raiz.value(QStringLiteral("fedatos")).toArray();
  for (qsizetype i = 0; i < lote.fedatos.size(); ++i) {
    const Manifiesto::Fedato &fila = lote.fedatos.at(i);
    if (!EsTipoComercial(fila.evento.tipoAudio))
      continue;
    QString motivo;
    const auto t = LeeTransmision(fila, crudos.at(i).toObject(), motivo);
    if (!t) {
      // Rows are counted from 1 in the message: index 0 is "el fedato 1". One bad commercial
      // rejects the whole manifest.
      error = QStringLiteral("el fedato ") + QString::number(i + 1) + QStringLiteral(" (ID ") +
              QString::number(fila.evento.idLog) + QStringLiteral("): ") + motivo;
      return std::nullopt;
    }
    const QString nombre = fila.evento.descripcion.trimmed();
    const QString clave = nombre.toCaseFolded();
    auto it = porClave.constFind(clave);
    if (it == porClave.cend()) {
      // The size before the append is the new advertiser's index: the first gets 0, the second 1.
      // An index stays good when the list grows and moves its elements.
      it = porClave.insert(clave, m.anunciantes.size());
      m.anunciantes.append({nombre, {}});
    }
    m.conAudio = m.conAudio || t->audio != EstadoConstancia::SinVerificar;
    m.anunciantes[*it].transmisiones.append(*t);
  }

  // Stable, so airings with the same start keep the manifest's order.
  for (AnuncianteManifiesto &a : m.anunciantes)
    std::stable_sort(a.transmisiones.begin(), a.transmisiones.end(),
                     [](const TransmisionComercial &x, const TransmisionComercial &y) {
                       return x.inicio < y.inicio;
                     });
  // This reorders the list and makes the indexes in `porClave` stale, so it must follow the
  // grouping loop.
  std::stable_sort(m.anunciantes.begin(), m.anunciantes.end(),
                   [](const AnuncianteManifiesto &x, const AnuncianteManifiesto &y) {
                     return x.nombre.compare(y.nombre, Qt::CaseInsensitive) < 0;
                   });
  return m;
}
