// `fedatos-cli generar` checks every clip's audio: the booth log with its `Archivo` column from a
// private MariaDB server, spots put on the air through the sox chain into the logger's
// recordings, the masters in a library folder, the real clip tool; the manifest (JSON and CSV),
// the closing message and the affidavit (read with pdftotext) say what was verified.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "clips/Manifiesto.h"
#include "sql/KvnDBUtils.h"
#include "support/ArbolGrabador.h"
#include "support/AudioAire.h"
#include "support/ProgramaTemporal.h"
#include "support/ServidorMariaDB.h"
#include "verificacionaudio/PartesOidas.h"
#include "verificacionaudio/VerificacionAudio.h"
#include "verificacionaudio/VerificacionLote.h"

using namespace Qt::StringLiterals;

namespace {

FechaHora F(int h, int n, int s) {
  return FechaHora::de(2024, 3, 15, h, n, s);
}

struct Salida {
  int codigo = -1;
  QString out;
  QString err;
};

Salida Cli(const QStringList &argumentos) {
  QProcess p;
  p.start(u"" FEDATOS_BIN_DIR "/fedatos-cli"_s, argumentos);
  if (!p.waitForFinished(-1))
    return {};
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

QByteArray Lee(const QString &ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString TextoPdf(const QString &pdf) {
  QProcess p;
  p.start(u"pdftotext"_s, {u"-layout"_s, u"-enc"_s, u"UTF-8"_s, pdf, u"-"_s});
  p.waitForFinished(-1);
  return QString::fromUtf8(p.readAllStandardOutput());
}

constexpr int kMargen = 2;

} // namespace

class TestLoteAudio : public QObject {
  Q_OBJECT

  std::unique_ptr<ServidorMariaDB> servidor_;
  std::unique_ptr<ProgramaTemporal> programa_;
  QTemporaryDir dir_;
  QString grabaciones_, biblioteca_;
  int estacion_ = 0;
  int salidas_ = 0;
  int segundosAN1187_ = 0;
  double segundosVersionA_ = 0;

  void Evento(FechaHora inicio, int segundos, const QString &clave, const QString &archivo) {
    RegistroCabina e;
    e.Fecha = inicio;
    e.FechaFin = inicio.masSegundos(segundos);
    e.Duracion = segundos;
    e.TipoAudio = 2;
    e.Clave = clave;
    e.Titulo = u"Spot "_s + clave;
    e.Interprete = u"Mueblería Díaz"_s;
    e.Fuente = u"PAUTA"_s;
    const qint64 id = servidor_->InsertaEvento(e);
    servidor_->Ejecuta(u"UPDATE REPORTES_VOXETA_2024.R03 SET Archivo = %1 WHERE ID = %2"_s.arg(
        LiteralMariaDB(archivo), QString::number(id)));
  }

  // The batch of the day's commercials into a new folder; returns the folder.
  QString Genera(const QStringList &opciones, Salida &s, const QString &dia = u"2024-03-15"_s) {
    const QString salida = dir_.filePath(u"lote%1"_s.arg(++salidas_));
    s = Cli(QStringList{u"generar"_s, u"--estacion"_s, QString::number(estacion_), u"--desde"_s,
                        dia, u"--hasta"_s, dia, u"--comerciales"_s, u"--margen"_s,
                        QString::number(kMargen), u"--salida"_s, salida, u"--carpeta"_s,
                        programa_->carpeta(), u"MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box"_s} +
            opciones);
    return salida;
  }

  static QString Unico(const QString &carpeta, const QString &patron) {
    const QStringList l = QDir(carpeta).entryList({patron}, QDir::Files);
    return l.size() == 1 ? carpeta + u'/' + l.first() : QString();
  }

  // The manifest's clips by key.
  static QHash<QString, QJsonObject> Fedatos(const QString &json) {
    QHash<QString, QJsonObject> r;
    const QJsonObject raiz = QJsonDocument::fromJson(Lee(json)).object();
    for (const QJsonValue &v : raiz.value(u"fedatos"_s).toArray())
      r.insert(v[u"evento"_s][u"clave"_s].toString(), v.toObject());
    return r;
  }

private Q_SLOTS:
  void initTestCase() {
    servidor_ = std::make_unique<ServidorMariaDB>();
    QVERIFY2(servidor_->activo(), qPrintable(servidor_->error()));
    servidor_->CreaTablaReporte(F(0, 0, 0));

    const QString fuentes = dir_.filePath(u"fuentes"_s);
    biblioteca_ = dir_.filePath(u"audios cabina"_s);
    QVERIFY(QDir().mkpath(fuentes));
    QVERIFY(QDir().mkpath(biblioteca_ + u"/Comerciales"_s));
    const QStringList spots = AudioAire::CreaSpotsDePrueba(fuentes);
    AudioAire::ExportaMaster(spots[2], biblioteca_ + u"/Comerciales/AN1187.mp3"_s);
    AudioAire::ExportaMaster(spots[3], biblioteca_ + u"/Comerciales/ESPIGA.mp3"_s);
    const QString cancion = AudioAire::CreaCancion(fuentes, u"cancion"_s, 30.0, 3);

    // On the air from 10:00:00: the furniture spot logged at 10:00:30 aired 2.4 s late; the
    // bakery's logged at 10:01:20 never aired (the song instead); the one logged at 10:02:00
    // aired (the clinic's) but its master is not in the library.
    grabaciones_ = dir_.filePath(u"grabalia/"_s);
    const ArbolGrabador arbol(grabaciones_);
    AudioAire::OpcionesAire o;
    o.relleno = cancion;
    AudioAire::EscribeAire(arbol, F(10, 0, 0), {200.0}, {{spots[2], 32.4}, {spots[1], 120.0}}, o);
    const auto dur = [&](int i) { return int(std::ceil(AudioAire::Segundos(spots[i]))); };
    segundosAN1187_ = dur(2);
    Evento(F(10, 0, 30), dur(2), u"AN1187"_s, uR"(C:\Voxeta\Comerciales\AN1187.mp3)"_s);
    Evento(F(10, 1, 20), dur(3), u"ESPIGA"_s, uR"(C:\Voxeta\Comerciales\ESPIGA.mp3)"_s);
    Evento(F(10, 2, 0), dur(1), u"SF0415"_s, uR"(C:\Voxeta\Comerciales\SF0415.mp3)"_s);

    // The next day, two versions of one advertiser's spot in the library. Logged twice as
    // version A: the first time A aired cut after its first 8 s, the second time B aired.
    const QStringList versiones = AudioAire::CreaVersiones(fuentes);
    AudioAire::ExportaMaster(versiones[0], biblioteca_ + u"/Comerciales/VA.mp3"_s);
    AudioAire::ExportaMaster(versiones[1], biblioteca_ + u"/Comerciales/VB.mp3"_s);
    const QString corto = fuentes + u"/versionA-corta.wav"_s;
    QProcess sox;
    sox.start(u"sox"_s, {u"-R"_s, versiones[0], corto, u"trim"_s, u"0"_s, u"8"_s});
    QVERIFY(sox.waitForFinished(-1) && sox.exitCode() == 0);
    const auto D = [](int h, int n, int s) { return FechaHora::de(2024, 3, 16, h, n, s); };
    AudioAire::EscribeAire(arbol, D(10, 0, 0), {200.0}, {{corto, 30.0}, {versiones[1], 90.0}}, o);
    segundosVersionA_ = AudioAire::Segundos(versiones[0]);
    const int durA = int(std::ceil(segundosVersionA_));
    Evento(D(10, 0, 30), durA, u"VA-1"_s, uR"(C:\Voxeta\Comerciales\VA.mp3)"_s);
    Evento(D(10, 1, 30), durA, u"VA-2"_s, uR"(C:\Voxeta\Comerciales\VA.mp3)"_s);
  }
  void init() {
    programa_ = std::make_unique<ProgramaTemporal>();
    servidor_->EscribeCabinaCnf(programa_->carpeta());
    estacion_ = programa_->AgregaEstacion(u"Radio 98.5"_s, servidor_->host(), grabaciones_);
  }
  void cleanup() { programa_.reset(); }
  void cleanupTestCase() { servidor_.reset(); }

  // A spot cut short and another version aired in place of the logged one: never verified, in
  // the closing line, the manifest (with the part heard and the file that aired) and the CSV.
  void incompletoYOtraVersion() {
    Salida s;
    const QString salida = Genera({u"--audios"_s, biblioteca_}, s, u"2024-03-16"_s);
    // Every clip made, none verified: the closing lines go to the error stream.
    QVERIFY2(s.err.contains(u"\nVerificación por audio: 0 verificados, 1 incompleto, 1 de otra "
                            "versión, 0 no coinciden, 0 sin audio, 0 con error.\n"_s),
             qPrintable(s.out + s.err));
    const QString json = Unico(salida, u"manifiesto_*.json"_s);
    QVERIFY(!json.isEmpty());
    const QHash<QString, QJsonObject> f = Fedatos(json);
    QCOMPARE(f.size(), 2);
    const QJsonObject corto = f.value(u"VA-1"_s);
    QCOMPARE(corto[u"audio_estado"_s].toString(), u"incompleto"_s);
    const QJsonArray oido = corto[u"audio_oido_ms"_s].toArray();
    QCOMPARE(oido.size(), 1);
    QCOMPARE(oido[0].toArray()[0].toInteger(), 0);
    QVERIFY2(std::abs(oido[0].toArray()[1].toInteger() - 8000) <= 1000,
             qPrintable(corto[u"audio_oido"_s].toString()));
    QCOMPARE(corto[u"audio_duracion_ms"_s].toInteger(), std::llround(segundosVersionA_ * 1000));
    QVERIFY2(corto[u"audio_oido"_s].toString().startsWith(u"0–"_s),
             qPrintable(corto[u"audio_oido"_s].toString()));
    QVERIFY(corto[u"audio_mensaje"_s].toString().startsWith(u"Se oyeron 0–"_s));
    QVERIFY(!corto.contains(u"audio_aire"_s));
    const QJsonObject otra = f.value(u"VA-2"_s);
    QCOMPARE(otra[u"audio_estado"_s].toString(), u"otra_version"_s);
    QCOMPARE(otra[u"audio_aire"_s].toString(), u"VB.mp3"_s);
    QVERIFY2(std::abs(otra[u"audio_desfase_ms"_s].toInteger()) <= 20,
             qPrintable(QString::number(otra[u"audio_desfase_ms"_s].toInteger())));
    QVERIFY(otra[u"audio_mensaje"_s].toString().startsWith(
        u"Salió al aire «VB.mp3» en lugar de «VA.mp3»"_s));
    const QString csv = QString::fromUtf8(Lee(json.chopped(5) + u".csv"_s));
    QVERIFY2(csv.contains(u",incompleto,"_s) && csv.contains(u",otra_version,"_s) &&
                 csv.contains(u",VB.mp3"_s),
             qPrintable(csv));

    // `verificar` takes the package as it is, and refuses a row whose state was changed to
    // `verificado` while its manifest says half of it was heard.
    Salida v = Cli({u"verificar"_s, salida, u"--carpeta"_s, programa_->carpeta()});
    QVERIFY2(v.out.contains(u": 2 ok, 0 alterados"_s), qPrintable(v.out + v.err));
    QByteArray bytes = Lee(json);
    QVERIFY(bytes.contains("\"audio_estado\": \"incompleto\""));
    bytes.replace("\"audio_estado\": \"incompleto\"", "\"audio_estado\": \"verificado\"");
    QFile editado(json);
    QVERIFY(editado.open(QIODevice::WriteOnly | QIODevice::Truncate));
    editado.write(bytes);
    editado.close();
    v = Cli({u"verificar"_s, salida, u"--carpeta"_s, programa_->carpeta()});
    QCOMPARE(v.codigo, 1);
    QVERIFY2(QString(v.out + v.err).contains(u"dice «verificado» pero de su audio se oyeron 0–"_s),
             qPrintable(v.out + v.err));
  }

  // Three clips, three states: in the manifest's JSON and CSV, counted in the closing message,
  // and in the affidavit only the verified one under the verified heading, with its offset.
  void tresEstados() {
    Salida s;
    const QString salida = Genera({u"--audios"_s, biblioteca_}, s);
    // Every clip was cut, but two commercials did not verify: not a plain success.
    QVERIFY2(s.codigo == 3, qPrintable(s.err + s.out));
    QVERIFY2(s.out.isEmpty(), qPrintable(s.out));
    const QRegularExpressionMatch linea =
        QRegularExpression(u"\nVerificación por audio: 1 verificado, 1 no coincide, 1 sin audio, "
                           "0 con error; desfase mediano (\\d+) ms\\.\n"_s)
            .match(s.err);
    QVERIFY2(linea.hasMatch(), qPrintable(s.err));
    QVERIFY2(s.err.contains(u"Atención: 2 de 3 comerciales no se verificaron por audio: las "
                            "constancias no declaran que hayan salido al aire."_s),
             qPrintable(s.err));
    QVERIFY2(std::abs(linea.captured(1).toInt() - 2400) <= 10, qPrintable(s.out));

    const QString json = Unico(salida, u"manifiesto_*.json"_s);
    QVERIFY(!json.isEmpty());
    const QHash<QString, QJsonObject> f = Fedatos(json);
    QCOMPARE(f.size(), 3);
    const QJsonObject an = f.value(u"AN1187"_s);
    QCOMPARE(an[u"audio_estado"_s].toString(), u"verificado"_s);
    QCOMPARE(an[u"audio_desfase_ms"_s].toInteger(), linea.captured(1).toLongLong());
    QVERIFY(an[u"audio_puntaje"_s].toDouble() >= 1.0 - kErrorBitsParte);
    // Not adjusted: the cut is around the logged time, and there is no second time.
    QCOMPARE(an[u"inicio"_s].toString(), u"2024-03-15T10:00:28"_s);
    QVERIFY(!an.contains(u"inicio_registro"_s));
    const QJsonObject es = f.value(u"ESPIGA"_s);
    QCOMPARE(es[u"audio_estado"_s].toString(), u"no_coincide"_s);
    QVERIFY(!es.contains(u"audio_desfase_ms"_s));
    QVERIFY(es[u"audio_puntaje"_s].toDouble() < 1.0 - kErrorBitsParte);
    const QJsonObject sf = f.value(u"SF0415"_s);
    QCOMPARE(sf[u"audio_estado"_s].toString(), u"sin_audio"_s);
    QVERIFY(!sf.contains(u"audio_desfase_ms"_s));
    QVERIFY(!sf.contains(u"audio_puntaje"_s));
    QCOMPARE(sf[u"audio_mensaje"_s].toString(),
             u"No está «SF0415.mp3» en la carpeta de audios de la cabina."_s);

    // The CSV: the same states in their columns.
    const QStringList lineas = QString::fromUtf8(Lee(json.chopped(5) + u".csv"_s))
                                   .mid(1)
                                   .split(u"\r\n"_s, Qt::SkipEmptyParts);
    QCOMPARE(lineas.size(), 4);
    QVERIFY2(
        lineas[0].endsWith(
            u",mensaje,audio_estado,audio_desfase_ms,audio_puntaje,inicio_registro,audio_oido,audio_aire"_s),
        qPrintable(lineas[0]));
    QHash<QString, QStringList> csv, oidoCsv;
    for (const QString &l : lineas.mid(1)) {
      const QStringList c = l.split(u',');
      csv.insert(c.value(7), c.mid(c.size() - 6, 4));
      oidoCsv.insert(c.value(7), c.mid(c.size() - 2));
    }
    // The part heard: all of the verified one, nothing of the others.
    QVERIFY2(oidoCsv.value(u"AN1187"_s).value(0).endsWith(u"(100 %)"_s),
             qPrintable(oidoCsv.value(u"AN1187"_s).join(u',')));
    QCOMPARE(an[u"audio_oido"_s].toString(), oidoCsv.value(u"AN1187"_s).value(0));
    QCOMPARE(oidoCsv.value(u"SF0415"_s), (QStringList{QString(), QString()}));
    QCOMPARE(csv.value(u"AN1187"_s),
             (QStringList{u"verificado"_s, linea.captured(1),
                          QString::number(an[u"audio_puntaje"_s].toDouble(), 'f', 3), QString()}));
    QCOMPARE(csv.value(u"ESPIGA"_s).mid(0, 2), (QStringList{u"no_coincide"_s, QString()}));
    QCOMPARE(csv.value(u"SF0415"_s),
             (QStringList{u"sin_audio"_s, QString(), QString(), QString()}));

    // The affidavit: the verified airing under its heading with the offset; the others under
    // theirs, with their state in words.
    const QString pdf = Unico(salida, u"constancia_*.pdf"_s);
    QVERIFY(!pdf.isEmpty());
    const QString texto = TextoPdf(pdf);
    const qsizetype verificadas = texto.lastIndexOf(u"Transmisiones verificadas por audio"_s);
    const qsizetype noVerificadas = texto.indexOf(u"No verificadas: el audio no coincide"_s);
    const qsizetype sinAudio = texto.indexOf(u"No verificadas: sin audio del comercial"_s);
    QVERIFY2(verificadas >= 0 && noVerificadas > verificadas && sinAudio > noVerificadas,
             qPrintable(texto));
    const QRegularExpression filaAn(
        u"\\n[^\\n]*10:00:30[^\\n]*\\+(\\d)\\.(\\d{3}) s[^\\n]*AN1187"_s);
    const QRegularExpressionMatch m = filaAn.match(texto);
    QVERIFY2(m.hasMatch(), qPrintable(texto));
    QCOMPARE(m.captured(1).toInt() * 1000 + m.captured(2).toInt(), linea.captured(1).toInt());
    QVERIFY(m.capturedStart() > verificadas && m.capturedStart() < noVerificadas);
    const QRegularExpressionMatch esp =
        QRegularExpression(u"\\n[^\\n]*10:01:20[^\\n]*No coincide[^\\n]*ESPIGA"_s).match(texto);
    const QRegularExpressionMatch sin =
        QRegularExpression(u"\\n[^\\n]*10:02:00[^\\n]*Sin audio[^\\n]*SF0415"_s).match(texto);
    QVERIFY2(esp.hasMatch() && sin.hasMatch(), qPrintable(texto));
    QVERIFY(esp.capturedStart() > noVerificadas && esp.capturedStart() < sinAudio &&
            sin.capturedStart() > sinAudio);
    QVERIFY2(texto.contains(u"1 de 3 transmisiones verificadas con el audio del comercial"_s),
             qPrintable(texto));
  }

  // Adjusted to the audio (the flag, or the ini value): the late spot's clip starts at the
  // aired time minus the margin, so its master sounds at the margin; the manifest keeps the
  // logged stretch beside the cut's; the package still checks.
  void ajustaAlAudio_data() {
    QTest::addColumn<bool>("porIni");
    QTest::newRow("--ajustar-al-audio") << false;
    QTest::newRow("AjustarAlAudio=1") << true;
  }
  void ajustaAlAudio() {
    QFETCH(bool, porIni);
    QStringList opciones{u"--audios"_s, biblioteca_};
    if (porIni)
      programa_->EscribeIni(u"CONFIG"_s, u"AjustarAlAudio"_s, 1);
    else
      opciones << u"--ajustar-al-audio"_s;
    Salida s;
    const QString salida = Genera(opciones, s);
    QVERIFY2(s.codigo == 3, qPrintable(s.err + s.out));
    const QString json = Unico(salida, u"manifiesto_*.json"_s);
    const QHash<QString, QJsonObject> f = Fedatos(json);
    const QJsonObject an = f.value(u"AN1187"_s);
    QCOMPARE(an[u"audio_estado"_s].toString(), u"verificado"_s);
    const qint64 desfase = an[u"audio_desfase_ms"_s].toInteger();
    QVERIFY2(std::abs(desfase - 2400) <= 10, qPrintable(QString::number(desfase)));
    // Both times: the cut's around where it aired, the log's around the logged start.
    const FechaHora aire = F(10, 0, 30).masMs(desfase);
    QCOMPARE(LeeFechaIso(an[u"inicio"_s].toString()), aire.masSegundos(-kMargen));
    QCOMPARE(an[u"inicio_registro"_s].toString(), u"2024-03-15T10:00:28"_s);
    const auto fin = LeeFechaIso(an[u"fin"_s].toString());
    const auto finRegistro = LeeFechaIso(an[u"fin_registro"_s].toString());
    QVERIFY(fin && finRegistro);
    QCOMPARE(finRegistro->msHasta(*fin), desfase);
    // The clips that were not verified are cut at the logged time, with one time only.
    for (const QString &clave : {u"ESPIGA"_s, u"SF0415"_s})
      QVERIFY2(!f.value(clave).contains(u"inicio_registro"_s), qPrintable(clave));
    QCOMPARE(f.value(u"ESPIGA"_s)[u"inicio"_s].toString(), u"2024-03-15T10:01:18"_s);

    // The clip's own audio: the master sounds at the margin, to 10 ms.
    const ResultadoAudio enClip = BuscaMasterEnArchivo(biblioteca_ + u"/Comerciales/AN1187.mp3"_s,
                                                       salida + u'/' + an[u"archivo"_s].toString());
    QCOMPARE(TextoEstado(enClip.estado), u"verificado"_s);
    QVERIFY2(std::abs(enClip.desfaseMs - kMargen * 1000) <= 10,
             qPrintable(QString::number(enClip.desfaseMs)));

    const Salida v = Cli({u"verificar"_s, salida, u"--carpeta"_s, programa_->carpeta()});
    QVERIFY2(v.codigo == 0, qPrintable(v.err + v.out));
  }

  // Without adjustment the same spot sounds in its clip the margin plus its lateness in.
  void sinAjusteSuenaTarde() {
    Salida s;
    const QString salida = Genera({u"--audios"_s, biblioteca_}, s);
    QVERIFY2(s.codigo == 3, qPrintable(s.err + s.out));
    const QJsonObject an = Fedatos(Unico(salida, u"manifiesto_*.json"_s)).value(u"AN1187"_s);
    const ResultadoAudio enClip = BuscaMasterEnArchivo(biblioteca_ + u"/Comerciales/AN1187.mp3"_s,
                                                       salida + u'/' + an[u"archivo"_s].toString());
    QCOMPARE(TextoEstado(enClip.estado), u"verificado"_s);
    QVERIFY2(std::abs(enClip.desfaseMs - (kMargen * 1000 + 2400)) <= 10,
             qPrintable(QString::number(enClip.desfaseMs)));
  }

  // No library for the station and no --audios: the batch still runs, every clip is
  // sin_audio, and the closing message says why once.
  void sinCarpetaDeAudios() {
    Salida s;
    const QString salida = Genera({}, s);
    QVERIFY2(s.codigo == 0, qPrintable(s.err + s.out));
    QCOMPARE(s.out.count(u"Verificación por audio"_s), 1);
    QVERIFY2(s.out.endsWith(u"\nVerificación por audio: no se hizo; no se ha indicado la carpeta "
                            "de audios de la cabina.\n"_s),
             qPrintable(s.out));
    const QHash<QString, QJsonObject> f = Fedatos(Unico(salida, u"manifiesto_*.json"_s));
    QCOMPARE(f.size(), 3);
    for (const QJsonObject &o : f) {
      QCOMPARE(o[u"audio_estado"_s].toString(), u"sin_audio"_s);
      QCOMPARE(o[u"audio_mensaje"_s].toString(),
               u"No se ha indicado la carpeta de audios de la cabina."_s);
    }
    const QString texto = TextoPdf(Unico(salida, u"constancia_*.pdf"_s));
    QVERIFY2(!texto.contains(u"Transmisiones verificadas por audio"_s), qPrintable(texto));
    QVERIFY2(texto.contains(u"No verificadas: sin audio del comercial"_s), qPrintable(texto));
  }

  // The booth does not answer when the check reads the events' files: only the event whose file
  // it was to give is `error`, with the reason; a gap row and an event that carried its file
  // are checked as always.
  void cabinaQueNoResponde() {
    EventoReporte conArchivo;
    conArchivo.id = 1;
    conArchivo.fecha = F(10, 0, 30);
    conArchivo.duracionMs = qint64(segundosAN1187_) * 1000;
    conArchivo.tipoAudio = 2;
    conArchivo.archivo = uR"(C:\Voxeta\Comerciales\AN1187.mp3)"_s;
    EventoReporte hueco;
    hueco.tipoAudio = -1;
    hueco.fecha = F(10, 1, 10);
    hueco.duracionMs = 6000;
    EventoReporte sinArchivo = conArchivo;
    sinArchivo.id = 2;
    sinArchivo.fecha = F(10, 1, 20);
    sinArchivo.archivo.clear();
    const VerificaAudioLote verifica =
        VerificacionAudioLote(grabaciones_, biblioteca_, [](QString &error) {
          error = u"la cabina no responde"_s;
          return std::unique_ptr<TKvnConexion>();
        });
    QVERIFY(verifica);
    int avance = 0;
    const QList<ResultadoAudio> r =
        verifica({conArchivo, hueco, sinArchivo}, [&](int hechos) { avance = hechos; });
    QCOMPARE(avance, 3);
    QCOMPARE(r.size(), 3);
    QCOMPARE(TextoEstado(r[0].estado), u"verificado"_s);
    QVERIFY2(std::abs(r[0].desfaseMs - 2400) <= 10, qPrintable(QString::number(r[0].desfaseMs)));
    QCOMPARE(TextoEstado(r[1].estado), u"sin_audio"_s);
    QCOMPARE(r[1].mensaje, u"El registro no indica el archivo del evento."_s);
    QCOMPARE(TextoEstado(r[2].estado), u"error"_s);
    QCOMPARE(r[2].mensaje,
             u"No se pudo leer de la cabina el archivo de los eventos: la cabina no responde"_s);
  }
};

QTEST_GUILESS_MAIN(TestLoteAudio)
#include "tst_lote.moc"
