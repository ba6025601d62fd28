/*
 * Keeps the stations table on a SQLite connection of its own and the window's settings in an ini
 * file. The constructor decides whether a missing file may be created, opens it, creates the table
 * in a new one and notes in tieneAudiosCabina_ whether the optional column can be read. Later
 * calls find the connection again by nombreConexion_. The two SELECTs go through Ejecuta, which
 * throws on failure, and their text columns through Texto. The ini functions open a QSettings for
 * each call and share the key constants; both writers finish in Sincroniza, which turns a failed
 * write into an exception.
 */
#include "forms/ConfiguracionEstaciones.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

#include "common/Errores.h"
#include "registro/kvnDebugUtils.h"
#include "texto/TextoHeredado.h"

namespace {

const QString claseError = QStringLiteral("ESQLiteError");

[[noreturn]] void LanzaError(const QString &que, const QSqlError &error) {
  throw EKvnError(claseError, que + QStringLiteral(": ") + error.text());
}

// Runs a statement, throwing the database's error.
QSqlQuery Ejecuta(const QSqlDatabase &db, const QString &sql) {
  QSqlQuery q(db);
  // Rows can only be walked once with next(); in exchange the driver does not have to cache the
  // result.
  q.setForwardOnly(true);
  if (!q.exec(sql))
    LanzaError(QStringLiteral("Error al ejecutar la consulta en la configuración"), q.lastError());
  return q;
}

// Text columns are read as their stored bytes (CAST ... AS BLOB) so that rows written in
// Windows-1252 decode properly instead of being mangled by SQLite's UTF-8 conversion.
QString Texto(const QVariant &valor) {
  if (valor.isNull())
    return {};
  return TextoDeBytes(valor.toByteArray());
}

// The column name becomes part of the statement, so only these fixed names are accepted.
QString ColumnaPermitida(const QString &columna) {
  // The entry of this list is returned, not the caller's spelling: "rutaguardar" comes back as
  // "RutaGuardar". ObtenerCampoEstacion relies on that when it compares the result with ==.
  static const QString permitidas[] = {QStringLiteral("RutaGrabalia"), QStringLiteral("CabinaIP"),
                                       QStringLiteral("RutaGuardar"), QStringLiteral("Nombre"),
                                       ColumnaAudiosCabina()};
  for (const QString &p : permitidas)
    if (columna.compare(p, Qt::CaseInsensitive) == 0)
      return p;
  throw EKvnError(claseError,
                  QStringLiteral("La columna \"%1\" no es un dato de la estación.").arg(columna));
}

// Counted in characters and applied after decoding, because SQLite's cast to char(50) converts to
// text but cuts nothing.
constexpr int longitudNombre = 50;

bool TieneColumna(const QSqlDatabase &db, const QString &columna) {
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.exec(QStringLiteral("PRAGMA table_info(Estaciones)")))
    return false;
  // table_info gives one row per column with its name in field 1. The comparison ignores case
  // because SQLite's column names do too. A missing table gives no rows, hence false.
  while (q.next())
    if (q.value(1).toString().compare(columna, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

} // namespace

QString ColumnaAudiosCabina() {
  return QStringLiteral("RutaAudiosCabina");
}

// The column of ColumnaAudiosCabina() is not listed here; the constructor adds it to new and old
// files alike.
QString SqlTablaEstaciones() {
  return QStringLiteral(
      "CREATE TABLE IF NOT EXISTS Estaciones (ID INTEGER PRIMARY KEY, Nombre VARCHAR(50), "
      "CabinaIP VARCHAR(100), RutaGrabalia VARCHAR(255), RutaGuardar VARCHAR(255), Extra TEXT, "
      "Borrado INTEGER DEFAULT 0, TS TIMESTAMP)");
}

ConfiguracionEstaciones::ConfiguracionEstaciones(const QString &archivoDb) {
  // Qt keeps connections by name, and adding one under a name in use replaces the earlier one, so
  // each object takes the next number ("ConfiguracionEstaciones-1", then "-2"). The counter is
  // atomic so that two threads cannot draw the same one.
  static std::atomic<int> siguiente{0};
  nombreConexion_ = QStringLiteral("ConfiguracionEstaciones-%1").arg(++siguiente);
  // An installed program keeps its files in the user's data folder, where no installation
  // supplied them: there the first start creates the file, with no stations.
  const bool existe = QFileInfo(archivoDb).isFile();
  // The folders are compared as text, which is why the separator is added before comparing.
  const bool crear =
      !existe && ConSeparadorFinal(QFileInfo(archivoDb).absolutePath()) == CarpetaDatosUsuario();
  // This must come before open(): SQLite would otherwise create an empty file at a mistyped path
  // and the error would surface only at the first query.
  if (!existe && !crear)
    throw EKvnError(
        claseError,
        QStringLiteral("No existe la base de datos de configuración %1").arg(archivoDb));
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombreConexion_);
  db.setDatabaseName(archivoDb);
  // A constructor that throws never reaches the destructor, so the connection is taken down here.
  // removeDatabase needs every handle released first, hence the empty QSqlDatabase put into db,
  // and the file is deleted only once nothing holds it open.
  const auto falla = [&](const QString &que, const QSqlError &error) {
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(nombreConexion_);
    if (crear)
      QFile::remove(archivoDb); // never leave a file without its table
    LanzaError(que.arg(archivoDb), error);
  };
  if (!db.open())
    falla(QStringLiteral("No fue posible abrir la base de datos de configuración %1"),
          db.lastError());
  if (crear) {
    QSqlQuery q(db);
    if (!q.exec(SqlTablaEstaciones())) {
      // The error is copied before the query is emptied; the query also holds the connection and
      // must let go of it before falla removes it.
      const QSqlError error = q.lastError();
      q = QSqlQuery();
      falla(QStringLiteral("No fue posible crear la base de datos de configuración %1"), error);
    }
  }
  // A Config.db from before the booth's audio library gets its column; one that cannot be
  // written keeps working without it (the folder then reads as empty).
  tieneAudiosCabina_ = TieneColumna(db, ColumnaAudiosCabina());
  if (!tieneAudiosCabina_) {
    QSqlQuery q(db);
    // The result of the ALTER becomes the flag, so a read-only file leaves it false and
    // ObtenerCampoEstacion skips the column.
    tieneAudiosCabina_ = q.exec(QStringLiteral("ALTER TABLE Estaciones ADD COLUMN ") +
                                ColumnaAudiosCabina() + QStringLiteral(" VARCHAR(255)"));
    if (!tieneAudiosCabina_)
      EscribeLog(QStringLiteral("Silent except: ConfiguracionEstaciones.ConfiguracionEstaciones "
                                "-> %1: No se pudo agregar la columna %2 a %3: %4")
                     .arg(claseError, ColumnaAudiosCabina(), archivoDb, q.lastError().text()));
  }
}

ConfiguracionEstaciones::~ConfiguracionEstaciones() {
  {
    // The inner block ends the life of this handle before removeDatabase, which warns and leaves
    // queries unusable if the connection is still in use. The false avoids reopening it just to
    // close it.
    QSqlDatabase db = QSqlDatabase::database(nombreConexion_, false);
    if (db.isValid())
      db.close();
  }
  QSqlDatabase::removeDatabase(nombreConexion_);
}

// The handle shares the connection, so callers must drop it, and any query made from it, before
// this object is destroyed.
QSqlDatabase ConfiguracionEstaciones::conexion() const {
  return QSqlDatabase::database(nombreConexion_, false);
}

QList<QPair<int, QString>> ConfiguracionEstaciones::ListaEstaciones() const {
  // Ordered by the text itself (the column's own collation), handed back as bytes.
  QSqlQuery q = Ejecuta(conexion(), QStringLiteral("SELECT ID, Cast(Cast(Nombre as char(50)) as "
                                                   "BLOB) as Nombre FROM Estaciones "
                                                   "ORDER BY Cast(Nombre as char(50))"));
  QList<QPair<int, QString>> lista;
  while (q.next())
    lista.append({q.value(0).toInt(), Texto(q.value(1)).left(longitudNombre)});
  return lista;
}

QString ConfiguracionEstaciones::ObtenerCampoEstacion(int id, const QString &columna) const {
  const QString nombre = ColumnaPermitida(columna);
  // Naming a column the table lacks would make the statement fail, so the answer is given without
  // a query.
  if (nombre == ColumnaAudiosCabina() && !tieneAudiosCabina_)
    return {};
  // Both %1 receive the name from the fixed list and %2 a formatted integer, so no free text
  // enters the statement.
  QSqlQuery q = Ejecuta(conexion(), QStringLiteral("SELECT ID, CAST(%1 AS BLOB) AS %1 FROM "
                                                   "Estaciones WHERE ID = %2")
                                        .arg(nombre, QString::number(id)));
  if (!q.next())
    return {};
  return Texto(q.value(1));
}

// An ID that is not in the table updates no row and raises no error.
void ConfiguracionEstaciones::GuardaRutaGuardar(int id, const QString &carpeta) const {
  // A bound parameter stores exactly the chosen folder, quotes and backslashes included.
  QSqlQuery q(conexion());
  if (!q.prepare(QStringLiteral("UPDATE Estaciones SET RutaGuardar = ? WHERE ID = ") +
                 QString::number(id)))
    LanzaError(QStringLiteral("Error al preparar la actualización de la estación"), q.lastError());
  q.addBindValue(carpeta);
  if (!q.exec())
    LanzaError(QStringLiteral("Error al guardar la carpeta de la estación"), q.lastError());
}

namespace {
// QSettings reads the part before the slash as the ini section: this is key Segundos under
// [CONFIG].
const QString claveSegundos = QStringLiteral("CONFIG/Segundos");
const QString claveEstacion = QStringLiteral("CONFIG/Estacion");
const QString claveComerciales = QStringLiteral("CONFIG/Comerciales");
const QString claveOtrosAudios = QStringLiteral("CONFIG/OtrosAudios");
const QString claveLocuciones = QStringLiteral("CONFIG/Locuciones");
const QString claveAjustarAlAudio = QStringLiteral("CONFIG/AjustarAlAudio");

void Sincroniza(QSettings &ini) {
  // setValue only changes the values in memory. sync() writes them out now, and status() is
  // meaningful for the write only after it.
  ini.sync();
  if (ini.status() != QSettings::NoError)
    throw EKvnError(QStringLiteral("EIniFileException"),
                    QStringLiteral("No fue posible escribir en el archivo %1").arg(ArchivoIni()));
}

// Any whole number but 0 is true: "1" and "-1" give true, "0" false. An absent key or a word such
// as "true" gives porOmision.
bool LeeBooleano(const QSettings &ini, const QString &clave, bool porOmision) {
  const QString texto = ini.value(clave).toString().trimmed();
  bool ok = false;
  const int valor = texto.toInt(&ok);
  return ok ? valor != 0 : porOmision;
}
} // namespace

int LeeSegundosIni() {
  QSettings ini(ArchivoIni(), QSettings::IniFormat);
  const QString texto = ini.value(claveSegundos).toString().trimmed();
  // An absent or blank key is the normal first run, so it takes the default without a log line.
  // "12.5" fails the conversion and "3601" the range; both are logged and replaced by 40.
  if (texto.isEmpty())
    return kMargenPorOmision;
  bool ok = false;
  const qlonglong segundos = texto.toLongLong(&ok);
  // The range is checked on the 64-bit value, before it is narrowed to int.
  if (ok && MargenValido(segundos))
    return int(segundos);
  EscribeLog(QStringLiteral("El margen [CONFIG] Segundos=%1 de %2 no es un número de 0 a %3 "
                            "segundos; se usa %4.")
                 .arg(texto, ArchivoIni())
                 .arg(kMargenMaximo)
                 .arg(kMargenPorOmision));
  return kMargenPorOmision;
}

void GuardaSegundosIni(int segundos) {
  QSettings ini(ArchivoIni(), QSettings::IniFormat);
  ini.setValue(claveSegundos, segundos);
  Sincroniza(ini);
}

bool LeeAjustarAlAudioIni() {
  QSettings ini(ArchivoIni(), QSettings::IniFormat);
  return LeeBooleano(ini, claveAjustarAlAudio, false);
}

PreferenciasVentana LeePreferenciasIni() {
  PreferenciasVentana p;
  p.segundos = LeeSegundosIni();
  QSettings ini(ArchivoIni(), QSettings::IniFormat);
  // toInt gives 0 for an absent or non-numeric value, which is also the value for no station.
  p.idEstacion = ini.value(claveEstacion).toString().trimmed().toInt();
  // The struct's initial values serve as the defaults: without its key, comerciales stays true and
  // otrosAudios false.
  p.comerciales = LeeBooleano(ini, claveComerciales, p.comerciales);
  p.otrosAudios = LeeBooleano(ini, claveOtrosAudios, p.otrosAudios);
  p.locuciones = LeeBooleano(ini, claveLocuciones, p.locuciones);
  p.ajustarAlAudio = LeeBooleano(ini, claveAjustarAlAudio, p.ajustarAlAudio);
  return p;
}

void GuardaPreferenciasIni(const PreferenciasVentana &p) {
  QSettings ini(ArchivoIni(), QSettings::IniFormat);
  ini.setValue(claveSegundos, p.segundos);
  ini.setValue(claveEstacion, p.idEstacion);
  // Written as 1 or 0 because LeeBooleano parses a number; a bool would be stored as "true" and
  // read back as the default.
  ini.setValue(claveComerciales, p.comerciales ? 1 : 0);
  ini.setValue(claveOtrosAudios, p.otrosAudios ? 1 : 0);
  ini.setValue(claveLocuciones, p.locuciones ? 1 : 0);
  ini.setValue(claveAjustarAlAudio, p.ajustarAlAudio ? 1 : 0);
  Sincroniza(ini);
}
