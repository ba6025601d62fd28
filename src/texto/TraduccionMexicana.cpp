/*
 * Wraps Qt's own Spanish translator and passes each text found there through a table of word
 * replacements. A text Qt's translation lacks is looked up by context and source text in a second,
 * small table. InstalaTraduccionMexicana creates the one instance, loads Qt's file into it and
 * hands it to the application.
 */
#include "texto/TraduccionMexicana.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>

#include <utility>

namespace {

// Spain's words and Mexico's, the longer phrases first so that an article changes with its noun.
const std::pair<const char *, const char *> kPalabras[] = {
    {"el directorio", "la carpeta"},
    {"El directorio", "La carpeta"},
    {"del directorio", "de la carpeta"},
    {"un directorio", "una carpeta"},
    {"Un directorio", "Una carpeta"},
    {"este directorio", "esta carpeta"},
    {"directorio", "carpeta"},
    {"Directorio", "Carpeta"},
    {"fic&heros", "arc&hivos"},
    {"fichero", "archivo"},
    {"Fichero", "Archivo"},
};

// Words Qt's Spanish translation does not have (context, English text, ours).
struct Propia {
  const char *contexto;
  const char *texto;
  const char *nuestra;
};
const Propia kPropias[] = {
    {"QAbstractFileIconProvider", "Folder", "Carpeta"},
    {"QAbstractFileIconProvider", "File", "Archivo"},
    {"QAbstractFileIconProvider", "Drive", "Unidad"},
    {"QAbstractFileIconProvider", "File Folder", "Carpeta"},
    {"QAbstractFileIconProvider", "Computer", "Equipo"},
    {"QFileSystemModel", "Date Modified", "Última modificación"},
    {"QFileSystemModel", "Kind", "Tipo"},
    {"QFileSystemModel", "My Computer", "Equipo"},
    {"QFileSystemModel", "Computer", "Equipo"},
};

} // namespace

QString PalabrasMexicanas(QString texto) {
  // Matching is case-sensitive and also works inside longer words: "fichero" turns "ficheros" into
  // "archivos".
  for (const auto &[espana, mexico] : kPalabras)
    texto.replace(QString::fromUtf8(espana), QString::fromUtf8(mexico));
  return texto;
}

TraduccionMexicana::TraduccionMexicana(QObject *padre) : QTranslator(padre) {}

bool TraduccionMexicana::Carga() {
  // QTranslator::load drops the country when there is no file for it, so es_MX ends up at
  // qtbase_es.
  return qt_.load(QLocale(QLocale::Spanish, QLocale::Mexico), QStringLiteral("qtbase"),
                  QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QString TraduccionMexicana::translate(const char *contexto, const char *texto,
                                      const char *desambiguacion, int n) const {
  const QString deQt = qt_.translate(contexto, texto, desambiguacion, n);
  if (!deQt.isEmpty())
    return PalabrasMexicanas(deQt);
  if (contexto && texto)
    for (const Propia &p : kPropias)
      if (qstrcmp(p.contexto, contexto) == 0 && qstrcmp(p.texto, texto) == 0)
        return QString::fromUtf8(p.nuestra);
  // A null string makes QCoreApplication try the next translator and finally show the source text.
  return {};
}

void InstalaTraduccionMexicana() {
  // The application owns the translator; when it is destroyed the pointer turns null, so a later
  // application gets its own.
  static QPointer<TraduccionMexicana> instalada;
  if (instalada)
    return;
  instalada = new TraduccionMexicana(QCoreApplication::instance());
  instalada->Carga();
  QCoreApplication::installTranslator(instalada);
}
