// fedatos-cli actualizaciones: the files the update server offers that are newer than the
// installed ones, one per line, and with --instalar their installation.
#include <QFileInfo>
#include <QTextStream>

#include "app/cli/OpcionesOrden.h"
#include "app/cli/Ordenes.h"
#include "common/CarpetaPrograma.h"
#include "common/Errores.h"
#include "hilos/Cancelacion.h"
#include "hilos/ProgresoTerminal.h"
#include "texto/Formatos.h"
#include "updates/ConfiguracionActualizaciones.h"
#include "updates/DiarioInstalacion.h"
#include "updates/PaqueteSistema.h"
#include "updates/kvnActualizaciones.h"

namespace {

const char *const descripcion =
    "Lista los archivos nuevos del servidor de actualizaciones; con --instalar, los instala.";

// The programs asked about, as the updates dialog does: this program and the maker's package.
struct ProgramaVersion {
  QString programa;
  int version;
};
const ProgramaVersion programas[] = {{QString(), -1}, {QStringLiteral("korvan"), 0}};

QString Fecha(FechaHora fecha) {
  return fecha == kFechaDesconocida
             ? QString()
             : Formatos::FormateaFechaHora(QStringLiteral("yyyy-mm-dd"), fecha);
}

// name, offered version, installed version, offered date; tab-separated.
QString Linea(const TArchivoActualizacion &a) {
  return QStringList{QFileInfo(a.Archivo).fileName(), a.VersionArchivo, a.VersionLocal,
                     Fecha(a.FechaActualizacion)}
      .join(QLatin1Char('\t'));
}

int Actualizaciones(const QStringList &argumentos) {
  OpcionesOrden opciones(QStringLiteral("actualizaciones"), QString::fromUtf8(descripcion));
  opciones.Agrega(
      QStringLiteral("instalar"),
      QStringLiteral("Descarga e instala los archivos nuevos; cada línea termina con "
                     "«instalado», el archivo instalado y su respaldo, o con «error»."));
  opciones.Agrega(QStringLiteral("carpeta"), QStringLiteral("Carpeta del programa."),
                  QStringLiteral("DIR"));
  if (const auto fin = opciones.Lee(argumentos))
    return *fin;
  const bool instalar = opciones.Tiene(QStringLiteral("instalar"));

  QTextStream out(stdout);
  QTextStream err(stderr);
  // An installation that a killed program left half done is finished or undone first, server
  // or not.
  const RecuperacionInstalacion previa = RecuperaInstalacionInterrumpida();
  if (!previa.mensaje.isEmpty())
    err << previa.mensaje << '\n';
  if (URLBaseActualizaciones().isEmpty()) {
    err << "No se buscan actualizaciones: falta la dirección del servidor ([ACTUALIZACIONES] "
           "URLBase en "
        << ArchivoIni() << ").\n";
    return previa.problemas.isEmpty() ? 0 : 1;
  }

  ProgresoTerminalInstalado progreso;
  int codigo = previa.problemas.isEmpty() ? 0 : 1;
  QStringList errores;
  QStringList paquetes; // system packages that own files on the list
  for (const ProgramaVersion &p : programas) {
    // Ctrl+C or SIGTERM: the transfer in progress stops and nothing more is asked.
    if (SenalRecibida() != 0)
      break;
    TArchivosActualizacion lista;
    QString error;
    if (instalar)
      InstalarActualizaciones(p.programa, p.version, lista, &error);
    else
      ObtenerActualizaciones(p.programa, p.version, lista, &error);
    if (!error.isEmpty()) {
      err << "No se pudo consultar el servidor de actualizaciones: " << MensajeSinClase(error)
          << '\n';
      codigo = 1;
    }
    for (const TArchivoActualizacion &a : std::as_const(lista)) {
      if (!a.Paquete.isEmpty() && !paquetes.contains(a.Paquete))
        paquetes.append(a.Paquete);
      out << Linea(a);
      if (instalar && a.Errores.isEmpty())
        out << "\tinstalado\t" << a.Instalados.join(QLatin1Char(';')) << '\t'
            << a.Respaldos.join(QLatin1Char(';'));
      else if (instalar)
        out << "\terror";
      out << '\n';
      if (!a.Errores.isEmpty()) {
        errores.append(a.Errores);
        codigo = 1;
      }
    }
  }
  out.flush();
  // Listing only: the files are named above, and how they are updated is said here.
  if (!instalar)
    for (const QString &paquete : std::as_const(paquetes))
      err << MensajeGestorPaquetes(paquete) << '\n';
  if (!errores.isEmpty())
    err << "Ocurrieron los siguientes errores:\n\n"
        << errores.join(QStringLiteral("\n")).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        << '\n';
  return codigo;
}

RegistraOrden registro("actualizaciones", descripcion, Actualizaciones);

} // namespace
