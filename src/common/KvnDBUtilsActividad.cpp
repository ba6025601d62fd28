// The activity record: one row of ActivityLog per logged action, on the given connection or
// the program-wide one.
#include <QDateTime>

#include "common/KvnDBUtils.h"
#include "common/KvnStrings.h"
#include "common/Red.h"
#include "common/Versiones.h"

namespace {

// Once set, the table lookup is skipped whatever the connection; a table that turns out to be
// missing later is handled by the retry in RegistraActividad.
bool tablaActividadRevisada = false;

const QString &SQLCreaActividad() {
  static const QString sql = QStringLiteral(
      "CREATE TABLE ActivityLog (\n"
      "  `ID` int(11) NOT NULL AUTO_INCREMENT,\n"
      "  `TS` timestamp NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,\n"
      "  `FechaLocal` datetime DEFAULT NULL,\n"
      "  `IP` varchar(200) DEFAULT NULL,\n"
      "  `MAC` varchar(200) DEFAULT NULL,\n"
      "  `Usuario` varchar(200) DEFAULT NULL,\n"
      "  `Accion` text DEFAULT NULL,\n"
      "  `Objeto` varchar(200) DEFAULT NULL,\n"
      "  `IDObjeto` int(11) DEFAULT NULL,\n"
      "  `Programa` varchar(200) DEFAULT NULL,\n"
      "  `Version` varchar(50) DEFAULT NULL,\n"
      "  PRIMARY KEY (`ID`)\n"
      ") ENGINE=MyISAM DEFAULT CHARSET=utf8 COLLATE=utf8_general_ci");
  return sql;
}

// Between single quotes, any quote inside doubled.
QString Entrecomillado(const QString &texto) {
  QString t = texto;
  // O'Brien becomes 'O''Brien', which SQL reads back as the original text.
  t.replace(u'\'', QStringLiteral("''"));
  return u'\'' + t + u'\'';
}

} // namespace

// Returns what EjecutaSQL gives for the INSERT. An invalid connection selects the global one.
qint64 RegistraActividad(const QSqlDatabase &conexion, const QString &accion,
                         const QString &usuario, int idObjeto, const QString &objeto) {
  const QSqlDatabase db = conexion.isValid() ? conexion : ConexionGlobal();
  if (!tablaActividadRevisada) {
    if (!ExisteTabla(db, db.databaseName(), QStringLiteral("ActivityLog")))
      EjecutaSQL(db, SQLCreaActividad());
    tablaActividadRevisada = true;
  }
  const QString version = Entrecomillado(VersionPrograma());
  // The names here and the values below are matched by position, so a column added to one list
  // needs its value at the same place in the other.
  QString columnas = QStringLiteral("FechaLocal,Usuario, Programa, IP, MAC, Accion, Version");
  QString valores = QStringList{SQLFechaHora(FechaHora::deQDateTime(QDateTime::currentDateTime())),
                                SQLTexto(usuario),
                                Entrecomillado(NombreProducto()),
                                Entrecomillado(DireccionIP()),
                                Entrecomillado(DireccionMAC()),
                                SQLTexto(accion),
                                version}
                        .join(u',');
  // Without an object name its id is dropped too, and both columns stay NULL.
  if (!objeto.isEmpty()) {
    columnas += QStringLiteral(",Objeto,IDObjeto");
    valores += u',' + SQLTexto(objeto) + u',' + QString::number(idObjeto);
  }
  const QString sql = QStringLiteral("INSERT INTO ActivityLog (") + columnas +
                      QStringLiteral(") VALUES(") + valores + u')';
  try {
    return EjecutaSQL(db, sql);
  } catch (const std::exception &) {
    // A failed insert is taken for a missing table: create it and insert once more. This runs
    // outside the try, so an exception from the CREATE or from the second INSERT reaches the
    // caller.
    EjecutaSQL(db, SQLCreaActividad());
    const qint64 id = EjecutaSQL(db, sql);
    // An id of -1 clears the flag, which makes the next call look for the table again.
    tablaActividadRevisada = id != -1;
    return id;
  }
}
