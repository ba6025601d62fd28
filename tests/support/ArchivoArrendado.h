#pragma once

#include <QFile>
#include <QString>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

// A file that does not answer, as on a network share whose server went away: while this object
// holds a write lease on it (fcntl F_SETLEASE), anyone's open() of the file waits in the kernel
// until the lease is released (or /proc/sys/fs/lease-break-time passes). The file must have no
// other opener when the lease is taken.
class ArchivoArrendado {
public:
  explicit ArchivoArrendado(const QString &ruta) {
    // The kernel tells the holder of an open() waiting on the lease with SIGIO.
    std::signal(SIGIO, SIG_IGN);
    fd_ = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0 || ::fcntl(fd_, F_SETLEASE, F_WRLCK) != 0) {
      error_ = QString::fromLocal8Bit(std::strerror(errno));
      Libera();
    }
  }
  ~ArchivoArrendado() { Libera(); }
  ArchivoArrendado(const ArchivoArrendado &) = delete;
  ArchivoArrendado &operator=(const ArchivoArrendado &) = delete;

  bool activo() const { return fd_ >= 0; }
  QString error() const { return error_; }
  // Whether an open() of the file is waiting on the lease now.
  bool Esperado() const { return fd_ >= 0 && ::fcntl(fd_, F_GETLEASE) != F_WRLCK; }
  // The waiting open() goes on.
  void Libera() {
    if (fd_ < 0)
      return;
    ::fcntl(fd_, F_SETLEASE, F_UNLCK);
    ::close(fd_);
    fd_ = -1;
  }

private:
  int fd_ = -1;
  QString error_;
};

// A lease on a fresh copy of `ruta` put in its place: a lease needs a file that nobody has open,
// and a file this process read a moment ago may still count as open. The original comes back
// when this object goes, after the lease is released.
class CopiaArrendada {
public:
  explicit CopiaArrendada(const QString &ruta)
      : ruta_(ruta), original_(ruta + QStringLiteral(".original")) {
    if (!QFile::rename(ruta_, original_)) {
      error_ = QStringLiteral("no se pudo apartar ") + ruta_;
      original_.clear();
      return;
    }
    if (!QFile::copy(original_, ruta_)) {
      error_ = QStringLiteral("no se pudo copiar ") + original_;
      return;
    }
    arrendado_ = std::make_unique<ArchivoArrendado>(ruta_);
    if (!arrendado_->activo())
      error_ = arrendado_->error();
  }
  ~CopiaArrendada() {
    arrendado_.reset();
    if (original_.isEmpty())
      return;
    QFile::remove(ruta_);
    QFile::rename(original_, ruta_);
  }
  CopiaArrendada(const CopiaArrendada &) = delete;
  CopiaArrendada &operator=(const CopiaArrendada &) = delete;

  bool activo() const { return arrendado_ && arrendado_->activo(); }
  QString error() const { return error_; }
  bool Esperado() const { return arrendado_ && arrendado_->Esperado(); }
  void Libera() {
    if (arrendado_)
      arrendado_->Libera();
  }

private:
  QString ruta_, original_;
  std::unique_ptr<ArchivoArrendado> arrendado_;
  QString error_;
};
