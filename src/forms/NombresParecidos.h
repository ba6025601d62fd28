#pragma once

#include <QString>
#include <QVariantList>

// The question of the similar-names check: which rows of a table have a name that contains
// the new one or sounds like it (SOUNDEX, as MySQL and MariaDB have it), and the texts that
// ask whether to add the record anyway. The new name travels as a bound value.
struct ConsultaParecidos {
  QString sql; // empty when the name column, the table or the name is missing
  QVariantList parametros;
};

ConsultaParecidos SentenciaParecidos(const QString &campoNombre, const QString &tabla,
                                     const QString &nombre, const QString &condicion);

// "Se encontraron los siguientes clientes con nombres parecidos, ¿Aún así desea agregar uno
// nuevo?" (feminine: "las" … "una nueva").
QString MensajeParecidos(const QString &plural, bool femenino);
// "Posibles " + plural + " repetidos." (feminine: "repetidas.").
QString TituloParecidos(const QString &plural, bool femenino);
