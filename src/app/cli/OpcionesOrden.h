#pragma once

#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The options of one command of fedatos-cli, read with QCommandLineParser: the command's own
// options, --help and --version, and the switches the program has always taken as words of
// their own (MP4BOXEXEPATH=..., MP4BOXSPLITPARAMS=..., MP4BOXCATPARAMS=..., CARPETA=..., debug,
// in any form LeeParametro accepts). Anything else (an unknown or misspelt option, a stray
// word) is a usage error: exit code 2, the reason and the usage line on standard error.
class OpcionesOrden {
public:
  OpcionesOrden(const QString &orden, const QString &descripcion);

  // An option; `valor` names its value, empty for a flag.
  void Agrega(const QString &nombre, const QString &descripcion, const QString &valor = {});
  // One argument of its own that the command takes (named `nombre` in the usage, "CARPETA"),
  // given once; without this call a word that is no option is a usage error.
  void AgregaPosicional(const QString &nombre, const QString &descripcion);
  // That argument; empty when it was not given.
  QString Posicional() const { return parser_.positionalArguments().value(0); }

  // Reads the arguments after the command's name; then assigns the switches, the program
  // folder (--carpeta or CARPETA=) and starts the activity log (debug mode with "debug").
  // Returns the exit code when the run ends here: 0 after --help or --version, 2 for a usage
  // error; nothing when the command goes on.
  std::optional<int> Lee(const QStringList &argumentos);

  bool Tiene(const QString &nombre) const { return parser_.isSet(nombre); }
  QString Valor(const QString &nombre) const { return parser_.value(nombre); }

  // A usage error the command found itself (a value it cannot read): exit code 2.
  int ErrorDeUso(const QString &mensaje) const;
  // The usage error's exit code when the positional CARPETA of the clips is missing or is no
  // folder; nothing when it names one.
  std::optional<int> FaltaCarpetaFedatos() const;
  // A whole number from `minimo` to `maximo` in option `nombre`, or the usage error's message.
  std::optional<int> Entero(const QString &nombre, int minimo, int maximo, QString &error) const;

  // "fedatos-cli ORDEN [opciones]" and the options, one per line, in Spanish.
  QString Ayuda() const;

private:
  struct Opcion {
    QString nombre;
    QString descripcion;
    QString valor;
  };
  QString orden_;
  QString descripcion_;
  QString posicional_, descripcionPosicional_;
  QCommandLineParser parser_;
  QList<Opcion> opciones_;
};

// The switches of the program kept out of the options' parsing; true for such a word.
bool EsInterruptorPrograma(const QString &argumento);
