// Time and size settings are checked when read: a value that is not a number, not finite or out
// of range gives the default and a line for the activity log, so that no setting removes a
// deadline ([FIRMA] PlazoTSA=inf, [ACTUALIZACIONES] PlazoRespuesta=1e30...).
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "common/AjusteAcotado.h"
#include "firma/IdentidadFirma.h"
#include "support/ProgramaTemporal.h"
#include "updates/ConfiguracionActualizaciones.h"

using namespace Qt::StringLiterals;

// Tests the limits at three levels: LeeAjusteAcotado() on its own, the program's readers of the
// two deadlines, and fedatos-cli as a separate process. Qt Test calls init() and cleanup() around
// each data row, so avisos_ holds only the lines of the current row and its size can be checked
// exactly.
class TestAjustes : public QObject {
  Q_OBJECT

  QStringList avisos_;

private Q_SLOTS:
  void init() {
    avisos_.clear();
    // The callback captures this object, so cleanup() replaces it with an empty one after each
    // row.
    AsignaAvisoAjustes([this](const QString &l) { avisos_ << l; });
  }
  void cleanup() { AsignaAvisoAjustes({}); }

  void acotado_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<double>("esperado");
    QTest::addColumn<bool>("aviso");
    QTest::newRow("dentro") << u"45.5"_s << 45.5 << false;
    // Both limits are themselves accepted: 0.1 and 600 come back unchanged and without a line.
    QTest::newRow("en el mínimo") << u"0.1"_s << 0.1 << false;
    QTest::newRow("en el máximo") << u"600"_s << 600.0 << false;
    // An empty value counts as not set: it gives the default 30 silently, while text such as
    // "treinta" gives 30 and a line.
    QTest::newRow("vacío") << QString() << 30.0 << false;
    QTest::newRow("inf") << u"inf"_s << 30.0 << true;
    QTest::newRow("-inf") << u"-inf"_s << 30.0 << true;
    QTest::newRow("1e30") << u"1e30"_s << 30.0 << true;
    QTest::newRow("negativo") << u"-5"_s << 30.0 << true;
    QTest::newRow("cero") << u"0"_s << 30.0 << true;
    QTest::newRow("nan") << u"nan"_s << 30.0 << true;
    QTest::newRow("texto") << u"treinta"_s << 30.0 << true;
  }
  void acotado() {
    QFETCH(QString, texto);
    QFETCH(double, esperado);
    QFETCH(bool, aviso);
    QTemporaryDir dir;
    QSettings ini(dir.filePath(u"fedatos.ini"_s), QSettings::IniFormat);
    ini.setValue(u"FIRMA/PlazoTSA"_s, texto);
    ini.sync();
    QCOMPARE(LeeAjusteAcotado(ini, u"FIRMA/PlazoTSA"_s, 30, 0.1, 600), esperado);
    // QCOMPARE leaves the function on failure, so avisos_[0] below is read only when there is
    // exactly one line.
    QCOMPARE(avisos_.size(), aviso ? 1 : 0);
    // The line must quote the setting as written, for example 1e30, not a converted number.
    if (aviso)
      QCOMPARE(avisos_[0], u"El ajuste [FIRMA] PlazoTSA="_s + texto + u" de "_s + ini.fileName() +
                               u" no es un número de 0.1 a 600; se usa 30."_s);
  }

  // The program's own readers of the two deadlines the issue names.
  void plazos_data() {
    QTest::addColumn<QString>("texto");
    for (const QString &t : {u"inf"_s, u"1e30"_s, u"-1"_s, u"nan"_s})
      QTest::newRow(qPrintable(t)) << t;
  }
  void plazos() {
    QFETCH(QString, texto);
    ProgramaTemporal programa;
    programa.EscribeIni(u"FIRMA"_s, u"PlazoTSA"_s, texto);
    programa.EscribeIni(u"ACTUALIZACIONES"_s, u"PlazoRespuesta"_s, texto);
    // The settings are in seconds and the results in milliseconds: the default 30 becomes 30000.
    // This reader runs first, so its line is avisos_[0] and the update one avisos_[1].
    QCOMPARE(LeeConfiguracionFirma().plazoTsaMs, 30000);
    QCOMPARE(PlazoRespuestaActualizacionesMs(), 60000);
    QCOMPARE(avisos_.size(), 2);
    QVERIFY2(avisos_[0].startsWith(u"El ajuste [FIRMA] PlazoTSA="_s + texto),
             qPrintable(avisos_[0]));
    QVERIFY2(avisos_[1].startsWith(u"El ajuste [ACTUALIZACIONES] PlazoRespuesta="_s + texto),
             qPrintable(avisos_[1]));
  }

  // Run by the program, the line lands in its activity log.
  void lineaEnElRegistro() {
    ProgramaTemporal programa;
    const int estacion = programa.AgregaEstacion(u"Radio 98.5"_s);
    programa.EscribeIni(u"FIRMA"_s, u"PlazoTSA"_s, u"inf"_s);
    QProcess p;
    // The callback set in init() exists only in this process, so the child's line has to be looked
    // for in its log files.
    p.start(QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli"),
            {u"firma"_s, u"mostrar"_s, u"--estacion"_s, QString::number(estacion), u"--carpeta"_s,
             programa.carpeta()});
    QVERIFY(p.waitForFinished(60000));
    QByteArray registro;
    QDirIterator it(programa.carpeta() + u"LOGS"_s, {u"*.log"_s}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile f(it.next());
      QVERIFY(f.open(QIODevice::ReadOnly));
      registro += f.readAll();
    }
    // The text is checked in two pieces because the path of the settings file stands between them.
    QVERIFY2(registro.contains("El ajuste [FIRMA] PlazoTSA=inf de "), registro.constData());
    QVERIFY2(registro.contains("no es un número de 0.1 a 600; se usa 30."), registro.constData());
  }
};

// The tests need an event-capable application object but no windows, so this main creates a
// QCoreApplication.
QTEST_GUILESS_MAIN(TestAjustes)
#include "tst_ajustes.moc"
