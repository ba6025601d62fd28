#include "texto/Extension.h"

#include <QFileInfo>

QString Extension(const QString &ruta) {
  const QString nombre = QFileInfo(ruta).fileName();
  const qsizetype punto = nombre.lastIndexOf(u'.');
  return punto < 0 ? QString() : nombre.mid(punto);
}
