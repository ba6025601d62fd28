/*
 * Gives an editor class its default behaviour: the wording of messages, the deletion of a row, the
 * check of a name, the time stamp and the activity record. The wording is composed from the
 * virtual Genero and Sustantivo, so a class that overrides those two changes its messages
 * everywhere. Borra leads a deletion through refusal, question, permission, AntesDeBorrar and
 * BorraRegistro, and after a success through RegistraAccion and DespuesDeBorrar. The SQL is
 * assembled from the class's own table and field names plus integer ids. The methods are const and
 * keep no state between calls.
 */
#include "forms/ClaseItem.h"

#include <QSqlError>
#include <QSqlQuery>

#include "common/Errores.h"
#include "hilos/Dialogos.h"
#include "registro/kvnDebugUtils.h"
#include "sql/KvnDBUtils.h"
#include "texto/KvnStrings.h"

// The second letter decides: "Estación" has a small "s" and becomes "estación", while "CD" stays.
// Nouns shorter than two letters return unchanged, which also keeps at(1) within the text.
QString SustantivoEnMinuscula(const QString &sustantivo) {
  if (sustantivo.size() < 2 || !sustantivo.at(1).isLower())
    return sustantivo;
  return sustantivo.at(0).toLower() + sustantivo.mid(1);
}

namespace {

// Reasons as the lines of a message: each formatted as a sentence.
QString Renglones(const QStringList &motivos) {
  QStringList lineas;
  for (const QString &m : motivos)
    lineas << FormateaOracion(m);
  return lineas.join(u'\n');
}

QString ListaMotivos(const QStringList &motivos) {
  QString texto;
  ListaATexto(motivos, texto);
  // The rest of the message uses bare line feeds, so the list is brought to the same form.
  return texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

QString TClaseItem::Plural() const {
  const QString s = Sustantivo();
  // Without this test an empty noun would give the plural "es". A noun that changes in the plural,
  // such as "luz" and "luces", needs an override.
  if (s.isEmpty())
    return {};
  return s + (TerminaEnVocal(s) ? QStringLiteral("s") : QStringLiteral("es"));
}

QString TClaseItem::TituloCatalogo() const {
  return Capitaliza(Plural(), true, false);
}

QString TClaseItem::ArticuloDefinido() const {
  // 0 is masculine and any other value counts as feminine, here and in the other gendered words.
  return Genero() == 0 ? QStringLiteral("el") : QStringLiteral("la");
}

QString TClaseItem::ArticuloIndefinido() const {
  return Genero() == 0 ? QStringLiteral("un") : QStringLiteral("una");
}

QString TClaseItem::Nuevo() const {
  return Genero() == 0 ? QStringLiteral("nuevo") : QStringLiteral("nueva");
}

QString TClaseItem::SustantivoEnOracion() const {
  return SustantivoEnMinuscula(Sustantivo());
}

QString TClaseItem::DelItem() const {
  // Not composed from ArticuloDefinido, because Spanish contracts "de el" into "del" but keeps "de
  // la".
  return (Genero() == 0 ? QStringLiteral("del ") : QStringLiteral("de la ")) +
         SustantivoEnOracion();
}

QString TClaseItem::NingunoSeleccionado() const {
  return Genero() == 0 ? QStringLiteral("ninguno seleccionado")
                       : QStringLiteral("ninguna seleccionada");
}

QString TClaseItem::EncabezadoEditar() const {
  return QStringLiteral("No es posible editar %1 por las siguientes causas:").arg(ElItem());
}

QString TClaseItem::EncabezadoAgregar() const {
  return QStringLiteral("No es posible agregar %1 por las siguientes causas:").arg(UnItem());
}

QString TClaseItem::EncabezadoBorrar() const {
  return QStringLiteral("No es posible borrar %1 por las siguientes causas:").arg(ElItem());
}

QString TClaseItem::EncabezadoGuardar() const {
  return QStringLiteral("No es posible guardar %1 por las siguientes causas:").arg(ElItem());
}

bool TClaseItem::TienePermiso(int operacion) const {
  // A permission is only ever refused through the current user's record, which this program
  // does not keep.
  Q_UNUSED(operacion);
  return true;
}

bool TClaseItem::Borra(int id, QStringList *motivos, bool confirma, bool muestraErrores) const {
  {
    // The class's refusal comes before the question, so the user is not asked about a row that
    // cannot go. Its reasons are shown whatever `muestraErrores` says; if they are all empty
    // texts, the method returns false without a message.
    QStringList propios;
    if (!PuedeBorrar(id, propios)) {
      if (!propios.join(QString()).isEmpty())
        MuestraError(EncabezadoBorrar() + QStringLiteral("\n\n") + ListaMotivos(propios));
      return false;
    }
  }
  QString nombre;
  bool hayNombre = false;
  if (confirma) {
    QString pregunta = ElItem();
    if (!CampoNombre().isEmpty()) {
      // Read for the question and later for the activity text. It also finds out that the row has
      // disappeared since the list was loaded, before the user is asked about it.
      auto q = AbreQuery(ConexionGlobal(), QStringLiteral("SELECT ") + CampoNombre() +
                                               QStringLiteral(" AS Nombre FROM ") + Tabla() +
                                               QStringLiteral(" WHERE ") + CampoLlave() +
                                               QStringLiteral(" = ") + QString::number(id));
      if (q->IsEmpty()) {
        MuestraError(
            QStringLiteral("Se quiere borrar %1 con el ID %2 y este no existe en la base de datos: "
                           "actualice la lista e inténtelo de nuevo.")
                .arg(ElItem(), QString::number(id)));
        return false;
      }
      nombre = q->FieldByName(QStringLiteral("Nombre"))->AsString();
      // Tells a name that was read but is empty from one that was not read at all.
      hayNombre = true;
      pregunta += QStringLiteral(": ") + nombre;
    }
    if (!Dialogos().PreguntaNoPorDefecto(
            {}, QStringLiteral("¿Está seguro de querer borrar %1?").arg(pregunta)))
      return true;
  }
  QStringList temporal;
  // Falls back to a local list, so the code below needs no null test. The error message prints the
  // whole list, including entries that the caller had already put in it.
  QStringList &lista = motivos ? *motivos : temporal;
  if (!TienePermiso(2)) {
    MuestraError(
        QStringLiteral("No tiene permiso para borrar %1: pida el permiso al administrador del "
                       "sistema.")
            .arg(ElItem()));
    return false;
  }
  // This hook runs before the outcome is known: what an override does here stays done if the
  // DELETE then fails. DespuesDeBorrar runs only after a success.
  AntesDeBorrar(id);
  const bool ok = BorraRegistro(id, lista);
  if (ok) {
    // For id 7 the text ends in "ID: 7", or in "ID: 7 (Radio Sur)" when the name was read above.
    QString accion =
        QStringLiteral("Borrar ") + NombreClase() + QStringLiteral(" ID: ") + QString::number(id);
    if (hayNombre)
      accion += QStringLiteral(" (") + nombre + u')';
    // RegistraAccion catches standard exceptions, so a failure to record them does not make a
    // finished deletion look failed.
    RegistraAccion(accion, {}, id);
    DespuesDeBorrar(id);
  } else if (muestraErrores) {
    MuestraError(
        QStringLiteral("No fue posible borrar %1 por las siguientes razones:").arg(ElItem()) +
        QStringLiteral("\n\n") + Renglones(lista));
  }
  return ok;
}

bool TClaseItem::BorraRegistro(int id, QStringList &motivos) const {
  const QSqlDatabase conexion = ConexionGlobal();
  // Without a valid connection the method adds a reason and returns false, and no SQL is
  // attempted.
  if (!conexion.isValid()) {
    motivos << QStringLiteral("No se ha definido un método para borrar %1.").arg(UnItem());
    return false;
  }
  // A database error turns into one more reason, so Borra sees false and can show it together with
  // the rest.
  try {
    EjecutaSQL(conexion, QStringLiteral("DELETE FROM ") + Tabla() + QStringLiteral(" WHERE ") +
                             CampoLlave() + QStringLiteral(" = ") + QString::number(id));
    return true;
  } catch (const std::exception &e) {
    motivos << MensajeDeError(e);
    return false;
  }
}

bool TClaseItem::ValidaNombre(const QSqlDatabase &conexion, const QVariant &nombre, int idPropio,
                              QStringList &motivos) const {
  const QString campo = CampoNombre();
  // A class without a name field has nothing to check and passes.
  if (campo.isEmpty())
    return true;
  const QString texto = nombre.isValid() ? nombre.toString() : QString();
  // A name made only of spaces counts as missing.
  if (texto.trimmed().isEmpty()) {
    motivos << QStringLiteral("No se ha especificado ") + ArticuloNombre() + u' ' +
                   EtiquetaNombre() + u' ' + DelItem();
    return false;
  }
  // The comparison is made here and not by the database's "=": SQLite compares text byte for
  // byte, and its UPPER() and LIKE fold only A-Z, so "ÉXITO" and "éxito" would pass as two.
  QString sql = QStringLiteral("SELECT ") + campo + QStringLiteral(" FROM ") + Tabla();
  // Leaves out the row being edited; otherwise saving it with its name unchanged would clash with
  // itself.
  if (idPropio != -1)
    sql += QStringLiteral(" WHERE ") + CampoLlave() + QStringLiteral(" <> ") +
           QString::number(idPropio);
  QSqlQuery q(conexion);
  // The names are read once from first to last, so Qt need not keep the rows already passed.
  q.setForwardOnly(true);
  if (!q.exec(sql)) {
    // A failed query says nothing about the name, so it is logged and thrown, not added to
    // `motivos` as if the user could correct it.
    GuardaErrorSQL(QStringLiteral("EZSQLException"), q.lastError().text(), sql);
    throw EKvnError(QStringLiteral("EZSQLException"), q.lastError().text());
  }
  // Folds capitals beyond A-Z, so "ÉXITO" matches "éxito". Accents still count here, unlike in the
  // catalogue's search: "Éxito" and "Exito" are two names.
  const QString buscado = texto.toCaseFolded();
  while (q.next()) {
    if (q.value(0).toString().toCaseFolded() != buscado)
      continue;
    // A quote inside the name is doubled because the message puts the name between quotes:
    // "D'Arcy" reads 'D''Arcy'.
    QString literal = texto;
    literal.replace(u'\'', QStringLiteral("''"));
    // Formatted here and kept verbatim: a formatted list puts the rest of a line in small
    // letters, and the name must read as it was typed.
    QString linea = FormateaOracion(QStringLiteral("Ya existe ") + ElItem());
    // Removes the full stop that ends the formatted sentence, so that the quoted name can follow:
    // "Ya existe la estación 'Radio Sur'."
    linea.chop(1);
    // The leading "\*" marks the line as one to be kept verbatim. The first match ends the search,
    // so a repeated name adds a single reason.
    motivos << QStringLiteral("\\*") + linea + QStringLiteral(" '") + literal +
                   QStringLiteral("'.");
    return false;
  }
  return true;
}

QString TClaseItem::SentenciaTS(const QSqlDatabase &conexion, int id) const {
  if (CampoTS().isEmpty())
    return {};
  // SQLite has no NOW(), and its datetime('now') is in UTC, hence the 'localtime' modifier. The
  // method just returns the text; running it is up to the caller.
  const QString ahora = ProtocoloDe(conexion) == QStringLiteral("sqlite-3")
                            ? QStringLiteral("datetime('now', 'localtime')")
                            : QStringLiteral("NOW()");
  return QStringLiteral("UPDATE ") + Tabla() + QStringLiteral(" SET ") + CampoTS() +
         QStringLiteral(" = ") + ahora + QStringLiteral(" WHERE ") + CampoLlave() +
         QStringLiteral(" = ") + QString::number(id);
}

void TClaseItem::RegistraAccion(const QString &accion, const QSqlDatabase &conexion,
                                int idObjeto) const {
  if (!RegistraActividades())
    return;
  // The record is secondary to the action it describes, which may already be done, so a standard
  // exception ends in the log and does not reach the caller.
  try {
    RegistraActividad(conexion, accion, {}, idObjeto, Tabla());
  } catch (const std::exception &e) {
    EscribeLog(QStringLiteral("Silent except: TClaseItem.RegistraAccion: ") + ClaseDeError(e) +
               QStringLiteral(": ") + MensajeDeError(e));
  }
}
