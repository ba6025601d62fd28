#include "reportdb/EscrituraCuentaCabina.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "common/Errores.h"
#include "registro/ErrorSistema.h"
#include "registro/kvnDebugUtils.h"
#include "sql/KvnDBUtils.h"

namespace {

// A value in double quotes, with the escapes the option-file readers resolve.
QString Entrecomillado(const QString &valor) {
  QString r = QStringLiteral("\"");
  for (const QChar c : valor) {
    switch (c.unicode()) {
    case u'\\':
      r += QStringLiteral("\\\\");
      break;
    case u'"':
      r += QStringLiteral("\\\"");
      break;
    case u'\n':
      r += QStringLiteral("\\n");
      break;
    case u'\r':
      r += QStringLiteral("\\r");
      break;
    case u'\t':
      r += QStringLiteral("\\t");
      break;
    default:
      r += c;
    }
  }
  return r + u'"';
}

// The option a line sets (user, password, port ...), or empty for a comment, a group or a
// blank line; "_" and "-" are the same in option names.
QString OpcionDeLinea(const QString &cruda) {
  const QString linea = cruda.trimmed();
  if (linea.isEmpty() || linea.front() == u'#' || linea.front() == u';' || linea.front() == u'[')
    return {};
  const qsizetype igual = linea.indexOf(u'=');
  QString clave = (igual < 0 ? linea : linea.left(igual)).trimmed().toLower();
  return clave.replace(u'_', u'-');
}

// The group a line opens, or nothing when it opens none.
std::optional<QString> GrupoDeLinea(const QString &cruda) {
  const QString linea = cruda.trimmed();
  if (!linea.startsWith(u'['))
    return std::nullopt;
  return linea.mid(1, linea.indexOf(u']') - 1).trimmed();
}

[[noreturn]] void Falla(const QString &archivo, const QString &motivo) {
  throw EKvnError(QStringLiteral("EInOutError"),
                  QStringLiteral("No se pudo guardar la cuenta del servidor de cabina en %1: %2")
                      .arg(archivo, motivo));
}

} // namespace

QString TextoCuentaCabina(const QString &actual, const CambioCuentaCabina &cambio) {
  QStringList lineas = actual.isEmpty() ? QStringList() : actual.split(u'\n');
  if (!lineas.isEmpty() && lineas.constLast().isEmpty())
    lineas.removeLast();
  QStringList nuevas{QStringLiteral("user=") + Entrecomillado(cambio.usuario)};
  if (cambio.contrasena)
    nuevas << QStringLiteral("password=") + Entrecomillado(*cambio.contrasena);
  nuevas << QStringLiteral("port=") + QString::number(cambio.puerto);

  QStringList r;
  bool enCabina = false;
  bool escritas = false;
  for (const QString &linea : std::as_const(lineas)) {
    if (const auto grupo = GrupoDeLinea(linea)) {
      enCabina = grupo->compare(QStringLiteral("cabina"), Qt::CaseInsensitive) == 0;
      r << linea;
      // The new values go right under the first [cabina]; a later one loses its old values.
      if (enCabina && !escritas) {
        r << nuevas;
        escritas = true;
      }
      continue;
    }
    if (enCabina) {
      const QString opcion = OpcionDeLinea(linea);
      if (opcion == QStringLiteral("user") || opcion == QStringLiteral("port") ||
          (cambio.contrasena && opcion == QStringLiteral("password")))
        continue;
    }
    r << linea;
  }
  if (!escritas) {
    if (!r.isEmpty() && !r.constLast().trimmed().isEmpty())
      r << QString();
    r << QStringLiteral("[cabina]") << nuevas;
  }
  return r.join(u'\n') + u'\n';
}

void GuardaCuentaCabina(const CambioCuentaCabina &cambio) {
  const QString archivo = ArchivoCuentaCabina();
  QString actual;
  {
    QFile f(archivo);
    if (f.exists()) {
      if (!f.open(QIODevice::ReadOnly))
        Falla(archivo, ResumenTextoSistema(f.errorString()));
      actual = QString::fromUtf8(f.readAll());
      if (f.error() != QFileDevice::NoError)
        Falla(archivo, ResumenTextoSistema(f.errorString()));
    }
  }
  const QByteArray texto = TextoCuentaCabina(actual, cambio).toUtf8();

  // QTemporaryFile creates its file 0600 with O_EXCL: nobody else can open it, ever.
  const QFileInfo info(archivo);
  QTemporaryFile temporal(info.absolutePath() + QStringLiteral("/.cabina.cnf.XXXXXX"));
  if (!temporal.open())
    Falla(archivo, ResumenTextoSistema(temporal.errorString()));
  if (temporal.write(texto) != texto.size() || !temporal.flush() || ::fsync(temporal.handle()) != 0)
    Falla(archivo, ResumenTextoSistema(temporal.errorString()));
  temporal.close();
  const QByteArray origen = QFile::encodeName(temporal.fileName());
  const QByteArray destino = QFile::encodeName(archivo);
  // rename() replaces the old file in one step (a link in its place is replaced, not followed).
  if (std::rename(origen.constData(), destino.constData()) != 0)
    Falla(archivo, TextoErrorSistema(errno));
  temporal.setAutoRemove(false);
  EscribeLog(
      QStringLiteral("Cuenta del servidor de cabina guardada en %1 (usuario %2, puerto %3%4).")
          .arg(archivo, cambio.usuario, QString::number(cambio.puerto),
               cambio.contrasena ? QStringLiteral(", contraseña nueva")
                                 : QStringLiteral(", misma contraseña")));
}
