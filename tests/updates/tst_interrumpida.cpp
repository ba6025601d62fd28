// An archive install of 5,001 files killed (SIGKILL) at several points by the real
// fedatos-cli: the next `fedatos-cli actualizaciones` finishes it or undoes it, so the folder
// holds one version, whole, and no new copy is left beside any file.
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "PruebaActualizaciones.h"
#include "support/ProgramaTemporal.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kArchivos = 5000; // plus the record's own file

QString Nombre(int i) {
  return u"datos/f%1.txt"_s.arg(i, 4, 10, QLatin1Char('0'));
}

QByteArray Cuerpo(const char *version, int i) {
  return QByteArray(version) + ' ' + QByteArray::number(i) + '\n' + QByteArray(1500, 'x');
}

bool Existe(const QString &ruta) {
  struct stat s {};
  return ::lstat(QFile::encodeName(ruta).constData(), &s) == 0;
}

qint64 Tamano(const QString &ruta) {
  struct stat s {};
  return ::stat(QFile::encodeName(ruta).constData(), &s) == 0 ? qint64(s.st_size) : -1;
}

struct Salida {
  int codigo = -1;
  QString out, err;
};

Salida Ejecuta(const QStringList &argumentos) {
  QProcess p;
  p.start(QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli"), argumentos);
  Salida s;
  if (!p.waitForFinished(600000))
    return s;
  s.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  s.out = QString::fromUtf8(p.readAllStandardOutput());
  s.err = QString::fromUtf8(p.readAllStandardError());
  return s;
}

} // namespace

class TestInterrumpida : public QObject {
  Q_OBJECT

  std::unique_ptr<ServidorHttps> servidor_;
  std::unique_ptr<ProgramaTemporal> programa_;
  QString destino_;

  // Which version the folder holds: "nuevo" or "viejo" when every file is of that one (the new
  // one with every old file in its backup), otherwise what is wrong.
  QString Version() const {
    QStringList nuevos, viejos, otros;
    for (int i = -1; i < kArchivos; ++i) {
      const QString nombre = i < 0 ? u"principal.txt"_s : Nombre(i);
      const QByteArray datos = LeeArchivo(destino_ + nombre);
      if (datos == Cuerpo("nuevo", i))
        nuevos.append(nombre);
      else if (datos == Cuerpo("viejo", i))
        viejos.append(nombre);
      else
        otros.append(nombre);
    }
    if (!otros.isEmpty() || (!nuevos.isEmpty() && !viejos.isEmpty()))
      return u"%1 nuevos, %2 viejos, %3 de otro contenido o ausentes (%4)"_s.arg(nuevos.size())
          .arg(viejos.size())
          .arg(otros.size())
          .arg(otros.mid(0, 3).join(u", "_s));
    if (!nuevos.isEmpty()) {
      const QString respaldo = destino_ + u"datos/Versiones_Anteriores/f%1.txt.old"_s;
      for (int i = 0; i < kArchivos; ++i)
        if (LeeArchivo(respaldo.arg(i, 4, 10, QLatin1Char('0'))) != Cuerpo("viejo", i))
          return u"sin el respaldo de "_s + Nombre(i);
    }
    return nuevos.isEmpty() ? u"viejo"_s : u"nuevo"_s;
  }

  // Every ".nuevo-" copy under the destination.
  QStringList Copias() const {
    QStringList r;
    QDirIterator it(destino_, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
      if (const QString f = it.next(); f.contains(u".nuevo-"_s))
        r.append(f);
    return r;
  }

  QString Diario() const { return programa_->carpeta() + u"actualizacion-en-curso.diario"_s; }

  // Runs `fedatos-cli actualizaciones --instalar` and kills it (SIGKILL) as soon as the point is
  // seen on the disk. False when it could not be run.
  bool MataEn(const QString &punto) const {
    const QString diario = Diario();
    const std::function<bool()> llegado = [&]() -> bool {
      if (punto == u"copias"_s)
        return Tamano(diario) > 200 * 1000; // some 1,500 copies noted
      if (punto == u"primero"_s)
        return Existe(destino_ + u"Versiones_Anteriores/principal.txt.old"_s);
      if (punto == u"mitad"_s)
        return Existe(destino_ + u"datos/Versiones_Anteriores/f2500.txt.old"_s);
      return Existe(destino_ + u"datos/Versiones_Anteriores/f4999.txt.old"_s);
    };
    QProcess p;
    p.start(QStringLiteral(FEDATOS_BIN_DIR "/fedatos-cli"),
            {u"actualizaciones"_s, u"--instalar"_s, u"--carpeta"_s, programa_->carpeta()});
    if (!p.waitForStarted())
      return false;
    // Looked at without pause: the swap of 5,001 files is over in a moment.
    while (!llegado() && !p.waitForFinished(0))
      ::usleep(50);
    if (p.state() != QProcess::NotRunning) {
      ::kill(pid_t(p.processId()), SIGKILL);
      return p.waitForFinished(60000);
    }
    return true;
  }

private Q_SLOTS:
  void initTestCase() {
    servidor_ = std::make_unique<ServidorHttps>();
    QVERIFY2(servidor_->activo(), qPrintable(servidor_->error()));
    QList<EntradaArchivo> entradas{{u"principal.txt"_s, Cuerpo("nuevo", -1)}};
    for (int i = 0; i < kArchivos; ++i)
      entradas.append({Nombre(i), Cuerpo("nuevo", i)});
    Escribe7zLibarchive(servidor_->carpeta() + u"grande.7z"_s, entradas);
  }

  void init() {
    programa_ = std::make_unique<ProgramaTemporal>();
    ApuntaAServidor(servidor_->url(), servidor_->archivoCA());
    destino_ = programa_->carpeta() + u"inst/"_s;
    EscribeArchivo(destino_ + u"principal.txt"_s, Cuerpo("viejo", -1));
    for (int i = 0; i < kArchivos; ++i)
      EscribeArchivo(destino_ + Nombre(i), Cuerpo("viejo", i));
    // Offered by its date as newer than the installed file, and no longer once installed.
    {
      QFile principal(destino_ + u"principal.txt"_s);
      QVERIFY(principal.open(QIODevice::ReadWrite));
      QVERIFY(principal.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(12, 0)),
                                    QFileDevice::FileModificationTime));
    }
    servidor_->RespondeActualizaciones(
        Respuesta({Registro(u"principal.txt"_s, QString(), servidor_->url(u"grande.7z"_s),
                            destino_.chopped(1), u"2024-05-31"_s)}));
  }
  void cleanup() { programa_.reset(); }

  // Each point is seen on the disk while the install runs, and the program is killed at once.
  void matadaYRecuperada_data() {
    QTest::addColumn<QString>("punto");
    QTest::addColumn<bool>("obstaculo"); // the install cannot be finished afterwards
    QTest::newRow("mientras escribe las copias") << u"copias"_s << false;
    QTest::newRow("al apartar el primer archivo") << u"primero"_s << false;
    QTest::newRow("a mitad del cambio") << u"mitad"_s << false;
    QTest::newRow("a mitad del cambio, sin poder terminar") << u"mitad"_s << true;
    QTest::newRow("en el último archivo") << u"ultimo"_s << false;
  }
  void matadaYRecuperada() {
    QFETCH(QString, punto);
    QFETCH(bool, obstaculo);
    const QString diario = Diario();
    QVERIFY(MataEn(punto));
    // Killed half-way, the journal is there; an install that got to its end before the kill
    // removed it.
    const bool interrumpida = Existe(diario);
    if (obstaculo) {
      // A later file's backup name taken meanwhile: the install cannot be finished, so it is
      // undone.
      QVERIFY(!Existe(destino_ + u"datos/Versiones_Anteriores/f4990.txt.old"_s));
      EscribeArchivo(destino_ + u"datos/Versiones_Anteriores/f4990.txt.old"_s,
                     Cuerpo("viejo", 4990));
    }

    // The next run puts it right before anything else.
    const Salida s = Ejecuta({u"actualizaciones"_s, u"--carpeta"_s, programa_->carpeta()});
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    const QString version = Version();
    qInfo("%s: %s", interrumpida ? "killed half-way" : "ended before the kill",
          qPrintable(s.err.trimmed()));
    QVERIFY2(version == u"nuevo"_s || version == u"viejo"_s, qPrintable(version));
    QCOMPARE(Copias(), QStringList());
    QVERIFY(!Existe(diario));
    QVERIFY2(interrumpida || punto == u"ultimo"_s, "the install ended before the kill");
    if (obstaculo)
      QCOMPARE(version, u"viejo"_s);
    if (interrumpida)
      QVERIFY2(s.err.contains(version == u"nuevo"_s
                                  ? u"Se terminó de instalar una actualización que quedó "
                                    "interrumpida (5001 archivos)."_s
                                  : u"Se deshizo la instalación de una actualización que quedó "
                                    "interrumpida: los archivos anteriores siguen en su lugar."_s),
               qPrintable(s.err));
    // Finished, it is no longer offered; undone, it is offered again and installs whole, and a
    // copy that an older program left with no journal goes too.
    QCOMPARE(s.out.isEmpty(), version == u"nuevo"_s);
    if (version == u"viejo"_s) {
      EscribeArchivo(destino_ + u"datos/.f0001.txt.nuevo-AbCdEf"_s, "medio archivo");
      const Salida otra =
          Ejecuta({u"actualizaciones"_s, u"--instalar"_s, u"--carpeta"_s, programa_->carpeta()});
      QVERIFY2(otra.codigo == 0, qPrintable(otra.err));
      QCOMPARE(Version(), u"nuevo"_s);
      QCOMPARE(Copias(), QStringList());
    }
  }

  // The desktop program puts it right too, as it starts, before its window does anything.
  void arranqueDelProgramaRecupera() {
    QVERIFY(MataEn(u"mitad"_s));
    QVERIFY(Existe(Diario()));
    QProcess programa;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    QTemporaryDir hogar; // its per-user settings stay out of the user's
    entorno.insert(u"HOME"_s, hogar.path());
    entorno.insert(u"XDG_CONFIG_HOME"_s, hogar.path());
    programa.setProcessEnvironment(entorno);
    programa.start(QStringLiteral(FEDATOS_BIN_DIR "/fedatos"),
                   {u"CARPETA="_s + programa_->carpeta()});
    QVERIFY(programa.waitForStarted());
    struct Cierra {
      QProcess &p;
      ~Cierra() {
        p.kill();
        p.waitForFinished(60000);
      }
    } cierra{programa};
    QTRY_VERIFY_WITH_TIMEOUT(!Existe(Diario()), 60000);
    QCOMPARE(Version(), u"nuevo"_s);
    QCOMPARE(Copias(), QStringList());
    QString log;
    QDirIterator it(programa_->carpeta() + u"LOGS"_s, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
      log += QString::fromUtf8(LeeArchivo(it.next()));
    QVERIFY2(log.contains(u"Se terminó de instalar una actualización que quedó interrumpida "
                          "(5001 archivos)."_s),
             qPrintable(log));
  }
};

QTEST_GUILESS_MAIN(TestInterrumpida)
#include "tst_interrumpida.moc"
