/*
 * Reads the arguments of one fedatos-cli command, and writes its help and its usage errors. A
 * command declares its options with Agrega and AgregaPosicional, then calls Lee, which parts the
 * program's switches from the rest before QCommandLineParser sees them. Only when Lee returns
 * nothing does the command go on to ask for values; otherwise it returns the exit code it got.
 * Each declared option is kept both in the parser and in opciones_, which serves the help text and
 * the check for repeats.
 */
#include "app/cli/OpcionesOrden.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include "common/CarpetaPrograma.h"
#include "common/Parametros.h"
#include "registro/kvnDebugUtils.h"

namespace {

// A switch missing from this list would reach the parser and end as a usage error.
const QStringList &NombresInterruptores() {
  static const QStringList nombres{
      QStringLiteral("MP4BOXEXEPATH"), QStringLiteral("MP4BOXSPLITPARAMS"),
      QStringLiteral("MP4BOXCATPARAMS"), QStringLiteral("CARPETA"), QStringLiteral("debug")};
  return nombres;
}

} // namespace

// Only one leading mark is removed, so "-carpeta=X" is the switch CARPETA while "--carpeta=X"
// keeps a dash, matches nothing and stays an option. A name must be the whole word or be followed
// by "=": "CARPETAS" is no switch. The size test comes first so that at() stays within the word.
bool EsInterruptorPrograma(const QString &argumento) {
  QString palabra = argumento;
  // "--debug" is not one of the accepted forms, but "-debug", "/debug" and "\debug" are.
  if (palabra.startsWith(u'-') || palabra.startsWith(u'/') || palabra.startsWith(u'\\'))
    palabra = palabra.mid(1);
  for (const QString &n : NombresInterruptores())
    if (palabra.compare(n, Qt::CaseInsensitive) == 0 ||
        (palabra.size() > n.size() && palabra.at(n.size()) == u'=' &&
         palabra.startsWith(n, Qt::CaseInsensitive)))
      return true;
  return false;
}

OpcionesOrden::OpcionesOrden(const QString &orden, const QString &descripcion)
    : orden_(orden), descripcion_(descripcion) {
  // A long name after a single dash is read whole: "-desde" means --desde, not a run of one-letter
  // options.
  parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser_.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
  // Declared as plain options because parse() neither prints nor exits; Lee answers them itself.
  parser_.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
  parser_.addOption(QCommandLineOption(QStringLiteral("version")));
}

void OpcionesOrden::Agrega(const QString &nombre, const QString &descripcion,
                           const QString &valor) {
  // An empty `valor` makes the option a flag that takes no value.
  parser_.addOption(QCommandLineOption(nombre, descripcion, valor));
  opciones_.append({nombre, descripcion, valor});
}

void OpcionesOrden::AgregaPosicional(const QString &nombre, const QString &descripcion) {
  posicional_ = nombre;
  descripcionPosicional_ = descripcion;
}

std::optional<int> OpcionesOrden::Lee(const QStringList &argumentos) {
  QStringList interruptores;
  // parse() skips the first element as the program's name, so without this word the first real
  // argument would be lost.
  QStringList resto{QStringLiteral("fedatos-cli")};
  for (const QString &a : argumentos)
    (EsInterruptorPrograma(a) ? interruptores : resto) << a;
  if (!parser_.parse(resto)) {
    // Qt's text names the option; ours says it in Spanish.
    const QStringList desconocidas = parser_.unknownOptionNames();
    // Other failures, such as an option without its value, have no unknown name and keep Qt's
    // text.
    return ErrorDeUso(
        desconocidas.isEmpty()
            ? parser_.errorText()
            : QStringLiteral("opción desconocida: ") +
                  (desconocidas.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) +
                  desconocidas.first());
  }
  // Answered before the counts are checked and before anything is assigned, so asking for help
  // starts no log.
  if (parser_.isSet(QStringLiteral("help"))) {
    QTextStream(stdout) << Ayuda();
    return 0;
  }
  if (parser_.isSet(QStringLiteral("version"))) {
    QTextStream(stdout) << QCoreApplication::applicationName() << ' '
                        << QCoreApplication::applicationVersion() << '\n';
    return 0;
  }
  // One word is allowed if a positional was declared, none otherwise. Its absence is not an error
  // here; FaltaCarpetaFedatos tests that.
  if (parser_.positionalArguments().size() > (posicional_.isEmpty() ? 0 : 1))
    return ErrorDeUso(QStringLiteral("argumento inesperado: ") +
                      parser_.positionalArguments().constLast());
  // value() would silently keep the last of several values, so a repeat is refused; flags may be
  // repeated.
  for (const Opcion &o : opciones_)
    if (!o.valor.isEmpty() && parser_.values(o.nombre).size() > 1)
      return ErrorDeUso(QStringLiteral("la opción --") + o.nombre +
                        QStringLiteral(" se dio más de una vez"));

  // The switches are assigned before IniciaRegistro because "debug" decides the log's mode.
  AsignaParametros(interruptores);
  if (parser_.isSet(QStringLiteral("carpeta")))
    AsignaCarpetaPrograma(parser_.value(QStringLiteral("carpeta")));
  IniciaRegistro();
  return std::nullopt;
}

std::optional<int> OpcionesOrden::FaltaCarpetaFedatos() const {
  const QString carpeta = Posicional();
  if (carpeta.isEmpty())
    return ErrorDeUso(QStringLiteral("falta la CARPETA de los fedatos"));
  // Fails both for a path that does not exist and for one that names a file.
  if (!QFileInfo(carpeta).isDir())
    return ErrorDeUso(QStringLiteral("no es una carpeta: ") + carpeta);
  return std::nullopt;
}

int OpcionesOrden::ErrorDeUso(const QString &mensaje) const {
  QTextStream err(stderr);
  err << "fedatos-cli " << orden_ << ": " << mensaje << '\n';
  err << "Uso: fedatos-cli " << orden_ << (posicional_.isEmpty() ? QString() : u' ' + posicional_)
      << " [opciones]\n";
  err << "Pruebe «fedatos-cli " << orden_ << " --help» para ver sus opciones.\n";
  return 2;
}

std::optional<int> OpcionesOrden::Entero(const QString &nombre, int minimo, int maximo,
                                         QString &error) const {
  bool ok = false;
  // An option not given has an empty value and fails here too, so test Tiene first when it is
  // optional. The limits are ints, so a number within them fits the cast below.
  const qlonglong n = Valor(nombre).trimmed().toLongLong(&ok);
  if (ok && n >= minimo && n <= maximo)
    return int(n);
  error = QStringLiteral("--%1 debe ser un número entero de %2 a %3 (se dio «%4»)")
              .arg(nombre)
              .arg(minimo)
              .arg(maximo)
              .arg(Valor(nombre));
  return std::nullopt;
}

QString OpcionesOrden::Ayuda() const {
  // Two parallel lists: entry i of one goes with entry i of the other, so add to both.
  QStringList izquierda, derecha;
  for (const Opcion &o : opciones_) {
    izquierda << QStringLiteral("--") + o.nombre +
                     (o.valor.isEmpty() ? QString() : QString(QStringLiteral(" ") + o.valor));
    derecha << o.descripcion;
  }
  izquierda << QStringLiteral("-h, --help") << QStringLiteral("--version");
  derecha << QStringLiteral("Muestra esta ayuda.") << QStringLiteral("Muestra la versión.");
  // The widest left entry sets the column. If that is "--desde AAAA-MM-DD", 18 characters, each
  // entry is padded to 20 and the descriptions start after 22, counting the indent.
  qsizetype ancho = 0;
  for (const QString &i : izquierda)
    ancho = qMax(ancho, i.size());
  QString texto = QStringLiteral("Uso: fedatos-cli ") + orden_ +
                  (posicional_.isEmpty() ? QString() : u' ' + posicional_) +
                  QStringLiteral(" [opciones] [MP4BOXEXEPATH=...] [CARPETA=...] [debug]\n\n") +
                  descripcion_ + QStringLiteral("\n\n");
  if (!posicional_.isEmpty())
    texto += posicional_ + QStringLiteral(": ") + descripcionPosicional_ + QStringLiteral("\n\n");
  texto += QStringLiteral("Opciones:\n");
  for (qsizetype i = 0; i < izquierda.size(); ++i)
    texto += QStringLiteral("  ") + izquierda[i].leftJustified(ancho + 2) + derecha[i] + u'\n';
  return texto;
}
