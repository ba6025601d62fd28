// Every clip's length is checked after the cut: a tool that exits 0 with a clip shorter than the
// stretch asked for (as GPAC's MP4Box did on fragmented recordings) gives an error, and the clip
// is not left behind. A stand-in script runs the real clip tool with a shortened end.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "clips/DuracionFedato.h"
#include "clips/FedatosUtils.h"
#include "clips/MP4BoxParams.h"
#include "common/Parametros.h"
#include "registro/kvnDebugUtils.h"
#include "support/GeneradorGrabaciones.h"
#include "support/ProgramaTemporal.h"
#include "texto/Formatos.h"
#include "texto/KvnStrings.h"

class TestDuracionFedato : public QObject {
  Q_OBJECT

  std::unique_ptr<ProgramaTemporal> programa_;
  QTemporaryDir dir_;

  // A tool that cuts `menos` seconds short of the end asked for and exits 0.
  QString HerramientaQueAcorta(int menos) {
    const QString guion = dir_.filePath(QStringLiteral("acorta%1.sh").arg(menos));
    QFile f(guion);
    if (!f.open(QIODevice::WriteOnly))
      return {};
    f.write(
        QStringLiteral("#!/bin/sh\n"
                       "n=$#; antes=\n"
                       "for a in \"$@\"; do\n"
                       "  if [ \"$antes\" = -splitx ]; then a=\"${a%%:*}:$(( ${a##*:} - %1 ))\"; "
                       "fi\n"
                       "  set -- \"$@\" \"$a\"; antes=\"$a\"\n"
                       "done\n"
                       "shift $n\n"
                       "exec \"%2\" \"$@\"\n")
            .arg(menos)
            .arg(QStringLiteral(FEDATOS_BIN_DIR "/mp4box"))
            .toUtf8());
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return guion;
  }

private Q_SLOTS:
  void init() {
    programa_ = std::make_unique<ProgramaTemporal>();
    OlvidaParametrosMP4Box();
  }
  void cleanup() {
    AsignaParametros({});
    OlvidaParametrosMP4Box();
    programa_.reset();
  }

  void clipCortoRechazado_data() {
    QTest::addColumn<int>("menos");   // seconds the tool leaves out
    QTest::addColumn<bool>("valido"); // whether the clip stands
    QTest::newRow("completo") << 0 << true;
    QTest::newRow("un segundo menos") << 1 << false;
    QTest::newRow("cinco segundos menos") << 5 << false;
  }
  void clipCortoRechazado() {
    QFETCH(int, menos);
    QFETCH(bool, valido);
    const FechaHora hora = FechaHora::de(2024, 3, 15, 10);
    const QString grabaciones = dir_.filePath(QStringLiteral("grabaciones/"));
    const QString carpeta =
        grabaciones + Formatos::FormateaFechaHora(QStringLiteral("yyyy mm"), hora);
    QVERIFY(QDir().mkpath(carpeta));
    OpcionesGrabacion op;
    op.segundos = 600;
    op.frecuenciaMuestreo = 44100;
    GeneradorGrabaciones::EscribeGrabacion(carpeta, hora, op);
    AsignaParametros({QStringLiteral("MP4BOXEXEPATH=") + HerramientaQueAcorta(menos)});

    // 20 s from 10:05:00 with no margin: -splitx 300:320.
    QString archivo = dir_.filePath(QStringLiteral("fedato%1.m4a").arg(menos));
    QStringList errores;
    const bool hecho = ObtenerFedatoGrabalia(grabaciones, archivo, 0, errores, 20000,
                                             FechaHora::de(2024, 3, 15, 10, 5));
    QCOMPARE(hecho, valido);
    QCOMPARE(QFile::exists(archivo), valido);
    if (valido)
      return;
    QCOMPARE(errores.size(), 1);
    const QString esperado = FormateaOracion(
        QStringLiteral("El fedato generado dura %1 segundos en lugar de 20.000 y se "
                       "descartó: \"%2\".")
            .arg(double(20 - menos), 0, 'f', 3)
            .arg(archivo));
    QCOMPARE(errores.first(), esperado);
  }

  // The measure itself: from the container, with the frame and clock it is stated in.
  void duracionDelContenedor() {
    OpcionesGrabacion op;
    op.segundos = 12.5;
    op.frecuenciaMuestreo = 8000;
    const QString archivo = dir_.filePath(QStringLiteral("medida.m4a"));
    GeneradorGrabaciones::EscribeGrabacion(archivo, op);
    const DuracionContenedor d = LeeDuracionContenedor(archivo);
    QVERIFY(d.valida);
    QCOMPARE(d.segundos, 12.5);
    QCOMPARE(d.cuadro, 1024.0 / 8000);
    QVERIFY(!LeeDuracionContenedor(dir_.filePath(QStringLiteral("no existe.m4a"))).valida);
  }
};

QTEST_GUILESS_MAIN(TestDuracionFedato)
#include "tst_duracion_fedato.moc"
