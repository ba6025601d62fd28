// Before a batch cuts anything, the ticked rows whose recordings are missing or unreadable are
// found from the containers and listed in one question; the answer decides whether the others
// are cut.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "clips/GeneracionLote.h"
#include "clips/MP4BoxParams.h"
#include "common/Parametros.h"
#include "support/ArbolGrabador.h"
#include "support/DialogosGuionados.h"
#include "support/ProgramaTemporal.h"

using namespace Qt::StringLiterals;

namespace {

FechaHora F(int h, int n = 0) {
  return FechaHora::de(2024, 3, 15, h, n);
}

// A ticked row with a 10 s commercial. The hour doubles as the event ID, which stays unique
// because the test uses one row per hour.
FilaLote Fila(FechaHora inicio, const QString &clave) {
  FilaLote f{true, {}};
  f.evento.id = inicio.hora().hour();
  f.evento.fecha = inicio;
  f.evento.duracionMs = 10000;
  f.evento.tipoAudio = 2;
  f.evento.clave = clave;
  return f;
}

} // namespace

class TestFaltantes : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void unaPregunta_data() {
    QTest::addColumn<QList<int>>("horas"); // the hours recorded, of 10, 11 and 12
    QTest::addColumn<bool>("respuesta");
    QTest::addColumn<QString>("pregunta"); // empty: none asked
    QTest::addColumn<int>("clips");
    // The event runs from 11:10:00 to 11:10:10. With the margin of 1 s on each side the clip needs
    // 11:09:59 to 11:10:11, and both ends fall in the missing 11:00 recording, hence two messages
    // for one event.
    const QString falta11 =
        u"Faltan grabaciones para 1 de 3 eventos:\n\n- 15/03/2024 11:10:00 C11: No se encuentra "
        "el archivo .m4a de grabalia en que comienza el evento del: 15/03/2024 11:10:00 "
        "(15/03/2024 11:09:59); No se encuentra el archivo .m4a de grabalia en que termina el "
        "evento del: 15/03/2024 11:10:00 (15/03/2024 11:10:11).\n\n¿Generar los demás?"_s;
    QTest::newRow("falta una: sí, los demás") << QList<int>{10, 12} << true << falta11 << 2;
    QTest::newRow("falta una: no, ninguno") << QList<int>{10, 12} << false << falta11 << 0;
    QTest::newRow("no falta ninguna") << QList<int>{10, 11, 12} << true << QString() << 3;
    // Nothing to ask about: every row fails as before, each with its message.
    QTest::newRow("faltan todas") << QList<int>{} << true << QString() << 0;
  }
  void unaPregunta() {
    QFETCH(QList<int>, horas);
    QFETCH(bool, respuesta);
    QFETCH(QString, pregunta);
    QFETCH(int, clips);
    ProgramaTemporal programa;
    DialogosGuionados dialogos;
    QTemporaryDir dir;
    // A failed check returns from the test before the cleanup at the end, so each row also begins
    // by clearing what an earlier one may have left.
    OlvidaParametrosMP4Box();
    AsignaParametros({QStringLiteral("MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box")});
    ArbolGrabador a(dir.filePath(u"grabalia"_s));
    a.CarpetaMes(F(10));
    OpcionesGrabacion o;
    o.segundos = 3600;
    o.contenido = ContenidoGrabacion::Tono;
    for (const int h : horas)
      a.AgregaGrabacion(F(h), o);

    PeticionLote p;
    p.filas = {Fila(F(10, 10), u"C10"_s), Fila(F(11, 10), u"C11"_s), Fila(F(12, 10), u"C12"_s)};
    p.filasDataSet = int(p.filas.size());
    p.rutaGrabalia = a.raiz();
    p.nombreEstacion = u"Estereo Uno"_s;
    // One second is added before and after each event, which gives the times quoted in the
    // expected question.
    p.margen = [] { return 1; };
    const QString salida = dir.filePath(u"fedatos"_s);
    // Stands in for the folder dialog. Nothing has created this folder yet, so creaCarpeta is set
    // below.
    p.pideCarpeta = [&salida](const QString &, const QString &) { return salida; };
    p.creaCarpeta = true;
    QStringList preguntas;
    QStringList cortadosAlPreguntar;
    // Records the question and also the clips already in the output folder at that moment. A
    // folder that does not exist yet lists as empty, so any name collected here means cutting
    // began too early.
    p.confirmaFaltantes = [&](const QString &texto) {
      preguntas << texto;
      cortadosAlPreguntar << QDir(salida).entryList({u"*.m4a"_s}, QDir::Files);
      return respuesta;
    };
    const ResultadoLote r = GeneraFedatos(p);
    // Comparing the whole list also catches a second question, not just a wrong text.
    QCOMPARE(preguntas, pregunta.isEmpty() ? QStringList() : QStringList{pregunta});
    // Asked before the first cut.
    QCOMPARE(cortadosAlPreguntar, QStringList());
    QCOMPARE(r.Generados(), clips);
    // The files on disk must agree with the count in the result: 2 when the others are accepted, 0
    // when refused.
    QCOMPARE(QDir(salida).entryList({u"*.m4a"_s}, QDir::Files).size(), clips);
    // A refusal counts as a cancelled batch, and the message may be an entry of its own or part of
    // a longer one.
    if (!respuesta) {
      QVERIFY(r.cancelado);
      QVERIFY(r.errores.contains(u"- Se canceló la generación de archivos."_s) ||
              r.errores.join(u'\n').contains(u"Se canceló la generación de archivos"_s));
    }
    // With no recordings at all the batch is not cancelled by a question; its three rows fail one
    // by one.
    if (horas.isEmpty())
      QCOMPARE(r.fallidos, 3);
    // The mp4box path set for this row is withdrawn so that it does not carry over to the next.
    AsignaParametros({});
    OlvidaParametrosMP4Box();
  }
};

QTEST_GUILESS_MAIN(TestFaltantes)
#include "tst_faltantes.moc"
