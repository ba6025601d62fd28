#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <sys/statvfs.h>

// A small file system of its own (tmpfs) mounted on a folder for a test that needs a full disk;
// unmounted when the object goes. Mounting needs the right to mount (root): where it is refused,
// activo() is false and error() says why, for the test to skip with it.
class DiscoPequeno {
public:
  DiscoPequeno(const QString &carpeta, qint64 bytes) : carpeta_(carpeta) {
    QDir().mkpath(carpeta);
    QProcess p;
    p.start(QStringLiteral("mount"),
            {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
             QStringLiteral("size=%1,mode=0700").arg(bytes), QStringLiteral("tmpfs"), carpeta});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
      error_ =
          QStringLiteral("no se pudo montar un tmpfs en ") + carpeta + QStringLiteral(": ") +
          (p.error() == QProcess::FailedToStart ? p.errorString()
                                                : QString::fromLocal8Bit(p.readAllStandardError()));
    else
      montado_ = true;
  }
  ~DiscoPequeno() {
    if (montado_)
      QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), carpeta_});
  }
  DiscoPequeno(const DiscoPequeno &) = delete;
  DiscoPequeno &operator=(const DiscoPequeno &) = delete;

  bool activo() const { return montado_; }
  QString error() const { return error_; }

  // Bytes still free for files.
  qint64 Libres() const {
    struct statvfs s {};
    if (::statvfs(QFile::encodeName(carpeta_).constData(), &s) != 0)
      return -1;
    return qint64(s.f_bavail) * qint64(s.f_frsize);
  }
  // Fills the disk with a file of its own (`nombre`, hidden from the tests' listings by its
  // leading dot) until only `libres` bytes are left. False when it could not.
  bool Llena(qint64 libres, const QString &nombre = QStringLiteral(".relleno")) const {
    QFile f(carpeta_ + u'/' + nombre);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
      return false;
    const QByteArray bloque(4096, '\0');
    for (qint64 resto = Libres() - libres; resto > 0; resto -= bloque.size())
      if (f.write(bloque.constData(), qMin<qint64>(resto, bloque.size())) < 0 || !f.flush())
        return false;
    return true;
  }

private:
  QString carpeta_;
  QString error_;
  bool montado_ = false;
};
