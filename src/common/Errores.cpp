/*
 * Gets kind and message from any standard exception, preferring what an EKvnError holds over the
 * type's implementation-given name and what().
 */
#include "common/Errores.h"

#include <QRegularExpression>

#include <typeinfo>

QString ClaseDeError(const std::exception &e) {
  if (const auto *k = dynamic_cast<const EKvnError *>(&e))
    return k->Clase();
  return QString::fromLatin1(typeid(e).name());
}

QString MensajeDeError(const std::exception &e) {
  if (const auto *k = dynamic_cast<const EKvnError *>(&e))
    return k->Mensaje();
  return QString::fromUtf8(e.what());
}

QString MensajeSinClase(const QString &error) {
  // A class name of ours: "E", a capital, letters only, then ": ".
  static const QRegularExpression clase(QStringLiteral("^E[A-Z][A-Za-z0-9]*: "));
  // Only a kind at the very start goes; a later "EOtro: " stays.
  QString mensaje = error;
  return mensaje.remove(clase);
}
