/*
 * Finds switches in the command line or in a list that replaces it. Each lookup reads the current
 * list afresh through Parametros, so a replacement takes effect from the next call.
 */
#include "common/Parametros.h"

#include <QCoreApplication>

#include <optional>

namespace {

// No value means the process's arguments are used; an assigned empty list means there are no
// parameters at all.
std::optional<QStringList> &Asignados() {
  static std::optional<QStringList> asignados;
  return asignados;
}

// Matches one parameter against the exact switch text (already prefixed).
bool Coincide(const QString &parametro, const QString &conPrefijo, QString &valor) {
  if (parametro.compare(conPrefijo, Qt::CaseInsensitive) == 0) {
    valor.clear();
    return true;
  }
  // With the switch -dir, -dir=/tmp gives /tmp, while -dirs=/tmp is refused because an s stands
  // where the = must be.
  if (parametro.size() > conPrefijo.size() && parametro.at(conPrefijo.size()) == QLatin1Char('=') &&
      parametro.startsWith(conPrefijo, Qt::CaseInsensitive)) {
    valor = parametro.mid(conPrefijo.size() + 1);
    return true;
  }
  return false;
}

// The first parameter of the list that matches the switch decides.
bool LeeParametroDe(const QStringList &parametros, const QString &nombre, QString &valor) {
  static const QString prefijos[] = {QString(), QStringLiteral("-"), QStringLiteral("/"),
                                     QStringLiteral("\\")};
  // Parameters form the outer loop, so their order decides and not the order of the prefixes.
  for (const QString &p : parametros)
    for (const QString &prefijo : prefijos)
      if (Coincide(p, prefijo + nombre, valor))
        return true;
  valor.clear();
  return false;
}

} // namespace

QStringList Parametros() {
  if (Asignados())
    return *Asignados();
  if (!QCoreApplication::instance())
    return {};
  return QCoreApplication::arguments().mid(1);
}

void AsignaParametros(const QStringList &parametros) {
  Asignados() = parametros;
}

bool LeeParametro(const QString &nombre, QString &valor) {
  return LeeParametroDe(Parametros(), nombre, valor);
}

bool ExisteParametro(const QString &nombre) {
  QString valor;
  return LeeParametro(nombre, valor);
}
