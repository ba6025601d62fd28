/*
 * Builds the query that looks for names like a typed one, and the Spanish question and title for
 * showing the matches.
 */
#include "forms/NombresParecidos.h"

#include "forms/Catalogo.h"

ConsultaParecidos SentenciaParecidos(const QString &campoNombre, const QString &tabla,
                                     const QString &nombre, const QString &condicion) {
  ConsultaParecidos c;
  // Without a field, table or name there is nothing to search, and sql stays unset.
  if (campoNombre.isEmpty() || tabla.isEmpty() || nombre.isEmpty())
    return c;
  // The parentheses around the OR make the optional condition restrict both alternatives; AND
  // binds tighter than OR.
  QStringList lineas{QStringLiteral("SELECT ") + campoNombre + QStringLiteral(" as Nombre"),
                     QStringLiteral("FROM ") + tabla,
                     QStringLiteral("WHERE (") + campoNombre + QStringLiteral(" LIKE ? ESCAPE '!'"),
                     QStringLiteral("      OR SOUNDEX(?) = SOUNDEX(") + campoNombre +
                         QStringLiteral("))")};
  if (!condicion.isEmpty())
    lineas << QStringLiteral("      AND ") + condicion;
  lineas << QStringLiteral("ORDER BY ") + campoNombre;
  c.sql = lineas.join(QStringLiteral("\r\n"));
  // The order matches the two question marks: the pattern for LIKE, then the plain name for
  // SOUNDEX.
  c.parametros = {PatronContiene(nombre), nombre};
  return c;
}

// "Estaciones" and true give "Se encontraron las siguientes Estaciones con nombres parecidos, ¿Aún
// así desea agregar una nueva?".
QString MensajeParecidos(const QString &plural, bool femenino) {
  return QStringLiteral("Se encontraron ") +
         (femenino ? QStringLiteral("las") : QStringLiteral("los")) +
         QStringLiteral(" siguientes ") + plural +
         QStringLiteral(" con nombres parecidos, ¿Aún así desea agregar ") +
         (femenino ? QStringLiteral("una nueva") : QStringLiteral("uno nuevo")) + u'?';
}

QString TituloParecidos(const QString &plural, bool femenino) {
  return QStringLiteral("Posibles ") + plural +
         (femenino ? QStringLiteral(" repetidas.") : QStringLiteral(" repetidos."));
}
