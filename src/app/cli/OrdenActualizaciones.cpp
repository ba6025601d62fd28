// fedatos-cli actualizaciones: the files the update server offers that are newer than the
// installed ones, one per line, and with --instalar their installation.
#include <QFileInfo>
#include <QTextStream>

#include "app/cli/Ordenes.h"
#include "common/CarpetaPrograma.h"
#include "common/Formatos.h"
#include "common/Parametros.h"
#include "common/ProgresoTerminal.h"
#include "updates/ConfiguracionActualizaciones.h"
#include "updates/kvnActualizaciones.h"

namespace {

const char *const uso = "[--instalar] [--carpeta DIR]";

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
  QTextStream out(stdout);
  QTextStream err(stderr);
  bool instalar = false;
  QStringList resto;
  for (qsizetype i = 0; i < argumentos.size(); ++i) {
    const QString &a = argumentos[i];
    if (a == QStringLiteral("--instalar"))
      instalar = true;
    else if (a == QStringLiteral("--carpeta") && i + 1 < argumentos.size())
      AsignaCarpetaPrograma(argumentos[++i]);
    else if (a.startsWith(QStringLiteral("--"))) {
      err << "Uso: fedatos-cli actualizaciones " << uso << '\n';
      return 2;
    } else
      resto.append(a);
  }
  AsignaParametros(resto);

  if (URLBaseActualizaciones().isEmpty()) {
    err << "No se buscan actualizaciones: falta la dirección del servidor ([ACTUALIZACIONES] "
           "URLBase en "
        << ArchivoIni() << ").\n";
    return 0;
  }

  ProgresoTerminalInstalado progreso;
  int codigo = 0;
  QStringList errores;
  for (const ProgramaVersion &p : programas) {
    TArchivosActualizacion lista;
    QString error;
    if (instalar)
      InstalarActualizaciones(p.programa, p.version, lista, &error);
    else
      ObtenerActualizaciones(p.programa, p.version, lista, &error);
    if (!error.isEmpty()) {
      err << "No se pudo consultar el servidor de actualizaciones: " << error << '\n';
      codigo = 1;
    }
    for (const TArchivoActualizacion &a : std::as_const(lista)) {
      out << Linea(a);
      if (instalar)
        out << '\t' << (a.Errores.isEmpty() ? "instalado" : "error");
      out << '\n';
      if (!a.Errores.isEmpty()) {
        errores.append(a.Errores);
        codigo = 1;
      }
    }
  }
  out.flush();
  if (!errores.isEmpty())
    err << "Ocurrieron los siguientes errores:\n\n"
        << errores.join(QStringLiteral("\n")).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        << '\n';
  return codigo;
}

RegistraOrden registro("actualizaciones", uso, Actualizaciones);

} // namespace
