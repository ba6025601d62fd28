// The clip tool's library called in-process writes, byte for byte (but for the clip's creation
// time), the file the mp4box executable writes for the same arguments, and refuses what the
// executable refuses with the same message; the tool setting alone says whether the tool is
// ours, and a tool that is not ours runs as a process through the templates.
#include <QTemporaryDir>
#include <QtTest>

#include "Mp4BoxPrueba.h"
#include "clips/CacheGrabaciones.h"
#include "clips/CortadorFedato.h"
#include "clips/DuracionFedato.h"
#include "clips/FedatosUtils.h"
#include "clips/HerramientaMp4Box.h"
#include "clips/MP4BoxParams.h"
#include "mp4box/OrdenMp4Box.h"
#include "support/GeneradorGrabaciones.h"
#include "support/ProgramaTemporal.h"

class TstEnProceso : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void mismosBytes_data();
  void mismosBytes();
  void herramientaPropiaPorLaRuta();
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
  std::vector<std::string> args;
  for (const QString &a : argumentosPara(enProceso))
    args.push_back(QFile::encodeName(a).toStdString());
  const ResultadoOrdenMp4Box llamada = EjecutaOrdenMp4Box(args);

  QCOMPARE(llamada.codigo == 0, correcto);
  QCOMPARE(ejecutable.codigo == 0, correcto);
  QCOMPARE(llamada.codigo, ejecutable.codigo);
  QCOMPARE(QStringLiteral("mp4box: ") + QString::fromUtf8(llamada.error).trimmed(),
           correcto ? QStringLiteral("mp4box: ") : ejecutable.errores.trimmed());
  QCOMPARE(QFileInfo::exists(Ruta(enProceso)), correcto);
  if (!correcto)
    return;
  const QByteArray bytesA = BytesSinFechas(Ruta(deProceso));
  QVERIFY(bytesA.size() > 1000);
  QVERIFY(bytesA == BytesSinFechas(Ruta(enProceso)));
}

// Our tool is the default path, however it is reached; a copy of it anywhere else is a tool
// the user named, run as a process like any other: nothing is read from the file.
void TstEnProceso::herramientaPropiaPorLaRuta() {
  const QString predeterminada = MP4BoxExePathPredeterminado();
  QVERIFY(EsMp4BoxPropio(predeterminada));
  QVERIFY(EsMp4BoxPropio(QFileInfo(predeterminada).absolutePath() + QStringLiteral("/./mp4box")));
  const QString enlace = Ruta(QStringLiteral("enlace-mp4box"));
  QVERIFY(QFile::link(predeterminada, enlace));
  QVERIFY(EsMp4BoxPropio(enlace));
  QTemporaryDir otra;
  const QString copia = otra.filePath(QStringLiteral("mp4box"));
  QVERIFY(QFile::copy(predeterminada, copia));
  QVERIFY(!EsMp4BoxPropio(copia));
  QVERIFY(!EsMp4BoxPropio(QString()));
}

// GPAC's MP4Box or any tool that is not ours: started as a process with the template's
// arguments; its error output's first line ends the message.
void TstEnProceso::herramientaAjenaComoProceso() {
  const QString guion = Ruta(QStringLiteral("MP4Box"));
  QFile f(guion);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write("#!/bin/sh\necho \"$$ $*\" > \"$0.pid\"\necho 'no hay tal' >&2\nexit 4\n");
  f.close();
  f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
  QVERIFY(!EsMp4BoxPropio(guion));

  const ProgramaTemporal programa; // the templates are read from (and written to) its ini
  OlvidaParametrosMP4Box();
  PlanFedato plan;
  plan.tramos = {{Ruta(QStringLiteral("x y.m4a")), FechaHora(), 1, 2}};
  plan.corteInicio = 1;
  plan.corteFin = 2;
  plan.archivoFedato = Ruta(QStringLiteral("clip.m4a"));
  CacheGrabaciones cache;
  const std::unique_ptr<CortadorFedato> cortador = CortadorPlantillas(guion);
  QVERIFY(!cortador->Etiqueta());
  const CorteHecho r = cortador->Corta(plan, Ruta(QStringLiteral("salida.m4a")), plan.archivoFedato,
                                       dir_.path(), {}, cache);
  QCOMPARE(r.error, TipoErrorFedato::Herramienta);
  QCOMPARE(r.mensaje, QStringLiteral("Ocurrió un error al generar el archivo: \"") +
                          plan.archivoFedato + QStringLiteral("\".\n  no hay tal"));
  QFile pid(guion + QStringLiteral(".pid"));
  QVERIFY(pid.open(QIODevice::ReadOnly));
  const QList<QByteArray> linea = pid.readAll().trimmed().split(' ');
  QVERIFY(linea.first().toLongLong() != QCoreApplication::applicationPid());
  QCOMPARE(QString::fromUtf8(linea.mid(1).join(' ')),
           QStringLiteral("-splitx 1:2 ") + Ruta(QStringLiteral("x y.m4a")) +
               QStringLiteral(" -out ") + Ruta(QStringLiteral("salida.m4a")) +
               QStringLiteral(" -tmp ") + dir_.path());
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

  for (const auto &[inicio, fin] : {std::pair{1.0, 3.0}, std::pair{2.0, 4.5}}) {
    CorteMp4Box corte;
    corte.fuentes = {QFile::encodeName(grabacion).toStdString()};
    corte.inicio = inicio;
    corte.fin = fin;
    corte.salida = QFile::encodeName(Ruta(QStringLiteral("medida %1 %2.m4a").arg(archivo).arg(fin)))
                       .toStdString();
    const ResultadoOrdenMp4Box r = CortaMp4Box(corte);
    QVERIFY2(r.codigo == 0, r.error.c_str());
  }
  QCOMPARE(cache.IndicesLeidos(), guardada ? 1 : 3);
}

QTEST_GUILESS_MAIN(TstEnProceso)
#include "tst_en_proceso.moc"
