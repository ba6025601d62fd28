#include "clips/GeneracionLote.h"

#include "clips/FedatosUtils.h"
#include "common/CarpetaPrograma.h"
#include "common/Dialogos.h"
#include "common/Formatos.h"
#include "common/KvnProgreso.h"

#include <QFileInfo>

namespace {

const QString tituloCarpeta =
    QStringLiteral("Seleccione la carpeta donde se guardarán los fedatos");

FechaHora PrimerDiaDelMes(FechaHora f) {
  const QDate d = f.fecha();
  return FechaHora::de(d.year(), d.month(), 1);
}

FechaHora MesSiguiente(FechaHora mes) {
  const QDate d = mes.fecha().addMonths(1);
  return FechaHora::de(d.year(), d.month(), 1);
}

// Every month from the first shown row's through the last one's must have its folder.
void RevisaCarpetasMes(const QString &ruta, const QList<FilaLote> &filas, QStringList &errores) {
  FechaHora primero = PrimerDiaDelMes(filas.first().fecha);
  FechaHora ultimo = PrimerDiaDelMes(filas.last().fecha);
  if (ultimo < primero)
    std::swap(primero, ultimo);
  for (FechaHora mes = primero; mes <= ultimo; mes = MesSiguiente(mes)) {
    const QString carpeta = ruta + Formatos::FormateaFechaHora(QStringLiteral("yyyy mm"), mes);
    if (!QFileInfo(carpeta).isDir())
      AgregaError(QStringLiteral("No existe el directorio \"") + carpeta + QStringLiteral("\"."),
                  errores);
  }
}

std::optional<QString> PideCarpeta(const PeticionLote &p, const QString &inicial) {
  if (p.pideCarpeta)
    return p.pideCarpeta(tituloCarpeta, inicial);
  return Dialogos().PideCarpeta(tituloCarpeta, inicial);
}

} // namespace

QString NombreSeguroArchivo(const QString &nombre) {
  static const QString prohibidos = QStringLiteral("/\\:*?\"<>|");
  QString r;
  r.reserve(nombre.size());
  for (const QChar c : nombre)
    r.append(c.category() == QChar::Other_Control || prohibidos.contains(c) ? QLatin1Char('_') : c);
  while (r.contains(QStringLiteral("..")))
    r.replace(QStringLiteral(".."), QStringLiteral("_"));
  return r;
}

QString NombreFedato(const QString &carpeta, const QString &estacion, FechaHora inicio,
                     QSet<QString> &usados) {
  const QString base = ConSeparadorFinal(carpeta) + NombreSeguroArchivo(estacion) +
                       QStringLiteral("_") +
                       Formatos::FormateaFechaHora(QStringLiteral("yyyymmdd_HHnnss"), inicio);
  QString nombre = base;
  for (int n = 2; usados.contains(nombre); ++n)
    nombre = base + QStringLiteral(" (") + QString::number(n) + QStringLiteral(")");
  usados.insert(nombre);
  return nombre + QStringLiteral(".m4a");
}

ResultadoLote GeneraFedatos(const PeticionLote &p) {
  ResultadoLote r;
  if (p.filasDataSet <= 0) {
    AgregaError(QStringLiteral("La lista de spots se encuentra vacia."), r.errores);
    return r;
  }
  if (p.rutaGrabalia.isEmpty() || !QFileInfo(p.rutaGrabalia).isDir()) {
    AgregaError(QStringLiteral("No se encuentra la ruta de los archivos de grabalia."), r.errores);
    return r;
  }
  const QString ruta = ConSeparadorFinal(p.rutaGrabalia);
  if (p.filas.isEmpty()) {
    AgregaError(QStringLiteral("No hay spots que cumplan con los filtros seleccionados"),
                r.errores);
    return r;
  }
  RevisaCarpetasMes(ruta, p.filas, r.errores);
  if (r.HayErrores())
    return r;

  const QString inicial =
      !p.rutaGuardar.isEmpty() && QFileInfo(p.rutaGuardar).isDir() ? p.rutaGuardar : QString();
  const std::optional<QString> elegida = PideCarpeta(p, inicial);
  if (!elegida || elegida->isEmpty()) {
    AgregaError(QStringLiteral("Se canceló la generación de archivos"), r.errores);
    return r;
  }
  r.carpeta = ConSeparadorFinal(*elegida);
  if (p.guardaRutaGuardar)
    p.guardaRutaGuardar(r.carpeta);

  int marcadas = 0;
  for (const FilaLote &f : p.filas)
    marcadas += f.seleccionado ? 1 : 0;

  QSet<QString> usados;
  ProgresoEnAlcance progreso(marcadas, QStringLiteral("Generando fedatos ..."), 3,
                             QStringLiteral("Por favor espere ..."), true);
  for (const FilaLote &f : p.filas) {
    // Tested before each row, so a clip being cut is always finished.
    if (ProgresoCancelado()) {
      r.cancelado = true;
      MuestraError(QStringLiteral("Se canceló la generación de fedatos."));
      break;
    }
    if (!f.seleccionado)
      continue;
    QString archivo = NombreFedato(r.carpeta, p.nombreEstacion, f.fecha, usados);
    const int margen = p.margen ? p.margen() : 0;
    const qsizetype erroresAntes = r.errores.size();
    ObtenerFedatoGrabalia(ruta, archivo, margen, r.errores, f.duracionMs, f.fecha);
    // A clip of an earlier run may remain under the name when this one failed early.
    if (r.errores.size() == erroresAntes && QFileInfo::exists(archivo))
      r.archivos.append(archivo);
    ProgresoIncrementa(progreso.indice(), 1);
  }
  return r;
}

QString ResultadoLote::Resumen() const {
  if (HayErrores())
    return QStringLiteral("Ocurrieron los siguientes errores:\n\n") +
           errores.join(QLatin1Char('\n')).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return QStringLiteral("Los archivos fueron generados en la carpeta:\n") + carpeta;
}

void MuestraResumenLote(const ResultadoLote &resultado) {
  if (resultado.HayErrores())
    MuestraError(resultado.Resumen());
  else
    MuestraInformacion(resultado.Resumen());
}
