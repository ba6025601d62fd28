#pragma once

#include <QFile>
#include <QString>

#include <cerrno>
#include <csignal>
#include <cstring>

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
