#include "registro/kvnDebugUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QStringList>
#include <QThread>

#include <atomic>

#include "common/AjusteAcotado.h"
#include "common/CarpetaPrograma.h"
#include "common/Errores.h"
#include "common/Parametros.h"
#include "texto/Formatos.h"

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

namespace {

const QString kSaltoLinea = QStringLiteral("\r\n");

// Lines still to be written to one file, in order.
struct TLog {
  QString archivo;
  QStringList lineas;
};

// Everything the writers share. One lock keeps each line whole, the lines of a thread in
// order, and the level table consistent while several threads log. It is recursive so that
// a line written from inside the writer (by a routine it calls) cannot deadlock.
struct Registro {
  QRecursiveMutex candado;
  QHash<quint32, int> niveles; // indentation level of each thread that has logged
  QList<TLog> pendientes;      // one entry per file, in the order files were first named
  bool volcando = false;       // a flush is running on the lock's owner
  std::function<FechaHora()> reloj;
};

// Never destroyed: threads and static destructors may still log while the program exits.
Registro &Estado() {
  static Registro *registro = new Registro;
  return *registro;
}

std::atomic<bool> modoDebug{false};

quint32 IdHilo() {
#ifdef Q_OS_LINUX
  return quint32(gettid());
#else
  return quint32(quintptr(QThread::currentThreadId()));
#endif
}

bool EnHiloPrincipal() {
  if (const QCoreApplication *app = QCoreApplication::instance())
    return QThread::currentThread() == app->thread();
#ifdef Q_OS_LINUX
  return gettid() == getpid();
#else
  return true;
#endif
}

Qt::CaseSensitivity SensibilidadNombres() {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
  return Qt::CaseInsensitive;
#else
  return Qt::CaseSensitive;
#endif
}

// Caller holds the lock.
FechaHora Ahora(const Registro &r) {
  if (r.reloj)
    return r.reloj();
  return FechaHora::deQDateTime(QDateTime::currentDateTime());
}

// A delta on a thread without an entry only creates the entry at level 0.
void CambiaNivel(Registro &r, quint32 hilo, int delta) {
  if (delta == 0)
    return;
  auto it = r.niveles.find(hilo);
  if (it == r.niveles.end())
    r.niveles.insert(hilo, 0);
  else
    *it += delta;
}

TLog &EntradaDe(Registro &r, const QString &archivo) {
  for (TLog &entrada : r.pendientes)
    if (entrada.archivo.compare(archivo, SensibilidadNombres()) == 0)
      return entrada;
  r.pendientes.append(TLog{archivo, {}});
  return r.pendientes.last();
}

// Writes every pending line. A line leaves the list before it is written, so a failed write
// loses it; when a file cannot be opened its lines stay for the next call and the other
// files are still written. A flush never runs inside another: a line added meanwhile is
// written by the running one, or else by the next call.
void Vuelca(Registro &r) {
  if (r.volcando)
    return;
  r.volcando = true;
  const auto alTerminar = qScopeGuard([&r] { r.volcando = false; });
  // By index: the table may grow while a file is written.
  for (qsizetype i = 0; i < r.pendientes.size(); ++i) {
    if (r.pendientes.at(i).lineas.isEmpty())
      continue;
    QFile archivo(r.pendientes.at(i).archivo);
    if (!archivo.open(QIODevice::WriteOnly | QIODevice::Append))
      continue;
    while (!r.pendientes.at(i).lineas.isEmpty()) {
      const QString linea = r.pendientes[i].lineas.takeFirst();
      archivo.write((linea + kSaltoLinea).toUtf8());
    }
    archivo.close();
  }
}

void Escribe(Registro &r, const QString &texto, int nivel, bool fechaHora, const QString &archivo,
             int cambioAntes, int cambioDespues) {
  const FechaHora ahora = Ahora(r);
  const quint32 hilo = IdHilo();

  CambiaNivel(r, hilo, cambioAntes);
  const int sangria = nivel == -1 ? r.niveles.value(hilo, 0) : nivel;
  if (nivel == -1 && !r.niveles.contains(hilo))
    r.niveles.insert(hilo, 0);

  QString destino = archivo;
  if (destino.isEmpty()) {
    destino = ArchivoLogDelDia(ahora);
    QDir().mkpath(QFileInfo(destino).absolutePath());
  }

  QString linea;
  if (fechaHora)
    linea = Formatos::FormateaFechaHora(QStringLiteral("yyyy/mm/dd - hh:nn:ss.zzz"), ahora) +
            QStringLiteral(": ");
  if (sangria > 0)
    linea += QString(sangria * 3, u' ');
  linea += texto;
  if (!EnHiloPrincipal())
    linea += QStringLiteral(" (ThreadID: ") + QString::number(hilo) + u')';

  EntradaDe(r, destino).lineas.append(linea);
  Vuelca(r);

  CambiaNivel(r, hilo, cambioDespues);
  auto it = r.niveles.find(hilo);
  if (it != r.niveles.end() && *it < 0)
    *it = 0;
}

bool DepuradorPresente() {
#ifdef Q_OS_LINUX
  QFile estado(QStringLiteral("/proc/self/status"));
  if (!estado.open(QIODevice::ReadOnly | QIODevice::Text))
    return false;
  const QList<QByteArray> lineas = estado.readAll().split('\n');
  for (const QByteArray &linea : lineas)
    if (linea.startsWith("TracerPid:"))
      return linea.mid(10).trimmed().toLongLong() != 0;
#endif
  return false;
}

} // namespace

void EscribeLog(const QString &texto, int nivel, bool fechaHora, bool soloDebug,
                const QString &archivo, int cambioAntes, int cambioDespues) {
  if (soloDebug && !ModoDebug())
    return;
  try {
    Registro &r = Estado();
    QMutexLocker bloqueo(&r.candado);
    Escribe(r, texto, nivel, fechaHora, archivo, cambioAntes, cambioDespues);
  } catch (...) {
    // Logging never disturbs its caller.
  }
}

void LogEntrada(const QString &texto, bool soloDebug, const QString &archivo) {
  EscribeLog(QStringLiteral("--> ") + texto, -1, true, soloDebug, archivo, 0, 1);
}

void LogSalida(const QString &texto, bool soloDebug, const QString &archivo) {
  EscribeLog(QStringLiteral("<-- ") + texto, -1, true, soloDebug, archivo, -1, 0);
}

void GuardaErrorSQL(const QString &claseError, const QString &mensajeError, const QString &sql) {
  try {
    FechaHora ahora;
    {
      Registro &r = Estado();
      QMutexLocker bloqueo(&r.candado);
      ahora = Ahora(r);
    }
    const QString carpeta = CarpetaPrograma() + QStringLiteral("DEBUG/");
    QDir().mkpath(carpeta);
    const QString base = carpeta + QStringLiteral("SQLERROR_") +
                         Formatos::FormateaFechaHora(QStringLiteral("yyyymmdd_hhnnss.zzz"), ahora);

    // The statement line by line, as many lines as it has, each ended by CR LF.
    QString unificado = sql;
    unificado.replace(kSaltoLinea, QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lineas = unificado.split(u'\n');
    if (!lineas.isEmpty() && lineas.last().isEmpty())
      lineas.removeLast();
    lineas << QString() << QStringLiteral("ExceptionClass: ") + claseError
           << QStringLiteral("ExceptionMessage: ") + mensajeError;

    // Two failures in the same millisecond keep both dumps: the second takes "_2", and so on.
    QFile archivo(base + QStringLiteral(".txt"));
    for (int n = 2; !archivo.open(QIODevice::WriteOnly | QIODevice::NewOnly); ++n) {
      if (!archivo.exists() || n > 1000)
        return;
      archivo.setFileName(base + QStringLiteral("_%1.txt").arg(n));
    }
    archivo.write((lineas.join(kSaltoLinea) + kSaltoLinea).toUtf8());
    archivo.close();
  } catch (...) {
    // The dump is a by-product of an error already on its way up; it never adds another.
  }
}

void GuardaErrorSQL(const std::exception &error, const QString &sql) {
  QString clase;
  QString mensaje;
  try {
    clase = ClaseDeError(error);
    mensaje = MensajeDeError(error);
  } catch (...) {
  }
  GuardaErrorSQL(clase, mensaje, sql);
}

bool ModoDebug() {
  return modoDebug.load();
}

void AsignaModoDebug(bool activo) {
  modoDebug.store(activo);
}

namespace {

// Forgets pending lines and, when asked, every thread's level.
void VaciaRegistro(bool niveles) {
  try {
    Registro &r = Estado();
    QMutexLocker bloqueo(&r.candado);
    if (niveles)
      r.niveles.clear();
    r.pendientes.clear();
  } catch (...) {
  }
}

} // namespace

void IniciaRegistro() {
  AsignaAvisoAjustes([](const QString &linea) { EscribeLog(linea); });
  try {
    AsignaModoDebug(DepuradorPresente() || ExisteParametro(QStringLiteral("debug")));
  } catch (...) {
  }
  LogEntrada(QStringLiteral("Comienza el programa ..."), true);
  // The start line must not indent what follows it.
  VaciaRegistro(true);
}

void TerminaRegistro() {
  VaciaRegistro(false);
  LogSalida(QStringLiteral("Termina el programa."), true);
  VaciaRegistro(true);
}

QString ArchivoLogDelDia(FechaHora momento) {
  const auto formato = [momento](const char *patron) {
    return Formatos::FormateaFechaHora(QLatin1String(patron), momento);
  };
  return CarpetaPrograma() + QStringLiteral("LOGS/") + formato("yyyy") + u'/' + formato("mm") +
         u'/' + NombreEjecutable() + u'_' + formato("yyyymmdd") + QStringLiteral(".log");
}

void AsignaRelojRegistro(std::function<FechaHora()> reloj) {
  Registro &r = Estado();
  QMutexLocker bloqueo(&r.candado);
  r.reloj = std::move(reloj);
}
