/*
 * Reads the layer names from the README's architecture table and finds which of those layers a
 * source folder includes. The ordered list from the first function is what callers pass to the
 * second as the names to recognise. Both work on plain text with regular expressions, so
 * conditional includes count too.
 */
#include "TablaCapas.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

QStringList CapasDelReadme(const QString &readme) {
  QFile f(readme);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  const QString texto = QString::fromUtf8(f.readAll());
  const qsizetype inicio = texto.indexOf(QStringLiteral("\n## Architecture\n"));
  if (inicio < 0)
    return {};
  // The search starts one past inicio, or it would find the Architecture heading itself.
  const qsizetype fin = texto.indexOf(QStringLiteral("\n## "), inicio + 1);
  const QString seccion = texto.mid(inicio, fin < 0 ? -1 : fin - inicio);
  QStringList capas;
  // Heading and dash rows have no name in backquotes, so they do not match.
  static const QRegularExpression fila(QStringLiteral("^\\| `([a-z0-9]+)` \\|"),
                                       QRegularExpression::MultilineOption);
  for (auto m = fila.globalMatch(seccion); m.hasNext();)
    capas << m.next().captured(1);
  return capas;
}

QSet<QString> CarpetasIncluidas(const QString &raiz, const QStringList &capas, bool ui,
                                const QStringList &fuera) {
  static const QRegularExpression include(
      QStringLiteral("^\\s*#\\s*include\\s+\"([a-z0-9]+)/(ui/)?"),
      QRegularExpression::MultilineOption);
  QSet<QString> r;
  QDirIterator it(raiz, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString relativo = QDir(raiz).relativeFilePath(it.next());
    // The added slash lets "ui/V.cpp" match as "/ui/V.cpp".
    if (QString(u'/' + relativo).contains(QStringLiteral("/ui/")) != ui)
      continue;
    bool excluido = false;
    // With the slash, "cli" leaves out "cli/main.cpp" but not "client/A.h".
    for (const QString &f : fuera)
      excluido = excluido || relativo.startsWith(f + u'/');
    if (excluido)
      continue;
    QFile f(it.filePath());
    if (!f.open(QIODevice::ReadOnly)) {
      r << QStringLiteral("(no se pudo leer %1)").arg(it.filePath());
      continue;
    }
    const QString texto = QString::fromUtf8(f.readAll());
    for (auto m = include.globalMatch(texto); m.hasNext();) {
      const auto coincidencia = m.next();
      if (capas.contains(coincidencia.captured(1)))
        r << coincidencia.captured(1) +
                 (coincidencia.hasCaptured(2) ? QStringLiteral("/ui") : QString());
    }
  }
  return r;
}
