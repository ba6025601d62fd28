#include "common/Carpetas.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "common/CarpetaPrograma.h"
#include "common/Versiones.h"

QString CarpetaTemporal(bool conSeparadorFinal) {
  // The Windows program preferred D:\Temp or C:\Temp in debug mode; those folders mean nothing
  // here, so the system's temporary folder is always used.
  const QString carpeta = ConSeparadorFinal(QDir::tempPath()) + NombreProducto() + VersionMayor();
  QDir().mkpath(carpeta);
  return conSeparadorFinal ? ConSeparadorFinal(carpeta) : carpeta;
}

QString CarpetaEscritorio() {
  return ConSeparadorFinal(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

namespace {

// Escapes for a value of type string in a desktop entry.
QString EscapaValor(const QString &texto) {
  QString r;
  for (const QChar c : texto) {
    switch (c.unicode()) {
    case '\\':
      r += QStringLiteral("\\\\");
      break;
    case '\n':
      r += QStringLiteral("\\n");
      break;
    case '\t':
      r += QStringLiteral("\\t");
      break;
    case '\r':
      r += QStringLiteral("\\r");
      break;
    default:
      r += c;
    }
  }
  return r;
}

// One quoted argument of the Exec key: the desktop entry quoting first, then the string escapes.
QString ArgumentoExec(const QString &argumento) {
  QString citado = QStringLiteral("\"");
  for (const QChar c : argumento) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
        c == QLatin1Char('\\'))
      citado += QLatin1Char('\\');
    if (c == QLatin1Char('%'))
      citado += QLatin1Char('%');
    citado += c;
  }
  citado += QLatin1Char('"');
  return EscapaValor(citado);
}

} // namespace

bool CreaAccesoDirecto(const QString &destino) {
  const QFileInfo objetivo(destino);
  const QString escritorio = CarpetaEscritorio();
  const QString archivo = escritorio + objetivo.fileName() + QStringLiteral(".desktop");
  if (QFileInfo::exists(archivo) || !QDir().mkpath(escritorio))
    return false;
  const QString contenido =
      QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\nName=") +
      EscapaValor(objetivo.completeBaseName()) + QStringLiteral("\nExec=") +
      ArgumentoExec(objetivo.absoluteFilePath()) + QStringLiteral("\nPath=") +
      EscapaValor(objetivo.absolutePath()) + QStringLiteral("\nTerminal=false\n");
  QSaveFile f(archivo);
  if (!f.open(QIODevice::WriteOnly))
    return false;
  f.write(contenido.toUtf8());
  if (!f.commit())
    return false;
  // Desktops run only launchers marked executable.
  QFile::setPermissions(archivo,
                        QFile::permissions(archivo) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
  return true;
}
