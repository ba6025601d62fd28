// fedatos-cli fedato: cuts one proof clip from the recordings.
#include "app/cli/Ordenes.h"
#include "clips/FedatosUtils.h"
#include "common/CarpetaPrograma.h"
#include "common/Formatos.h"
#include "common/Parametros.h"

#include <QMap>
#include <QTextStream>

#include <cmath>

namespace {

int Fedato(const QStringList &argumentos) {
  QTextStream err(stderr);
  static const QStringList conValor = {
      QStringLiteral("--grabaciones"), QStringLiteral("--inicio"), QStringLiteral("--duracion"),
      QStringLiteral("--margen"),      QStringLiteral("--salida"), QStringLiteral("--carpeta")};
  QMap<QString, QString> opciones;
  QStringList resto;
  for (qsizetype i = 0; i < argumentos.size(); ++i) {
    const QString &a = argumentos[i];
    if (conValor.contains(a) && i + 1 < argumentos.size())
      opciones.insert(a, argumentos[++i]);
    else
      resto.append(a);
  }
  if (opciones.contains(QStringLiteral("--carpeta")))
    AsignaCarpetaPrograma(opciones.value(QStringLiteral("--carpeta")));
  // The remaining switches (MP4BOXEXEPATH=..., debug) are read where they are used.
  AsignaParametros(resto);

  const auto inicio = Formatos::LeeFechaHora(QStringLiteral("yyyy-mm-dd hh:nn:ss"),
                                             opciones.value(QStringLiteral("--inicio")));
  const auto duracion = Formatos::LeeNumero(opciones.value(QStringLiteral("--duracion")));
  bool margenOk = false;
  const int margen =
      opciones.value(QStringLiteral("--margen"), QStringLiteral("0")).toInt(&margenOk);
  const QString salida = opciones.value(QStringLiteral("--salida"));
  if (!opciones.contains(QStringLiteral("--grabaciones")) || !inicio || !duracion ||
      !std::isfinite(*duracion) || !margenOk || margen < 0 || salida.isEmpty()) {
    err << "Uso: fedatos-cli fedato --grabaciones CARPETA --inicio \"AAAA-MM-DD HH:MM:SS\" "
           "--duracion SEG --margen N --salida ARCHIVO\n";
    return 2;
  }

  QString archivo = salida;
  QStringList errores;
  const qint64 duracionMs = qint64(std::llround(*duracion * 1000.0));
  if (ObtenerFedatoGrabalia(opciones.value(QStringLiteral("--grabaciones")), archivo, margen,
                            errores, duracionMs, *inicio)) {
    QTextStream(stdout) << archivo << '\n';
    return 0;
  }
  err << "Ocurrieron los siguientes errores:\n\n";
  for (const QString &e : errores)
    err << QString(e).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) << '\n';
  return 1;
}

RegistraOrden registro("fedato",
                       "--grabaciones CARPETA --inicio \"AAAA-MM-DD HH:MM:SS\" --duracion SEG "
                       "--margen N --salida ARCHIVO [--carpeta DIR] [MP4BOXEXEPATH=...]",
                       Fedato);

} // namespace
