#pragma once

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>

#include "common/CarpetaPrograma.h"
#include "common/MargenFedato.h"

// The stations live in table Estaciones of Config.db (SQLite), supplied with the installation.
// Every read runs its statement again, so edits made in the station editor are seen at once.
// Database failures are thrown as EKvnError of kind "ESQLiteError".
class ConfiguracionEstaciones {
public:
  // Opens its own connection to an existing file. A missing file is an error, except in the
  // user's data folder (CarpetaDatosUsuario()), where it is created with an empty Estaciones.
  explicit ConfiguracionEstaciones(const QString &archivoDb = ArchivoConfigDb());
  ~ConfiguracionEstaciones();
  ConfiguracionEstaciones(const ConfiguracionEstaciones &) = delete;
  ConfiguracionEstaciones &operator=(const ConfiguracionEstaciones &) = delete;

  // The open connection (the program's default connection once the start-up form has it).
  QSqlDatabase conexion() const;

  // Every station (deleted-flagged rows too), ID and name, ordered by name.
  QList<QPair<int, QString>> ListaEstaciones() const;
  // One column of one station as text: empty for a null or for an ID that is not in the table.
  // Only the columns RutaGrabalia, CabinaIP, RutaGuardar, Nombre and ColumnaAudiosCabina() may
  // be read.
  QString ObtenerCampoEstacion(int id, const QString &columna) const;
  // Stores the folder where the station's clips were last written.
  void GuardaRutaGuardar(int id, const QString &carpeta) const;

private:
  QString nombreConexion_;
  bool tieneAudiosCabina_ = false;
};

// The column of Estaciones with the folder where this computer reaches the booth's audio
// library ("Carpeta de audios de la cabina"); added on opening to a Config.db that lacks it.
QString ColumnaAudiosCabina();

// The statement that creates table Estaciones as installations supply it (when missing).
QString SqlTablaEstaciones();

// The margin of seconds before and after every clip: ini section CONFIG, key Segundos. A
// value that is not a whole number from 0 to 3600 is replaced by the default (40), with a
// line in the activity log.
int LeeSegundosIni();
void GuardaSegundosIni(int segundos);

// Whether each clip whose spot was found in the recording is cut around where its audio
// aired instead of the logged time: ini section CONFIG, key AjustarAlAudio (1/0; 0 when absent).
bool LeeAjustarAlAudioIni();

// What the window keeps between runs, in section CONFIG: the margin, the chosen station
// (Estacion, its ID; 0 none), the class boxes (Comerciales, OtrosAudios, Locuciones: 1/0) and
// AjustarAlAudio (1/0).
struct PreferenciasVentana {
  int segundos = kMargenPorOmision;
  int idEstacion = 0;
  bool comerciales = true;
  bool otrosAudios = false;
  bool locuciones = false;
  bool ajustarAlAudio = false;
};
PreferenciasVentana LeePreferenciasIni();
void GuardaPreferenciasIni(const PreferenciasVentana &preferencias);
