#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include "texto/FechaHora.h"

struct EventoReporte;
struct ResultadoAudio;
struct TramoFedato;

// The JSON's "formato": what the check of a folder and the affidavits read.
inline const QString formatoManifiesto = QStringLiteral("fedatos-manifiesto/1");

// A wall-clock date-time as the manifest and the tags write it: "2024-03-15T10:30:00", with
// the milliseconds ("2024-03-15T10:30:02.400") only when there are any.
QString FechaIso(FechaHora f);
// The same text read back as wall-clock time, without the time zone a QDateTime would apply;
// nothing when it is not one.
std::optional<FechaHora> LeeFechaIso(const QString &texto);

// A batch's proof manifest as one value: what the batch writes (Json(), and the same rows as
// Csv()), and what the check of a folder, the clips' tags and the affidavits read back
// (DeJson). The files' layout is fixed: a manifest written once must read and check the same
// for good.
struct Manifiesto {
  struct Estacion {
    int id = 0;
    QString nombre;
    QJsonObject Json() const;
    static Estacion DeJson(const QJsonObject &o);
  };

  // The event as recorded: id_log, inicio, fin, duracion (seconds), clave, descripcion, titulo,
  // tipo_audio, clase, fuente.
  struct Evento {
    qint64 idLog = 0;
    std::optional<FechaHora> inicio; // nothing when the text recorded is not a date-time
    std::optional<FechaHora> fin;
    double duracion = 0; // seconds
    QString clave;
    QString descripcion;
    QString titulo;
    int tipoAudio = 0;
    QString clase;
    QString fuente;
    // The log row's event: its start and its end after the aired length.
    static Evento De(const EventoReporte &e);
    QJsonObject Json() const;
    static Evento DeJson(const QJsonObject &o);
  };

  // One recording a clip was cut from, and the stretch of it (whole seconds from its start).
  struct Grabacion {
    QString archivo; // file name
    QString ruta;    // full path when the batch read it
    qint64 tamano = -1;
    QString sha256;
    qint64 desde = 0;
    qint64 hasta = 0;
    // A plan's recordings, named only (no path nor hash): what the clip's tags record.
    static QList<Grabacion> De(const QList<TramoFedato> &tramos);
    QJsonObject Json() const;
    static Grabacion DeJson(const QJsonObject &o);
  };

  // The check of the event's own audio in the recording: audio_estado (TextoEstado's words),
  // audio_desfase_ms (where it began: verificado, incompleto, otra_version), audio_puntaje
  // (those and no_coincide), the master's part heard (audio_oido_ms: [desde, hasta] pairs of
  // ms of the master; audio_duracion_ms its length; audio_oido the same as text, "0–18 s de
  // 30 s (60 %)"), audio_aire (otra_version: the library's file that aired), audio_escala
  // (when it aired faster or slower), audio_mensaje (why, when there is a reason). Absent from
  // manifests written before the check; such a row has no state.
  struct Audio {
    QString estado; // empty: not recorded
    std::optional<qint64> desfaseMs;
    std::optional<double> puntaje;
    QList<QPair<qint64, qint64>> oidoMs;
    std::optional<qint64> duracionMs;
    QString aire;
    std::optional<double> escala;
    QString mensaje;
    static std::optional<Audio> De(const ResultadoAudio &r);
    void Escribe(QJsonObject &o) const;
    static std::optional<Audio> DeJson(const QJsonObject &o);
    // What in the state contradicts the rest (an unknown word, `verificado` with a part of the
    // master not heard, `incompleto` without the part heard, `otra_version` without the file
    // that aired); empty when it holds. Rows written before the part heard was recorded hold.
    QString Incoherencia() const;
  };

  // A clip the batch wrote.
  struct Fedato {
    Estacion estacion;
    Evento evento;
    QString archivo;                      // the clip's file name in the folder
    std::optional<FechaHora> inicio, fin; // the stretch cut, margins included
    int margen = 0;
    double duracionMedida = 0; // the clip's length as measured after the cut
    qint64 tamano = -1;
    QString sha256;
    bool etiquetado = false;
    QList<Grabacion> grabaciones;
    std::optional<Audio> audio;
    // Cut around where its audio aired: the stretch the log gave (inicio_registro,
    // fin_registro), while inicio and fin are the stretch cut. Nothing otherwise.
    std::optional<FechaHora> inicioRegistro, finRegistro;
    QJsonObject Json() const;
    static Fedato DeJson(const QJsonObject &o);
  };

  // A ticked row whose clip was not written, with its messages.
  struct Fallido {
    Estacion estacion;
    Evento evento;
    QString mensaje;
    std::optional<Audio> audio;
    QJsonObject Json() const;
    static Fallido DeJson(const QJsonObject &o);
  };

  QString formato = formatoManifiesto;
  QString programa, versionPrograma;
  QString herramienta, versionHerramienta;
  bool herramientaIntegrada = false; // our own clip tool, run in-process
  QString equipo;
  QString usuario;
  QString generado; // when it was written, ISO 8601 with the UTC offset, as recorded
  Estacion estacion;
  QDate desde, hasta; // the days of the batch
  int margen = -1;    // -1 when not recorded
  QString carpeta;
  bool cancelado = false;
  QList<Fedato> fedatos;
  QList<Fallido> fallidos;

  QDateTime Generado() const { return QDateTime::fromString(generado, Qt::ISODate); }

  QJsonObject Json() const;
  // Reads any JSON object; what it lacks stays as above. Whether it is a manifest at all
  // (`formato`) is the reader's to judge.
  static Manifiesto DeJson(const QJsonObject &o);
  // The same rows as CSV: UTF-8 with a BOM, "," between fields and "." in numbers (the program's
  // Spanish (Mexico) formats, which a spreadsheet with those settings opens as columns), fields
  // quoted when needed, one line per clip and per failed row, a heading line first.
  QByteArray Csv() const;
};
