// The booth account written from the station editor to cabina.cnf: read back by the program's
// own reader, private to its owner from the start, the rest of the file kept, the stored
// password kept when none is given, never in the log, and good for logging into a real
// MariaDB server with a password full of the characters an option file treats specially.
#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>

#include "common/Errores.h"
#include "registro/kvnDebugUtils.h"
#include "reportdb/EscrituraCuentaCabina.h"
#include "sql/KvnDBUtils.h"
#include "support/ProgramaTemporal.h"
#include "support/ServidorMariaDB.h"

using namespace Qt::StringLiterals;

namespace {

mode_t Permisos(const QString &archivo) {
  struct stat st {};
  if (::lstat(QFile::encodeName(archivo).constData(), &st) != 0)
    return 0;
  return st.st_mode & 07777;
}

QString Lee(const QString &archivo) {
  QFile f(archivo);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void Escribe(const QString &archivo, const QString &texto, QFileDevice::Permissions permisos) {
  QFile f(archivo);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(texto.toUtf8());
  f.close();
  QVERIFY(f.setPermissions(permisos));
}

QString LogDelDia() {
  return Lee(ArchivoLogDelDia(FechaHora::deQDateTime(QDateTime::currentDateTime())));
}

const QString kDificil = u"p#s \"w\\rd' x;ñ=1"_s;

} // namespace

class TstCuentaCabina : public QObject {
  Q_OBJECT

  std::unique_ptr<ProgramaTemporal> programa;

private Q_SLOTS:
  void init() { programa = std::make_unique<ProgramaTemporal>(); }
  void cleanup() { programa.reset(); }

  // Each case: the file before (none when null), the change, and what the reader then gets.
  void escribe_data() {
    QTest::addColumn<QString>("antes");
    QTest::addColumn<QString>("usuario");
    QTest::addColumn<QVariant>("contrasena"); // null: keep the stored one
    QTest::addColumn<int>("puerto");
    QTest::addColumn<QString>("contrasenaLeida");
    QTest::newRow("sin archivo") << QString() << u"korvan"_s << QVariant(u"S3cr3t4"_s) << 3306
                                 << u"S3cr3t4"_s;
    QTest::newRow("caracteres especiales")
        << QString() << u"cabina uno"_s << QVariant(kDificil) << 3310 << kDificil;
    QTest::newRow("conserva la contraseña")
        << u"# cuenta de cabina\n[client]\nuser=otro\n\n[cabina]\nuser=viejo\npassword=Gu4rd4d4 "
           "# la de siempre\nport=3306\nconnect-timeout=5\n"_s
        << u"nuevo"_s << QVariant() << 3307 << u"Gu4rd4d4"_s;
    QTest::newRow("cambia la contraseña")
        << u"[cabina]\nuser=viejo\npassword=\"V1eja\"\n"_s << u"viejo"_s << QVariant(u"Nu3v4-77"_s)
        << 3306 << u"Nu3v4-77"_s;
    QTest::newRow("sin grupo cabina")
        << u"[mysql]\nuser=x\n"_s << u"korvan"_s << QVariant(u"Zq9!x"_s) << 3306 << u"Zq9!x"_s;
  }
  void escribe() {
    QFETCH(QString, antes);
    QFETCH(QString, usuario);
    QFETCH(QVariant, contrasena);
    QFETCH(int, puerto);
    QFETCH(QString, contrasenaLeida);
    const QString archivo = ArchivoCuentaCabina();
    if (!antes.isNull())
      Escribe(archivo, antes,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                  QFileDevice::ReadOther);
    CambioCuentaCabina cambio{usuario, {}, puerto};
    if (!contrasena.isNull())
      cambio.contrasena = contrasena.toString();
    GuardaCuentaCabina(cambio);

    QCOMPARE(Permisos(archivo), mode_t(0600));
    QString motivo;
    const auto cuenta = LeeCuentaCabina(&motivo);
    QVERIFY2(cuenta, qPrintable(motivo));
    QCOMPARE(cuenta->usuario, usuario);
    QCOMPARE(cuenta->contrasena, contrasenaLeida);
    QCOMPARE(cuenta->puerto, puerto);
    // What was there besides the account stays.
    const QString despues = Lee(archivo);
    for (const QString &linea : antes.split(u'\n'))
      if (linea.startsWith(u'#') || linea.startsWith(u'[') || linea.contains(u"timeout"_s) ||
          linea == u"user=otro"_s || linea == u"user=x"_s)
        QVERIFY2(despues.contains(linea), qPrintable(despues));
    QCOMPARE(despues.count(u"[cabina]"_s), 1);
    QCOMPARE(despues.count(u"password="_s), 1);
    // Nothing else is left in the folder, and the log never has the password.
    QCOMPARE(QDir(programa->carpeta()).entryList({u".cabina*"_s}, QDir::Files | QDir::Hidden),
             QStringList{});
    QVERIFY(!LogDelDia().contains(contrasenaLeida));
  }

  // Replacing the file never writes through a link that stands in its place.
  void noSigueEnlaces() {
    const QString ajeno = QDir(programa->carpeta()).filePath(u"ajeno.txt"_s);
    Escribe(ajeno, u"no tocar\n"_s, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY(QFile::link(ajeno, ArchivoCuentaCabina()));
    GuardaCuentaCabina({u"korvan"_s, u"x"_s, 3306});
    QCOMPARE(Lee(ajeno), u"no tocar\n"_s);
    QVERIFY(!QFileInfo(ArchivoCuentaCabina()).isSymLink());
    QCOMPARE(Permisos(ArchivoCuentaCabina()), mode_t(0600));
  }

  // A place where the file cannot be written: an error that names the file and not the
  // password; nothing is left behind.
  void noSePuedeEscribir() {
    QVERIFY(QDir(programa->carpeta()).mkdir(u"cabina.cnf"_s));
    try {
      GuardaCuentaCabina({u"korvan"_s, kDificil, 3306});
      QFAIL("no falló");
    } catch (const EKvnError &e) {
      QVERIFY(e.Mensaje().contains(ArchivoCuentaCabina()));
      QVERIFY(!e.Mensaje().contains(kDificil));
    }
    QVERIFY(QFileInfo(ArchivoCuentaCabina()).isDir());
    QCOMPARE(QDir(programa->carpeta()).entryList({u".cabina*"_s}, QDir::Files | QDir::Hidden),
             QStringList{});
  }

  // The account written here opens a connection to a real server, as the show action does.
  void conectaConLaCuentaEscrita() {
    ServidorMariaDB servidor;
    QVERIFY2(servidor.activo(), qPrintable(servidor.error()));
    QString literal = kDificil;
    literal.replace(u"\\"_s, u"\\\\"_s).replace(u"'"_s, u"\\'"_s);
    servidor.Ejecuta(u"CREATE USER 'cabina2'@'127.0.0.1' IDENTIFIED BY '%1'"_s.arg(literal));
    servidor.Ejecuta(u"GRANT SELECT ON *.* TO 'cabina2'@'127.0.0.1'"_s);
    GuardaCuentaCabina({u"cabina2"_s, kDificil, servidor.puerto()});
    const auto cuenta = LeeCuentaCabina();
    QVERIFY(cuenta);
    AsignaEsperaConexion(5);
    auto conexion = NuevaConeccion(servidor.host(), u"mysql"_s, cuenta->usuario, cuenta->contrasena,
                                   cuenta->puerto);
    QVERIFY(conexion);
    QVERIFY(conexion->db().isOpen());
    conexion.reset();
  }
};

QTEST_GUILESS_MAIN(TstCuentaCabina)
#include "tst_cuentacabina.moc"
