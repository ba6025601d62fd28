#pragma once

#include <QString>
#include <QStringList>

// Command-line switches. A parameter matches a switch when, ignoring case, it equals the name
// or begins with the name followed by "=" (the value is what follows); the name may be
// preceded by "-", "/" or "\". The first matching parameter decides.
bool LeeParametro(const QString &nombre, QString &valor);
bool ExisteParametro(const QString &nombre);

// The parameters examined: the process's arguments without the program name, unless replaced
// (the command line's options and tests set them).
QStringList Parametros();
void AsignaParametros(const QStringList &parametros);
