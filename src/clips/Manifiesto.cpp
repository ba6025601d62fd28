/*
 * Turns the record of a clip batch into JSON and back, and into a one-way CSV for spreadsheets.
 * The De functions copy log rows, cut plans and audio results into plain records; Json nests those
 * records into one document and DeJson rebuilds them from it. The audio check has no object of its
 * own: its keys lie flat inside the clip or failure they belong to. Reading is lenient, so a
 * missing key gives a default or an absent value instead of an error, and Incoherencia is a
 * separate check of whether an audio record agrees with itself. Csv puts clips and failures
 * through one row builder, whose field order has to match the header text.
 */
#include "clips/Manifiesto.h"

#include "clips/AudioFedato.h"
#include "clips/FedatosUtils.h"
#include "reportdb/EventoReporte.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QStringList>

#include <cmath>

namespace {

// An absent date becomes an empty text, which LeeFechaIso turns back into an absent one, so the
// round trip keeps the difference between no date and a real one.
QString Iso(const std::optional<FechaHora> &f) {
  return f ? FechaIso(*f) : QString();
}

// A missing key and a value that is not a string both read as an empty text; callers that need to
// tell "absent" apart must look at the key themselves, as Audio::DeJson does.
QString Texto(const QJsonObject &o, const char *clave) {
  return o.value(QLatin1StringView(clave)).toString();
}

// ---- CSV -------------------------------------------------------------------------------------

// Texts come from the booth's log and the messages: one that a spreadsheet would take for a
// formula ("=", "+", "-", "@" or a control character first) is marked as text with a quote.
QString ComoTexto(const QString &t) {
  static const QString inicioFormula = QStringLiteral("=+-@\t\r");
  // Looking at the first character is enough: "=1+1" becomes "'=1+1", while "a=1" stays as it is.
  // Numeric columns do not come through here, so a negative offset such as -250 stays a number.
  return !t.isEmpty() && inicioFormula.contains(t.front()) ? u'\'' + t : t;
}

// A CSV field: quoted when it holds the separator, a quote or a line break.
QString Campo(const QString &texto) {
  // The line break tests cover CR and LF separately, since either one alone would end the row for
  // a reader.
  if (!texto.contains(u',') && !texto.contains(u'"') && !texto.contains(u'\n') &&
      !texto.contains(u'\r'))
    return texto;
  // Inner quotes are doubled on a copy, because replace changes the string it is called on: a "b"
  // is written as "a ""b""".
  return u'"' + QString(texto).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
}

// Whole numbers as they are, others with three decimals.
QString Numero(double d) {
  // 30.0 gives "30" and 12.5 gives "12.500". The 1e15 limit keeps the conversion to qint64 within
  // range, where a double still holds whole numbers exactly; larger values take the decimal form.
  return d == std::floor(d) && std::abs(d) < 1e15 ? QString::number(qint64(d))
                                                  : QString::number(d, 'f', 3);
}

QString SiNo(bool b) {
  return b ? QStringLiteral("sí") : QStringLiteral("no");
}

// Date-times as a spreadsheet reads them: "2024-03-15 10:30:00".
QString FechaCsv(const std::optional<FechaHora> &f) {
  // The format has a single "T", so replacing it touches nothing else. Milliseconds stay when
  // there are some ("2024-03-15 10:30:00.250"), and an absent date stays an empty field.
  return Iso(f).replace(u'T', u' ');
}

// The audio check's columns: state, offset, score, and the logged stretch's start when the
// clip was cut where its audio aired.
QStringList AudioCsv(const std::optional<Manifiesto::Audio> &a,
                     const std::optional<FechaHora> &inicioRegistro) {
  // Without an audio check the row still needs its six fields, or it would be shorter than the
  // header. The logged start is the fourth of them and is written in both cases.
  if (!a)
    return {QString(), QString(), QString(), FechaCsv(inicioRegistro), QString(), QString()};
  // An absent offset or score is left blank instead of 0, because 0 ms is a real measurement. The
  // heard part needs the audio's length to be put into words, so it is blank without one.
  return {a->estado,
          a->desfaseMs ? QString::number(*a->desfaseMs) : QString(),
          a->puntaje ? QString::number(*a->puntaje, 'f', 3) : QString(),
          FechaCsv(inicioRegistro),
          a->duracionMs ? ComoTexto(TextoOido(a->oidoMs, *a->duracionMs)) : QString(),
          ComoTexto(a->aire)};
}

// A row has 29 fields: 13 for the state, station and event, 9 for the clip, the message, and 6 for
// the audio. A column added here must be added at the same place in the header in Csv, and in both
// branches below.
QStringList FilaCsv(const QString &estado, const Manifiesto::Estacion &estacion,
                    const Manifiesto::Evento &ev, const Manifiesto::Fedato *fedato,
                    const QString &mensaje, const std::optional<Manifiesto::Audio> &audio) {
  QStringList c{estado,
                Numero(estacion.id),
                ComoTexto(estacion.nombre),
                Numero(double(ev.idLog)),
                FechaCsv(ev.inicio),
                FechaCsv(ev.fin),
                Numero(ev.duracion),
                ComoTexto(ev.clave),
                ComoTexto(ev.descripcion),
                ComoTexto(ev.titulo),
                Numero(ev.tipoAudio),
                ComoTexto(ev.clase),
                ComoTexto(ev.fuente)};
  // A null clip means a failed event. Nine empty fields stand where the clip's columns would be,
  // from archivo to grabaciones, so that the message and the audio state fall under their own
  // headings.
  if (!fedato) {
    c << QStringList(9) << ComoTexto(mensaje) << AudioCsv(audio, std::nullopt);
    return c;
  }
  // A clip can be cut from several recordings, so they share one field: "a.m4a [120-155] hash |
  // b.m4a [0-12] hash".
  QStringList tramos;
  for (const Manifiesto::Grabacion &g : fedato->grabaciones)
    tramos << g.archivo + QStringLiteral(" [") + Numero(double(g.desde)) + u'-' +
                  Numero(double(g.hasta)) + QStringLiteral("] ") + g.sha256;
  c << ComoTexto(fedato->archivo) << FechaCsv(fedato->inicio) << FechaCsv(fedato->fin)
    << Numero(fedato->margen) << Numero(fedato->duracionMedida) << Numero(double(fedato->tamano))
    << ComoTexto(fedato->sha256) << SiNo(fedato->etiquetado) << tramos.join(QStringLiteral(" | "))
    << ComoTexto(mensaje) << AudioCsv(audio, fedato->inicioRegistro);
  return c;
}

} // namespace

// Whole seconds give 19 characters and fractions 23; LeeFechaIso takes both.
QString FechaIso(FechaHora f) {
  const QTime hora = f.hora();
  return QDateTime(f.fecha(), hora)
      .toString(hora.msec() == 0 ? QStringLiteral("yyyy-MM-ddTHH:mm:ss")
                                 : QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Splits by position: in "2024-03-15T10:30:00" the date is characters 0 to 9, the "T" is at 10 and
// the time starts at 11. The two conversions accept short texts and give invalid values.
std::optional<FechaHora> LeeFechaIso(const QString &texto) {
  const QDate fecha = QDate::fromString(texto.left(10), Qt::ISODate);
  const QTime hora = QTime::fromString(texto.mid(11), Qt::ISODate);
  // The length test has to come first: it stops the evaluation before at(10) is asked for a
  // character that a short text does not have.
  if (texto.size() < 19 || texto.at(10) != u'T' || !fecha.isValid() || !hora.isValid())
    return std::nullopt;
  return FechaHora::de(fecha, hora);
}

// ---- Estacion --------------------------------------------------------------------------------

QJsonObject Manifiesto::Estacion::Json() const {
  return {{QStringLiteral("id"), id}, {QStringLiteral("nombre"), nombre}};
}

Manifiesto::Estacion Manifiesto::Estacion::DeJson(const QJsonObject &o) {
  return {o.value(QStringLiteral("id")).toInt(), Texto(o, "nombre")};
}

// ---- Evento ----------------------------------------------------------------------------------

Manifiesto::Evento Manifiesto::Evento::De(const EventoReporte &e) {
  // The end and the seconds are both derived from the logged length: a start at 10:30:00 with
  // 20500 ms gives an end at 10:30:20.500 and a duration of 20.5. The class is worked out from the
  // audio type here and stored, and DeJson reads the stored text instead of working it out again.
  Evento r;
  r.idLog = e.id;
  r.inicio = e.fecha;
  r.fin = e.fecha.masMs(e.duracionMs);
  r.duracion = double(e.duracionMs) / 1000.0;
  r.clave = e.clave;
  r.descripcion = e.descripcion;
  r.titulo = e.titulo;
  r.tipoAudio = e.tipoAudio;
  r.clase = ClaseTipoAudio(e.tipoAudio);
  r.fuente = e.fuente;
  return r;
}

QJsonObject Manifiesto::Evento::Json() const {
  return {
      {QStringLiteral("id_log"), idLog},  {QStringLiteral("inicio"), Iso(inicio)},
      {QStringLiteral("fin"), Iso(fin)},  {QStringLiteral("duracion"), duracion},
      {QStringLiteral("clave"), clave},   {QStringLiteral("descripcion"), descripcion},
      {QStringLiteral("titulo"), titulo}, {QStringLiteral("tipo_audio"), tipoAudio},
      {QStringLiteral("clase"), clase},   {QStringLiteral("fuente"), fuente},
  };
}

Manifiesto::Evento Manifiesto::Evento::DeJson(const QJsonObject &o) {
  Evento e;
  // Read as a 64-bit integer, as toInt would give 0 for an id beyond 32 bits.
  e.idLog = o.value(QStringLiteral("id_log")).toInteger();
  e.inicio = LeeFechaIso(Texto(o, "inicio"));
  e.fin = LeeFechaIso(Texto(o, "fin"));
  e.duracion = o.value(QStringLiteral("duracion")).toDouble();
  e.clave = Texto(o, "clave");
  e.descripcion = Texto(o, "descripcion");
  e.titulo = Texto(o, "titulo");
  e.tipoAudio = o.value(QStringLiteral("tipo_audio")).toInt();
  e.clase = Texto(o, "clase");
  e.fuente = Texto(o, "fuente");
  return e;
}

// ---- Grabacion -------------------------------------------------------------------------------

QList<Manifiesto::Grabacion> Manifiesto::Grabacion::De(const QList<TramoFedato> &tramos) {
  // Gives one entry per stretch of the cut plan, in the plan's order, with the bare file name and
  // the limits. No file is opened: the path, size and hash stay at their defaults until something
  // else fills them.
  QList<Grabacion> r;
  for (const TramoFedato &t : tramos) {
    Grabacion g;
    g.archivo = QFileInfo(t.archivo).fileName();
    g.desde = t.desde;
    g.hasta = t.hasta;
    r.append(g);
  }
  return r;
}

QJsonObject Manifiesto::Grabacion::Json() const {
  return {{QStringLiteral("archivo"), archivo}, {QStringLiteral("ruta"), ruta},
          {QStringLiteral("tamano"), tamano},   {QStringLiteral("sha256"), sha256},
          {QStringLiteral("desde"), desde},     {QStringLiteral("hasta"), hasta}};
}

Manifiesto::Grabacion Manifiesto::Grabacion::DeJson(const QJsonObject &o) {
  Grabacion g;
  g.archivo = Texto(o, "archivo");
  g.ruta = Texto(o, "ruta");
  // -1 marks an unknown size, since 0 is the true size of an empty file.
  g.tamano = o.value(QStringLiteral("tamano")).toInteger(-1);
  g.sha256 = Texto(o, "sha256");
  g.desde = o.value(QStringLiteral("desde")).toInteger();
  g.hasta = o.value(QStringLiteral("hasta")).toInteger();
  return g;
}

// ---- Audio -----------------------------------------------------------------------------------

std::optional<Manifiesto::Audio> Manifiesto::Audio::De(const ResultadoAudio &r) {
  // Which fields are filled depends on the state, and an unfilled one means "not measured", which
  // Escribe then leaves out of the JSON.
  Audio a;
  a.estado = TextoEstado(r.estado);
  // These three states are the ones where some of the audio was heard, so an offset, heard
  // stretches and a length have a meaning.
  const bool oido = r.estado == EstadoAudio::Verificado || r.estado == EstadoAudio::Incompleto ||
                    r.estado == EstadoAudio::OtraVersion;
  if (oido) {
    a.desfaseMs = r.desfaseMs;
    a.oidoMs = r.oidoMs;
    a.duracionMs = r.duracionMasterMs;
  }
  // A mismatch keeps its score too, though it has no offset. Rounding to three decimals (0.98765
  // becomes 0.988) gives the JSON the same precision as the CSV column.
  if (oido || r.estado == EstadoAudio::NoCoincide)
    a.puntaje = std::round(r.puntaje * 1000.0) / 1000.0;
  if (r.estado == EstadoAudio::OtraVersion)
    a.aire = QFileInfo(r.audioAire).fileName();
  // The scale is recorded when it would still differ from 1 after rounding: 1.0012 is kept as
  // 1.001, while 1.0004 is left out.
  if (oido && std::abs(r.escala - 1.0) >= 0.0005)
    a.escala = std::round(r.escala * 1000.0) / 1000.0;
  a.mensaje = r.mensaje;
  return a;
}

// Inserts into the caller's object, beside its other keys, which is why each key starts with
// "audio_". The state is written in every case, because DeJson takes its presence as the sign that
// the audio was checked.
void Manifiesto::Audio::Escribe(QJsonObject &o) const {
  o.insert(QStringLiteral("audio_estado"), estado);
  if (desfaseMs)
    o.insert(QStringLiteral("audio_desfase_ms"), *desfaseMs);
  if (puntaje)
    o.insert(QStringLiteral("audio_puntaje"), *puntaje);
  // The length decides for all three keys: stretches mean nothing without it. "audio_oido" is the
  // same data in words for a person reading the file; DeJson ignores it and uses the numbers.
  if (duracionMs) {
    QJsonArray tramos;
    for (const auto &[desde, hasta] : oidoMs)
      tramos.append(QJsonArray{desde, hasta});
    o.insert(QStringLiteral("audio_oido_ms"), tramos);
    o.insert(QStringLiteral("audio_duracion_ms"), *duracionMs);
    o.insert(QStringLiteral("audio_oido"), TextoOido(oidoMs, *duracionMs));
  }
  if (!aire.isEmpty())
    o.insert(QStringLiteral("audio_aire"), aire);
  if (escala)
    o.insert(QStringLiteral("audio_escala"), *escala);
  if (!mensaje.isEmpty())
    o.insert(QStringLiteral("audio_mensaje"), mensaje);
}

std::optional<Manifiesto::Audio> Manifiesto::Audio::DeJson(const QJsonObject &o) {
  if (!o.contains(QStringLiteral("audio_estado")))
    return std::nullopt;
  Audio a;
  a.estado = Texto(o, "audio_estado");
  // toInteger would turn a missing key into 0, a valid offset, so the type is tested first and
  // anything that is not a number stays absent.
  if (o.value(QStringLiteral("audio_desfase_ms")).isDouble())
    a.desfaseMs = o.value(QStringLiteral("audio_desfase_ms")).toInteger();
  if (o.value(QStringLiteral("audio_puntaje")).isDouble())
    a.puntaje = o.value(QStringLiteral("audio_puntaje")).toDouble();
  if (o.value(QStringLiteral("audio_duracion_ms")).isDouble()) {
    a.duracionMs = o.value(QStringLiteral("audio_duracion_ms")).toInteger();
    // A pair with missing elements does not fail: an index outside a QJsonArray gives an undefined
    // value, which reads as 0.
    for (const QJsonValue &t : o.value(QStringLiteral("audio_oido_ms")).toArray())
      a.oidoMs.append({t.toArray().at(0).toInteger(), t.toArray().at(1).toInteger()});
  }
  a.aire = Texto(o, "audio_aire");
  if (o.value(QStringLiteral("audio_escala")).isDouble())
    a.escala = o.value(QStringLiteral("audio_escala")).toDouble();
  a.mensaje = Texto(o, "audio_mensaje");
  return a;
}

// Returns an empty text when no contradiction is found, otherwise the first one as a Spanish
// clause that a caller can join to the name of the clip. The state has to be recognised first,
// since the later tests depend on it.
QString Manifiesto::Audio::Incoherencia() const {
  const std::optional<EstadoAudio> e = EstadoDeTexto(estado);
  if (!e)
    return QStringLiteral("su estado de audio «") + estado +
           QStringLiteral("» no es ninguno de los que escribe el programa");
  // DeJson reads stretches only together with a length, so without one there is nothing to
  // measure. "Incompleto" is reported because it claims a partial hearing that the record does not
  // show.
  if (!duracionMs) {
    if (*e == EstadoAudio::Incompleto)
      return QStringLiteral("dice «incompleto» sin la parte del audio que se oyó");
    return {};
  }
  // A reversed pair counts as 0 instead of taking time away from the others.
  qint64 oido = 0;
  for (const auto &[desde, hasta] : oidoMs)
    oido += std::max<qint64>(0, hasta - desde);
  // Whole means exactly one stretch covering everything: for a length of 20000, {0, 20000} is
  // whole and {0, 19000} is not. Two touching stretches, {0, 10000} and {10000, 20000}, do not
  // count as whole either, although they add up to the length.
  const bool entero =
      oidoMs.size() == 1 && oidoMs.first().first == 0 && oidoMs.first().second == *duracionMs;
  if (*e == EstadoAudio::Verificado && !entero)
    return QStringLiteral("dice «verificado» pero de su audio se oyeron ") +
           TextoOido(oidoMs, *duracionMs);
  // Incomplete has to lie strictly between the two extremes: something was heard, but not all of
  // it.
  if (*e == EstadoAudio::Incompleto && (entero || oido <= 0))
    return QStringLiteral("dice «incompleto» pero la parte que se oyó no lo es");
  if (*e == EstadoAudio::OtraVersion && aire.isEmpty())
    return QStringLiteral("dice «otra_version» sin el audio que salió al aire");
  return {};
}

// ---- Fedato, Fallido -------------------------------------------------------------------------

QJsonObject Manifiesto::Fedato::Json() const {
  QJsonArray g;
  for (const Grabacion &x : grabaciones)
    g.append(x.Json());
  QJsonObject o{
      {QStringLiteral("estacion"), estacion.Json()},
      {QStringLiteral("evento"), evento.Json()},
      {QStringLiteral("archivo"), archivo},
      {QStringLiteral("inicio"), Iso(inicio)},
      {QStringLiteral("fin"), Iso(fin)},
      {QStringLiteral("margen"), margen},
      {QStringLiteral("duracion_medida"), duracionMedida},
      {QStringLiteral("tamano"), tamano},
      {QStringLiteral("sha256"), sha256},
      {QStringLiteral("etiquetado"), etiquetado},
      {QStringLiteral("grabaciones"), g},
  };
  // The optional parts are added after the fixed keys so that their absence shows as a missing
  // key. The logged limits are there when the clip was cut around its audio, and "inicio" and
  // "fin" then differ in meaning from them.
  if (audio)
    audio->Escribe(o);
  if (inicioRegistro)
    o.insert(QStringLiteral("inicio_registro"), Iso(inicioRegistro));
  if (finRegistro)
    o.insert(QStringLiteral("fin_registro"), Iso(finRegistro));
  return o;
}

Manifiesto::Fedato Manifiesto::Fedato::DeJson(const QJsonObject &o) {
  Fedato f;
  f.estacion = Estacion::DeJson(o.value(QStringLiteral("estacion")).toObject());
  f.evento = Evento::DeJson(o.value(QStringLiteral("evento")).toObject());
  f.archivo = Texto(o, "archivo");
  f.inicio = LeeFechaIso(Texto(o, "inicio"));
  f.fin = LeeFechaIso(Texto(o, "fin"));
  f.margen = o.value(QStringLiteral("margen")).toInt();
  f.duracionMedida = o.value(QStringLiteral("duracion_medida")).toDouble();
  f.tamano = o.value(QStringLiteral("tamano")).toInteger(-1);
  f.sha256 = Texto(o, "sha256");
  f.etiquetado = o.value(QStringLiteral("etiquetado")).toBool();
  for (const QJsonValue &v : o.value(QStringLiteral("grabaciones")).toArray())
    f.grabaciones.append(Grabacion::DeJson(v.toObject()));
  // Gets the clip's own object, not a nested one, because Escribe put the audio keys there.
  f.audio = Audio::DeJson(o);
  f.inicioRegistro = LeeFechaIso(Texto(o, "inicio_registro"));
  f.finRegistro = LeeFechaIso(Texto(o, "fin_registro"));
  return f;
}

QJsonObject Manifiesto::Fallido::Json() const {
  QJsonObject o{{QStringLiteral("estacion"), estacion.Json()},
                {QStringLiteral("evento"), evento.Json()},
                {QStringLiteral("mensaje"), mensaje}};
  if (audio)
    audio->Escribe(o);
  return o;
}

Manifiesto::Fallido Manifiesto::Fallido::DeJson(const QJsonObject &o) {
  // The values are given by position, so this list must follow the order of the fields in Fallido.
  return {Estacion::DeJson(o.value(QStringLiteral("estacion")).toObject()),
          Evento::DeJson(o.value(QStringLiteral("evento")).toObject()), Texto(o, "mensaje"),
          Audio::DeJson(o)};
}

// ---- Manifiesto ------------------------------------------------------------------------------

QJsonObject Manifiesto::Json() const {
  // QJsonObject keeps its keys sorted, so the order of the list below does not show in the
  // document; the two arrays do keep the order of their lists. An invalid day is written as an
  // empty text and read back as invalid.
  QJsonArray f, x;
  for (const Fedato &v : fedatos)
    f.append(v.Json());
  for (const Fallido &v : fallidos)
    x.append(v.Json());
  return {
      {QStringLiteral("formato"), formato},
      {QStringLiteral("programa"), QJsonObject{{QStringLiteral("nombre"), programa},
                                               {QStringLiteral("version"), versionPrograma}}},
      {QStringLiteral("herramienta"),
       QJsonObject{{QStringLiteral("nombre"), herramienta},
                   {QStringLiteral("version"), versionHerramienta},
                   {QStringLiteral("integrada"), herramientaIntegrada}}},
      {QStringLiteral("equipo"), equipo},
      {QStringLiteral("usuario"), usuario},
      {QStringLiteral("generado"), generado},
      {QStringLiteral("estacion"), estacion.Json()},
      {QStringLiteral("periodo"),
       QJsonObject{{QStringLiteral("desde"), desde.toString(QStringLiteral("yyyy-MM-dd"))},
                   {QStringLiteral("hasta"), hasta.toString(QStringLiteral("yyyy-MM-dd"))}}},
      {QStringLiteral("margen"), margen},
      {QStringLiteral("carpeta"), carpeta},
      {QStringLiteral("cancelado"), cancelado},
      {QStringLiteral("fedatos"), f},
      {QStringLiteral("fallidos"), x},
  };
}

// Nothing is refused here: an unrelated or empty object gives a manifest full of defaults. The
// format text is copied without being compared, so that judgement belongs to the caller.
Manifiesto Manifiesto::DeJson(const QJsonObject &o) {
  Manifiesto m;
  m.formato = Texto(o, "formato");
  const QJsonObject programa = o.value(QStringLiteral("programa")).toObject();
  m.programa = Texto(programa, "nombre");
  m.versionPrograma = Texto(programa, "version");
  const QJsonObject herramienta = o.value(QStringLiteral("herramienta")).toObject();
  m.herramienta = Texto(herramienta, "nombre");
  m.versionHerramienta = Texto(herramienta, "version");
  m.herramientaIntegrada = herramienta.value(QStringLiteral("integrada")).toBool();
  m.equipo = Texto(o, "equipo");
  m.usuario = Texto(o, "usuario");
  m.generado = Texto(o, "generado");
  m.estacion = Estacion::DeJson(o.value(QStringLiteral("estacion")).toObject());
  const QJsonObject periodo = o.value(QStringLiteral("periodo")).toObject();
  m.desde = QDate::fromString(Texto(periodo, "desde"), Qt::ISODate);
  m.hasta = QDate::fromString(Texto(periodo, "hasta"), Qt::ISODate);
  // -1 tells a manifest without a margin from one whose margin is 0 seconds.
  m.margen = o.value(QStringLiteral("margen")).toInt(-1);
  m.carpeta = Texto(o, "carpeta");
  m.cancelado = o.value(QStringLiteral("cancelado")).toBool();
  for (const QJsonValue &v : o.value(QStringLiteral("fedatos")).toArray())
    m.fedatos.append(Fedato::DeJson(v.toObject()));
  for (const QJsonValue &v : o.value(QStringLiteral("fallidos")).toArray())
    m.fallidos.append(Fallido::DeJson(v.toObject()));
  return m;
}

// The text starts with a UTF-8 byte order mark, so that spreadsheets do not misread accents such
// as the one in "sí", and the last row ends with a line break like the others.
QByteArray Manifiesto::Csv() const {
  static const char *const encabezado =
      "estado,estacion_id,estacion,id_log,evento_inicio,evento_fin,duracion,clave,descripcion,"
      "titulo,tipo_audio,clase,fuente,archivo,inicio,fin,margen,duracion_medida,tamano,sha256,"
      "etiquetado,grabaciones,mensaje,audio_estado,audio_desfase_ms,audio_puntaje,inicio_registro,"
      "audio_oido,audio_aire";
  QStringList lineas{QString::fromLatin1(encabezado)};
  // Quoting comes last, over texts that ComoTexto may already have marked: "=a,b" arrives as
  // "'=a,b" and is then quoted because of its comma.
  auto agrega = [&lineas](const QStringList &campos) {
    QStringList c;
    for (const QString &t : campos)
      c << Campo(t);
    lineas << c.join(u',');
  };
  // Clips come first and failures after them, so the rows do not follow the batch's order when the
  // two were mixed. A clip's message column is left empty.
  for (const Fedato &f : fedatos)
    agrega(FilaCsv(QStringLiteral("generado"), f.estacion, f.evento, &f, {}, f.audio));
  for (const Fallido &f : fallidos)
    agrega(FilaCsv(QStringLiteral("fallido"), f.estacion, f.evento, nullptr, f.mensaje, f.audio));
  // Line ends as spreadsheets expect them in CSV: CR LF.
  return QByteArray("\xEF\xBB\xBF") + lineas.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}
