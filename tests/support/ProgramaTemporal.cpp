/*
 * Sets up a temporary program folder holding a SQLite Config.db with its stations table, and makes
 * it the current program folder while the object lives. The constructor opens a named connection
 * that EjecutaSQL and AgregaEstacion look up by name, and the destructor restores the previous
 * folder. The ini methods open the settings file afresh on each call. The program folder is shared
 * state, so nested objects must be destroyed in reverse order.
 */
#include "ProgramaTemporal.h"

#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

#include "common/CarpetaPrograma.h"
#include "common/Errores.h"
#include "forms/ConfiguracionEstaciones.h"

namespace {

[[noreturn]] void Falla(const QString &que, const QSqlError &error) {
  throw EKvnError(QStringLiteral("ProgramaTemporal"), que + QStringLiteral(": ") + error.text());
}

} // namespace

ProgramaTemporal::ProgramaTemporal() {
  static std::atomic<int> siguiente{0};
  if (!dir_.isValid())
    throw EKvnError(QStringLiteral("ProgramaTemporal"),
                    QStringLiteral("No se pudo crear la carpeta temporal: ") + dir_.errorString());
  // Qt keeps connections in one registry by name, so each object takes a new number to avoid
  // replacing another's connection.
  nombreConexion_ = QStringLiteral("ProgramaTemporal-%1").arg(++siguiente);
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombreConexion_);
    db.setDatabaseName(archivoConfigDb());
    if (!db.open())
      Falla(QStringLiteral("Config.db"), db.lastError());
  }
  EjecutaSQL(SqlTablaEstaciones());
  // Must be read before the next line replaces it, since the destructor puts it back.
  carpetaAnterior_ = CarpetaPrograma();
  AsignaCarpetaPrograma(carpeta());
}

ProgramaTemporal::~ProgramaTemporal() {
  AsignaCarpetaPrograma(carpetaAnterior_);
  {
    // The inner block destroys this handle before removeDatabase, which needs the connection to be
    // out of use. The false keeps the lookup from opening the database.
    QSqlDatabase db = QSqlDatabase::database(nombreConexion_, false);
    if (db.isValid())
      db.close();
  }
  QSqlDatabase::removeDatabase(nombreConexion_);
}

QString ProgramaTemporal::carpeta() const {
  return ConSeparadorFinal(dir_.path());
}

QString ProgramaTemporal::archivoConfigDb() const {
  return carpeta() + QStringLiteral("Config.db");
}

QString ProgramaTemporal::archivoIni() const {
  return carpeta() + QStringLiteral("fedatos.ini");
}

void ProgramaTemporal::EjecutaSQL(const QString &sql) {
  QSqlQuery q(QSqlDatabase::database(nombreConexion_, false));
  if (!q.exec(sql))
    Falla(sql, q.lastError());
}

int ProgramaTemporal::AgregaEstacion(const Estacion &e) {
  // Bytes go in as a blob cast to text, so the stored value is text holding exactly those bytes.
  const auto marcador = [](const QVariant &v) {
    return v.typeId() == QMetaType::QByteArray ? QStringLiteral("CAST(? AS TEXT)")
                                               : QStringLiteral("?");
  };
  QSqlQuery q(QSqlDatabase::database(nombreConexion_, false));
  // Only the placeholders are built into the text, one per value according to its type; the values
  // themselves are bound.
  const QString sql =
      QStringLiteral("INSERT INTO Estaciones (ID, Nombre, CabinaIP, RutaGrabalia, RutaGuardar, "
                     "Extra, Borrado, TS) VALUES (?, %1, %2, %3, %4, %5, ?, CURRENT_TIMESTAMP)")
          .arg(marcador(e.nombre), marcador(e.cabinaIP), marcador(e.rutaGrabalia),
               marcador(e.rutaGuardar), marcador(e.extra));
  if (!q.prepare(sql))
    Falla(sql, q.lastError());
  // Binding goes by position, so the order here must follow the column list. A station without an
  // id binds NULL.
  q.addBindValue(e.id ? QVariant(*e.id) : QVariant());
  for (const QVariant *v : {&e.nombre, &e.cabinaIP, &e.rutaGrabalia, &e.rutaGuardar, &e.extra})
    q.addBindValue(*v);
  q.addBindValue(e.borrado);
  if (!q.exec())
    Falla(sql, q.lastError());
  return q.lastInsertId().toInt();
}

int ProgramaTemporal::AgregaEstacion(const QString &nombre, const QString &cabinaIP,
                                     const QString &rutaGrabalia, const QVariant &rutaGuardar,
                                     int borrado) {
  // The id and the extra field keep their defaults.
  Estacion e;
  e.nombre = nombre;
  e.cabinaIP = cabinaIP;
  e.rutaGrabalia = rutaGrabalia;
  e.rutaGuardar = rutaGuardar;
  e.borrado = borrado;
  return AgregaEstacion(e);
}

void ProgramaTemporal::EscribeIni(const QString &seccion, const QString &clave,
                                  const QVariant &valor) {
  QSettings ini(archivoIni(), QSettings::IniFormat);
  ini.setValue(seccion + QLatin1Char('/') + clave, valor);
  // Writes the file at once, so that a failure shows in the status checked next.
  ini.sync();
  if (ini.status() != QSettings::NoError)
    throw EKvnError(QStringLiteral("ProgramaTemporal"),
                    QStringLiteral("No se pudo escribir ") + archivoIni());
}

QVariant ProgramaTemporal::LeeIni(const QString &seccion, const QString &clave) const {
  QSettings ini(archivoIni(), QSettings::IniFormat);
  // A missing key gives an invalid QVariant.
  return ini.value(seccion + QLatin1Char('/') + clave);
}
