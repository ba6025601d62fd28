#include "updates/DiarioInstalacion.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archivos/NombreReclamado.h"
#include "common/CarpetaPrograma.h"
#include "registro/kvnDebugUtils.h"

namespace {

QByteArray Nativa(const QString &ruta) {
  return QFile::encodeName(ruta);
}

QString Motivo(int codigo) {
  return QString::fromLocal8Bit(std::strerror(codigo));
}

QString Entrecomillado(const QString &texto) {
  return QLatin1Char('"') + texto + QLatin1Char('"');
}

// Whether the path names something (a dangling link too).
bool Existe(const QString &ruta) {
  struct stat s {};
  return ::lstat(Nativa(ruta).constData(), &s) == 0;
}

// Whether both paths name the same file (a move by link and unlink cut in the middle).
bool MismoArchivo(const QString &a, const QString &b) {
  struct stat x {
  }, y{};
  return ::lstat(Nativa(a).constData(), &x) == 0 && ::lstat(Nativa(b).constData(), &y) == 0 &&
         x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// A copy the journal may name: ".<name>.nuevo-XXXXXX" beside its destination. Anything else in
// a journal is not ours to remove.
bool EsCopiaDe(const QString &nuevo, const QString &destino) {
  const QFileInfo n(nuevo), d(destino);
  const QString prefijo = QLatin1Char('.') + d.fileName() + QStringLiteral(".nuevo-");
  return n.absolutePath() == d.absolutePath() && n.fileName().startsWith(prefijo) &&
         n.fileName().size() == prefijo.size() + 6;
}

struct Leido {
  QList<PasoInstalacion> nuevos; // destino and nuevo of every copy noted
  QList<PasoInstalacion> confirmados;
  bool confirmado = false;
};

// A line cut by the kill, or anything else unreadable, is skipped: the confirmation is one line
// written whole before any file is touched, so without it nothing was.
Leido LeeDiario(const QByteArray &texto) {
  Leido r;
  for (const QByteArray &linea : texto.split('\n')) {
    const QJsonObject o = QJsonDocument::fromJson(linea).object();
    if (o.contains(QLatin1String("nuevo"))) {
      r.nuevos.append({o.value(QLatin1String("destino")).toString(),
                       o.value(QLatin1String("nuevo")).toString(),
                       {}});
    } else if (o.value(QLatin1String("confirma")).isArray()) {
      r.confirmado = true;
      r.confirmados.clear();
      for (const QJsonValue &v : o.value(QLatin1String("confirma")).toArray()) {
        const QJsonObject p = v.toObject();
        r.confirmados.append({p.value(QLatin1String("destino")).toString(),
                              p.value(QLatin1String("nuevo")).toString(),
                              p.value(QLatin1String("respaldo")).toString()});
      }
    }
  }
  return r;
}

// Each step of an installation is in one of three states: nothing done (the old file in place,
// its copy beside it), the old file moved to its backup (the copy still there), or the copy
// moved into place (the copy gone). Finishing takes every step to the last one, in order.
bool TerminaPasos(const QList<PasoInstalacion> &pasos, QString &problema) {
  for (const PasoInstalacion &p : pasos) {
    if (!Existe(p.nuevo))
      continue; // already in place
    if (MismoArchivo(p.nuevo, p.destino)) {
      ::unlink(Nativa(p.nuevo).constData());
      continue;
    }
    if (Existe(p.destino)) {
      if (p.respaldo.isEmpty()) {
        problema = QStringLiteral("apareció ") + Entrecomillado(p.destino);
        return false;
      }
      if (MismoArchivo(p.destino, p.respaldo)) {
        ::unlink(Nativa(p.destino).constData());
      } else if (const int codigo = MueveSinReemplazar(p.destino, p.respaldo); codigo != 0) {
        problema = QStringLiteral("no se pudo apartar ") + Entrecomillado(p.destino) +
                   QStringLiteral(" (") + Motivo(codigo) + QLatin1Char(')');
        return false;
      }
    }
    if (const int codigo = MueveSinReemplazar(p.nuevo, p.destino); codigo != 0) {
      problema = QStringLiteral("no se pudo poner en su lugar ") + Entrecomillado(p.destino) +
                 QStringLiteral(" (") + Motivo(codigo) + QLatin1Char(')');
      return false;
    }
  }
  return true;
}

// Back to the old files, newest step first, whatever state each step is in.
void DeshazPasos(const QList<PasoInstalacion> &pasos, QStringList &problemas) {
  for (qsizetype i = pasos.size() - 1; i >= 0; --i) {
    const PasoInstalacion &p = pasos[i];
    if (!Existe(p.nuevo) || MismoArchivo(p.nuevo, p.destino)) {
      // The new file is in place (or half moved there): it goes.
      if (Existe(p.destino) && ::unlink(Nativa(p.destino).constData()) != 0)
        problemas.append(QStringLiteral("no se pudo quitar ") + Entrecomillado(p.destino) +
                         QStringLiteral(" (") + Motivo(errno) + QLatin1Char(')'));
    }
    if (Existe(p.nuevo))
      ::unlink(Nativa(p.nuevo).constData());
    if (p.respaldo.isEmpty() || !Existe(p.respaldo))
      continue;
    // The old file at its backup name only: back to its own name. One still at its name
    // stays, whatever holds the backup's name.
    if (MismoArchivo(p.destino, p.respaldo))
      ::unlink(Nativa(p.respaldo).constData());
    else if (Existe(p.destino))
      continue;
    else if (const int codigo = MueveSinReemplazar(p.respaldo, p.destino); codigo != 0)
      problemas.append(QStringLiteral("no se pudo restaurar ") + Entrecomillado(p.destino) +
                       QStringLiteral(" desde ") + Entrecomillado(p.respaldo) +
                       QStringLiteral(" (") + Motivo(codigo) + QLatin1Char(')'));
  }
}

} // namespace

QString ArchivoDiarioInstalacion() {
  return CarpetaPrograma() + QStringLiteral("actualizacion-en-curso.diario");
}

DiarioInstalacion::~DiarioInstalacion() {
  Termina();
}

bool DiarioInstalacion::EscribeLinea(const QByteArray &linea, bool aDisco, QString &error) {
  const QByteArray datos = linea + '\n';
  qsizetype hecho = 0;
  while (hecho < datos.size()) {
    const ssize_t n = ::write(fd_, datos.constData() + hecho, size_t(datos.size() - hecho));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      error = QStringLiteral("no se pudo escribir el diario de la instalación ") +
              Entrecomillado(ArchivoDiarioInstalacion()) + QStringLiteral(" (") + Motivo(errno) +
              QLatin1Char(')');
      return false;
    }
    hecho += n;
  }
  if (aDisco && ::fdatasync(fd_) != 0) {
    error = QStringLiteral("no se pudo guardar el diario de la instalación ") +
            Entrecomillado(ArchivoDiarioInstalacion()) + QStringLiteral(" (") + Motivo(errno) +
            QLatin1Char(')');
    return false;
  }
  return true;
}

bool DiarioInstalacion::Abre(QString &error) {
  if (fd_ >= 0)
    return true;
  const QString ruta = ArchivoDiarioInstalacion();
  // Written and locked under a name of its own, then given the journal's name in one step: a
  // journal found under that name is always complete and, while its program lives, locked.
  QByteArray plantilla = Nativa(ruta + QStringLiteral(".XXXXXX"));
  const int fd = ::mkostemp(plantilla.data(), O_CLOEXEC | O_APPEND);
  if (fd < 0) {
    error = QStringLiteral("no se pudo crear el diario de la instalación ") + Entrecomillado(ruta) +
            QStringLiteral(" (") + Motivo(errno) + QLatin1Char(')');
    return false;
  }
  fd_ = fd;
  struct Quita {
    QByteArray ruta;
    ~Quita() { ::unlink(ruta.constData()); }
  } quita{plantilla};
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 ||
      !EscribeLinea(R"({"diario":"instalacion","version":1})", true, error)) {
    if (error.isEmpty())
      error =
          QStringLiteral("no se pudo bloquear el diario de la instalación ") + Entrecomillado(ruta);
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  for (int intento = 0; intento < 2; ++intento) {
    if (::link(plantilla.constData(), Nativa(ruta).constData()) == 0)
      return true;
    if (errno != EEXIST)
      break;
    // One left by an interrupted installation is put right first; one that is held locked
    // belongs to an installation running now.
    const RecuperacionInstalacion previa = RecuperaInstalacionInterrumpida();
    if (previa.ocupada) {
      error = QStringLiteral("otra instalación de actualizaciones está en curso en esta carpeta "
                             "del programa; espere a que termine");
      ::close(fd_);
      fd_ = -1;
      return false;
    }
  }
  error = QStringLiteral("no se pudo crear el diario de la instalación ") + Entrecomillado(ruta) +
          QStringLiteral(" (") + Motivo(errno) + QLatin1Char(')');
  ::close(fd_);
  fd_ = -1;
  return false;
}

bool DiarioInstalacion::AnotaNuevo(const QString &nuevo, const QString &destino, QString &error) {
  return EscribeLinea(QJsonDocument(QJsonObject{{QStringLiteral("nuevo"), nuevo},
                                                {QStringLiteral("destino"), destino}})
                          .toJson(QJsonDocument::Compact),
                      false, error);
}

bool DiarioInstalacion::AnotaConfirmacion(const QList<PasoInstalacion> &pasos, QString &error) {
  QJsonArray lista;
  for (const PasoInstalacion &p : pasos)
    lista.append(QJsonObject{{QStringLiteral("destino"), p.destino},
                             {QStringLiteral("nuevo"), p.nuevo},
                             {QStringLiteral("respaldo"), p.respaldo}});
  return EscribeLinea(QJsonDocument(QJsonObject{{QStringLiteral("confirma"), lista}})
                          .toJson(QJsonDocument::Compact),
                      true, error);
}

void DiarioInstalacion::Termina() {
  if (fd_ < 0)
    return;
  // Only our own journal goes, never one another program put under the name meanwhile.
  struct stat propio {
  }, nombrado{};
  const QByteArray ruta = Nativa(ArchivoDiarioInstalacion());
  if (::fstat(fd_, &propio) == 0 && ::stat(ruta.constData(), &nombrado) == 0 &&
      propio.st_dev == nombrado.st_dev && propio.st_ino == nombrado.st_ino)
    ::unlink(ruta.constData());
  ::close(fd_);
  fd_ = -1;
}

RecuperacionInstalacion RecuperaInstalacionInterrumpida() {
  RecuperacionInstalacion r;
  const QString ruta = ArchivoDiarioInstalacion();
  const QByteArray nativa = Nativa(ruta);
  const int fd = ::open(nativa.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return r;
  struct Cierra {
    int fd;
    ~Cierra() { ::close(fd); }
  } cierra{fd};
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    r.ocupada = true;
    return r;
  }
  // Its installation may have ended between the open and the lock.
  struct stat abierto {
  }, nombrado{};
  if (::fstat(fd, &abierto) != 0 || ::stat(nativa.constData(), &nombrado) != 0 ||
      abierto.st_ino != nombrado.st_ino || abierto.st_dev != nombrado.st_dev)
    return r;
  QFile archivo;
  if (!archivo.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
    return r;
  const Leido leido = LeeDiario(archivo.readAll());
  r.habia = true;

  if (leido.confirmado) {
    // Only steps whose copy is ours (".<name>.nuevo-XXXXXX" beside its file) are acted on.
    QList<PasoInstalacion> pasos;
    for (const PasoInstalacion &p : leido.confirmados)
      if (EsCopiaDe(p.nuevo, p.destino))
        pasos.append(p);
      else
        EscribeLog(QStringLiteral("DiarioInstalacion: se ignora un paso que no es de una "
                                  "instalación: ") +
                   p.destino + QStringLiteral(" <- ") + p.nuevo);
    r.archivos = int(pasos.size());
    QString problema;
    r.terminada = TerminaPasos(pasos, problema);
    if (!r.terminada) {
      EscribeLog(QStringLiteral("DiarioInstalacion: no se pudo terminar la instalación "
                                "interrumpida: ") +
                 problema + QStringLiteral("; se deshace"));
      DeshazPasos(pasos, r.problemas);
    }
  } else {
    // Interrupted while the copies were written: nothing old was touched.
    for (const PasoInstalacion &p : leido.nuevos)
      if (EsCopiaDe(p.nuevo, p.destino) && Existe(p.nuevo))
        ::unlink(Nativa(p.nuevo).constData());
  }
  ::unlink(nativa.constData());

  r.mensaje =
      r.terminada
          ? QStringLiteral("Se terminó de instalar una actualización que quedó interrumpida "
                           "(%1 archivos).")
                .arg(r.archivos)
          : QStringLiteral("Se deshizo la instalación de una actualización que quedó "
                           "interrumpida: los archivos anteriores siguen en su lugar.");
  if (!r.problemas.isEmpty())
    r.mensaje += QStringLiteral(" No se pudo dejar todo como estaba: ") +
                 r.problemas.join(QStringLiteral("; ")) +
                 QStringLiteral(". Revise esos archivos o reinstale el programa.");
  EscribeLog(QStringLiteral("DiarioInstalacion: ") + r.mensaje);
  return r;
}
