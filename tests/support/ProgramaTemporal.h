#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <optional>

// A throw-away program folder for tests: Config.db with table Estaciones as installations
// supply it, room for fedatos.ini, and the program folder pointed at it until destruction
// (then the previous program folder is restored). Failures throw EKvnError.
class ProgramaTemporal {
public:
  ProgramaTemporal();
  ~ProgramaTemporal();
  ProgramaTemporal(const ProgramaTemporal &) = delete;
  ProgramaTemporal &operator=(const ProgramaTemporal &) = delete;

  // The folder, with a final separator.
  QString carpeta() const;
  QString archivoConfigDb() const;
  QString archivoIni() const;

  // One row of Estaciones. Each value may be a QString (stored as text), a QByteArray (stored
  // byte for byte as text, e.g. Windows-1252 written by the old program) or a null QVariant.
  struct Estacion {
    std::optional<int> id;
    QVariant nombre;
    QVariant cabinaIP;
    QVariant rutaGrabalia;
    QVariant rutaGuardar;
    QVariant extra;
    int borrado = 0;
  };
  // Inserts a station; returns its ID.
  int AgregaEstacion(const Estacion &estacion);
  int AgregaEstacion(const QString &nombre, const QString &cabinaIP = {},
                     const QString &rutaGrabalia = {}, const QVariant &rutaGuardar = {},
                     int borrado = 0);
  // Runs any statement on Config.db (to break or inspect it in tests).
  void EjecutaSQL(const QString &sql);

  // Writes one value to the program's ini file with QSettings.
  void EscribeIni(const QString &seccion, const QString &clave, const QVariant &valor);
  QVariant LeeIni(const QString &seccion, const QString &clave) const;

private:
  QTemporaryDir dir_;
  QString carpetaAnterior_;
  QString nombreConexion_;
};
