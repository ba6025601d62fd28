/*
 * Reads a bounded number from the settings and falls back to the default when it is unusable,
 * reporting that through one process-wide callback guarded by a mutex.
 */
#include "common/AjusteAcotado.h"

#include <QMutex>
#include <QSettings>

#include <cmath>

namespace {

QMutex candado;

std::function<void(const QString &)> &Aviso() {
  static std::function<void(const QString &)> aviso;
  return aviso;
}

QString Numero(double valor) {
  return QString::number(valor, 'g', 12);
}

} // namespace

void AsignaAvisoAjustes(std::function<void(const QString &)> aviso) {
  QMutexLocker l(&candado);
  Aviso() = std::move(aviso);
}

double LeeAjusteAcotado(const QSettings &ini, const QString &clave, double omision, double minimo,
                        double maximo) {
  const QString texto = ini.value(clave).toString().trimmed();
  if (texto.isEmpty())
    return omision;
  bool ok = false;
  const double valor = texto.toDouble(&ok);
  if (ok && std::isfinite(valor) && valor >= minimo && valor <= maximo)
    return valor;
  // "[FIRMA] PlazoTSA", whether the group was entered or is part of the key.
  QString grupo = ini.group(), nombre = clave;
  // With no group entered, "FIRMA/PlazoTSA" splits into "FIRMA" and "PlazoTSA".
  if (grupo.isEmpty() && clave.contains(u'/')) {
    grupo = clave.section(u'/', 0, -2);
    nombre = clave.section(u'/', -1);
  }
  // One arg() call with all the strings fills the places in a single pass, so a "%1" inside the
  // setting's text stays literal.
  const QString linea =
      QStringLiteral("El ajuste %1%2=%3 de %4 no es un número de %5 a %6; se usa %7.")
          .arg(grupo.isEmpty() ? QString() : u'[' + grupo + QStringLiteral("] "), nombre, texto,
               ini.fileName(), Numero(minimo), Numero(maximo), Numero(omision));
  std::function<void(const QString &)> aviso;
  {
    // Copied under the lock and called after it is released: a callback that reads a bad setting
    // itself would otherwise deadlock.
    QMutexLocker l(&candado);
    aviso = Aviso();
  }
  if (aviso)
    aviso(linea);
  return omision;
}
