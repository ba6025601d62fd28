#pragma once

#include <QTranslator>

// Qt's own words (file dialogs, message box buttons, network and database errors) in Mexican
// Spanish: Qt's Spanish translation (qtbase_es) is Spain's ("fichero", "directorio") and leaves
// some words in English (a folder's type is "Folder"). This translator asks Qt's and puts ours
// in: "archivo", "carpeta", and the words it lacks.
class TraduccionMexicana : public QTranslator {
  Q_OBJECT

public:
  explicit TraduccionMexicana(QObject *padre = nullptr);

  // Loads Qt's Spanish translation from Qt's translations folder; false when it is not there
  // (our own words are given anyway).
  bool Carga();

  QString translate(const char *contexto, const char *texto, const char *desambiguacion = nullptr,
                    int n = -1) const override;
  bool isEmpty() const override { return false; }

private:
  QTranslator qt_;
};

// Installs one TraduccionMexicana in the application, once (the desktop program, the command
// line and the tests of the windows).
void InstalaTraduccionMexicana();

// A text of Qt's Spanish translation in Mexico's words: "fichero" is "archivo", "directorio"
// "carpeta" (with its article: "el directorio" is "la carpeta").
QString PalabrasMexicanas(QString texto);
