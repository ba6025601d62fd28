/*
 * Tells EKvnError from other exceptions by dynamic_cast; the others yield their runtime type name
 * and what() text.
 */
#include "common/Errores.h"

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
