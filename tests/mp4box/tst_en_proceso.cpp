// The clip tool called in-process (as the extractor calls our own mp4box) writes, byte for
// byte, the file the mp4box executable writes for the same arguments, and refuses what the
// executable refuses with the same message; a tool that is not ours still runs as a process.
#include <QTemporaryDir>
#include <QtTest>

#include "Mp4BoxPrueba.h"
#include "clips/CacheGrabaciones.h"
#include "clips/DuracionFedato.h"
#include "clips/HerramientaMp4Box.h"
#include "support/GeneradorGrabaciones.h"

class TstEnProceso : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void mismosBytes_data();
  void mismosBytes();
  void herramientaAjenaComoProceso();
  void medidaConFuentesGuardadas_data();
  void medidaConFuentesGuardadas();

private:
  QString Ruta(const QString &nombre) const { return dir_.filePath(nombre); }
  QTemporaryDir dir_;
};

void TstEnProceso::initTestCase() {
  QVERIFY(dir_.isValid());
  OpcionesGrabacion op;
  op.contenido = ContenidoGrabacion::Tono;
  op.segundos = 120;
  op.marcas = {10, 59.9};
  GeneradorGrabaciones::EscribeGrabacion(Ruta(QStringLiteral("a8k.m4a")), op);
  op.segundos = 30;
  op.marcas = {1};
  GeneradorGrabaciones::EscribeGrabacion(Ruta(QStringLiteral("b8k.m4a")), op);
  op.configuracionCorta = true;
  GeneradorGrabaciones::EscribeGrabacion(Ruta(QStringLiteral("corta8k.m4a")), op);
  op.configuracionCorta = false;
  op.frecuenciaMuestreo = 44100;
  op.canales = 2;
  op.segundos = 60.37;
  GeneradorGrabaciones::EscribeGrabacion(Ruta(QStringLiteral("a44.m4a")), op);
  op.segundosFragmento = 2;
  GeneradorGrabaciones::EscribeGrabacion(Ruta(QStringLiteral("frag44a.m4a")), op);
  op.segundos = 20;
  GeneradorGrabaciones::EscribeGrabacion(Ruta(QStringLiteral("frag44b.m4a")), op);
  op.defecto = DefectoGrabacion::FragmentoIncompleto;
  GeneradorGrabaciones::EscribeGrabacion(Ruta(QStringLiteral("encurso44.m4a")), op);
  op.defecto = DefectoGrabacion::Ninguno;
  op.segundosFragmento = 0;
  op.frecuenciaMuestreo = 16000;
  op.canales = 1;
  GeneradorGrabaciones::EscribeGrabacion(Ruta(QStringLiteral("c16k.m4a")), op);
}

// Arguments with file names of the fixture folder; OUT is the output.
void TstEnProceso::mismosBytes_data() {
  QTest::addColumn<QString>("argumentos");
  QTest::addColumn<bool>("correcto");
  QTest::newRow("corte 8 kHz") << "-splitx 20:60 a8k.m4a -out OUT -tmp ." << true;
  QTest::newRow("corte con decimales") << "-splitx 20.25:59.95 a8k.m4a -out OUT" << true;
  QTest::newRow("corte desde el principio") << "-splitx 0:12 a8k.m4a -out OUT" << true;
  QTest::newRow("fin más allá del final") << "-splitx 100:200 a8k.m4a -out OUT" << true;
  QTest::newRow("corte 44.1 kHz estéreo") << "-splitx 12:29.5 a44.m4a -out OUT" << true;
  QTest::newRow("corte fragmentado") << "-splitx 3.3:17 frag44a.m4a -out OUT" << true;
  QTest::newRow("corte en curso") << "-splitx 1:5 encurso44.m4a -out OUT" << true;
  QTest::newRow("unión") << "-cat b8k.m4a a8k.m4a -out OUT" << true;
  QTest::newRow("unión de dos codificadores") << "-cat corta8k.m4a a8k.m4a -out OUT" << true;
  QTest::newRow("unión fragmentada") << "-cat frag44b.m4a frag44a.m4a -out OUT" << true;
  QTest::newRow("unión con grabación en curso")
      << "-cat encurso44.m4a frag44a.m4a -out OUT" << true;
  QTest::newRow("unión de tres") << "-cat b8k.m4a -cat corta8k.m4a a8k.m4a -out OUT" << true;
  QTest::newRow("rechazo: frecuencias") << "-cat c16k.m4a a8k.m4a -out OUT" << false;
  QTest::newRow("rechazo: más allá del final") << "-splitx 200:210 a8k.m4a -out OUT" << false;
  QTest::newRow("rechazo: sin salida") << "-splitx 1:2 a8k.m4a" << false;
}

void TstEnProceso::mismosBytes() {
  QFETCH(QString, argumentos);
  QFETCH(bool, correcto);
  auto argumentosPara = [&](const QString &salida) {
    QStringList args;
    for (const QString &a : argumentos.split(QLatin1Char(' ')))
      args.append(a == QLatin1String("OUT")                                      ? Ruta(salida)
                  : a.endsWith(QLatin1String(".m4a")) || a == QLatin1String(".") ? Ruta(a)
                                                                                 : a);
    return args;
  };
  const QString tag = QString::fromUtf8(QTest::currentDataTag());
  const QString deProceso = QStringLiteral("proceso ") + tag + QStringLiteral(".m4a");
  const QString enProceso = QStringLiteral("en proceso ") + tag + QStringLiteral(".m4a");

  const ResultadoMp4Box ejecutable = EjecutaMp4Box(argumentosPara(deProceso));
  const QString herramienta = QStringLiteral(FEDATOS_BIN_DIR "/mp4box");
  QVERIFY(EsMp4BoxPropio(herramienta));
  const ResultadoProceso llamada = EjecutaHerramientaMp4Box(herramienta, argumentosPara(enProceso));

  QVERIFY(llamada.iniciado);
  QCOMPARE(llamada.correcto, correcto);
  QCOMPARE(ejecutable.codigo == 0, correcto);
  QCOMPARE(llamada.codigoSalida, ejecutable.codigo);
  QCOMPARE(llamada.salidaError, ejecutable.errores.trimmed());
  QCOMPARE(QFileInfo::exists(Ruta(enProceso)), correcto);
  if (!correcto)
    return;
  QFile a(Ruta(deProceso)), b(Ruta(enProceso));
  QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  const QByteArray bytesA = a.readAll();
  QVERIFY(bytesA.size() > 1000);
  QVERIFY(bytesA == b.readAll());
}

// GPAC's MP4Box or any tool that is not ours: started as a process with the same arguments.
void TstEnProceso::herramientaAjenaComoProceso() {
  const QString guion = Ruta(QStringLiteral("MP4Box"));
  QFile f(guion);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write("#!/bin/sh\necho \"$$ $*\" > \"$0.pid\"\necho 'no hay tal' >&2\nexit 4\n");
  f.close();
  f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
  QVERIFY(!EsMp4BoxPropio(guion));
  // Named like ours but without our version marker: not ours either.
  QTemporaryDir otra;
  QVERIFY(QFile::copy(guion, otra.filePath(QStringLiteral("mp4box"))));
  QVERIFY(!EsMp4BoxPropio(otra.filePath(QStringLiteral("mp4box"))));

  const ResultadoProceso r = EjecutaHerramientaMp4Box(
      guion, {QStringLiteral("-splitx"), QStringLiteral("1:2"), QStringLiteral("x y.m4a")});
  QVERIFY(r.iniciado);
  QVERIFY(!r.correcto);
  QCOMPARE(r.codigoSalida, 4);
  QCOMPARE(r.salidaError, QStringLiteral("no hay tal"));
  QFile pid(guion + QStringLiteral(".pid"));
  QVERIFY(pid.open(QIODevice::ReadOnly));
  const QList<QByteArray> linea = pid.readAll().trimmed().split(' ');
  QVERIFY(linea.first().toLongLong() != QCoreApplication::applicationPid());
  QCOMPARE(linea.mid(1).join(' '), QByteArray("-splitx 1:2 x y.m4a"));
}

// A batch measures each recording through the sources the in-process tool keeps: the length is
// the one its container declares to any reader, and the cuts from it that follow read its index
// no more. A recording still being written is not kept: each cut reads what it holds by then.
void TstEnProceso::medidaConFuentesGuardadas_data() {
  QTest::addColumn<QString>("archivo");
  QTest::addColumn<bool>("guardada");
  QTest::newRow("8 kHz") << "a8k.m4a" << true;
  QTest::newRow("44.1 kHz estéreo") << "a44.m4a" << true;
  QTest::newRow("fragmentada") << "frag44a.m4a" << true;
  QTest::newRow("16 kHz") << "c16k.m4a" << true;
  QTest::newRow("en curso") << "encurso44.m4a" << false;
}

void TstEnProceso::medidaConFuentesGuardadas() {
  QFETCH(QString, archivo);
  QFETCH(bool, guardada);
  // A copy of its own, so that no earlier command kept it.
  const QString grabacion = Ruta(QStringLiteral("medida ") + archivo);
  QVERIFY(QFile::copy(Ruta(archivo), grabacion));
  CacheGrabaciones cache;
  const DuracionContenedor medida = cache.Contenedor(grabacion);
  const DuracionContenedor contenedor = LeeDuracionContenedor(grabacion);
  QVERIFY(medida.valida);
  QCOMPARE(medida.segundos, contenedor.segundos);
  QCOMPARE(medida.cuadro, contenedor.cuadro);
  QCOMPARE(medida.tic, contenedor.tic);
  QCOMPARE(cache.IndicesLeidos(), 1);

  const QString herramienta = QStringLiteral(FEDATOS_BIN_DIR "/mp4box");
  for (const QString &tramo : {QStringLiteral("1:3"), QStringLiteral("2:4.5")}) {
    const ResultadoProceso r = EjecutaHerramientaMp4Box(
        herramienta, {QStringLiteral("-splitx"), tramo, grabacion, QStringLiteral("-out"),
                      Ruta(QStringLiteral("medida %1 %2.m4a").arg(archivo, tramo))});
    QVERIFY2(r.correcto, qPrintable(r.salidaError));
  }
  QCOMPARE(cache.IndicesLeidos(), guardada ? 1 : 3);
}

QTEST_GUILESS_MAIN(TstEnProceso)
#include "tst_en_proceso.moc"
