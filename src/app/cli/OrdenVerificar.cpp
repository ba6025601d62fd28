// fedatos-cli verificar: checks the proof package of a folder of clips, as an advertiser or an
// auditor would: every manifest's clips present, unchanged and tagged with their events.
#include <QFileInfo>
#include <QList>

#include <QTextStream>
#include <algorithm>

#include "app/cli/OpcionesOrden.h"
#include "app/cli/Ordenes.h"
#include "clips/VerificacionPaquete.h"
#include "firma/FirmaPaquete.h"
#include "texto/Plural.h"
#include "texto/TextoVisible.h"

namespace {

const char *const descripcion =
    "Verifica los fedatos de una carpeta contra sus manifiestos (presentes, sin cambios, con "
    "sus etiquetas).";

int Verificar(const QStringList &argumentos) {
  OpcionesOrden opciones(QStringLiteral("verificar"), QString::fromUtf8(descripcion));
  opciones.AgregaPosicional(
      QStringLiteral("CARPETA"),
      QStringLiteral(
          "la carpeta de los fedatos, con sus manifiesto_*.json. Se imprime una "
          "línea por fedato: «ok», «alterado» o «falta» y su nombre, precedidas por la firma y "
          "el sello de tiempo de su manifiesto (válido, inválido o ausente); una por evento "
          "que el lote no pudo cortar («fallido»), y un resumen. El código de salida "
          "es 0 sólo cuando todos están bien y cada manifiesto tiene algún fedato."));
  opciones.Agrega(QStringLiteral("carpeta"), QStringLiteral("Carpeta del programa."),
                  QStringLiteral("DIR"));
  opciones.Agrega(QStringLiteral("certificado"),
                  QStringLiteral("Certificado de la estación (PEM) con el que deben verificarse "
                                 "las firmas; por omisión, el estacion.crt de la CARPETA."),
                  QStringLiteral("ARCHIVO"));
  opciones.Agrega(QStringLiteral("tsa-ca"),
                  QStringLiteral("Certificado (PEM) de la autoridad de los sellos de tiempo; por "
                                 "omisión [FIRMA] TSA_CA de fedatos.ini, o las del sistema."),
                  QStringLiteral("ARCHIVO"));
  if (const auto fin = opciones.Lee(argumentos))
    return *fin;
  const QString carpeta = opciones.Posicional();
  if (carpeta.isEmpty())
    return opciones.ErrorDeUso(QStringLiteral("falta la CARPETA de los fedatos"));
  if (!QFileInfo(carpeta).isDir())
    return opciones.ErrorDeUso(QStringLiteral("no es una carpeta: ") + carpeta);

  // Each manifest's signature and time stamp, checked on the bytes its clips are checked against.
  const OpcionesRevisionFirma opcionesFirma{opciones.Valor(QStringLiteral("certificado")),
                                            opciones.Valor(QStringLiteral("tsa-ca"))};
  QList<RevisionFirma> firmas;
  const ResultadoVerificacion r =
      VerificaCarpeta(carpeta, [&](const QString &nombre, const QByteArray &bytes) {
        firmas.append(RevisaFirmaManifiesto(carpeta, nombre, bytes, opcionesFirma));
      });
  QTextStream out(stdout);
  QTextStream err(stderr);
  // Per manifest: its signature and stamp, then its clips (both lists are in the manifests'
  // order).
  qsizetype mostradas = 0;
  auto muestraFirmasHasta = [&](const QString &manifiesto) {
    while (mostradas < firmas.size() &&
           (manifiesto.isNull() || firmas[mostradas].manifiesto <= manifiesto)) {
      const RevisionFirma &f = firmas[mostradas++];
      for (const QString &l : f.Lineas())
        out << l << '\n';
      if (!f.motivoFirma.isEmpty())
        err << TextoVisible(f.manifiesto) << ": firma: " << TextoVisible(f.motivoFirma) << '\n';
      if (!f.motivoSello.isEmpty())
        err << TextoVisible(f.manifiesto) << ": sello: " << TextoVisible(f.motivoSello) << '\n';
    }
  };
  // Names come from the folder and the manifests: shown escaped, so that none can end its line.
  for (const RevisionFedato &f : r.fedatos) {
    muestraFirmasHasta(f.manifiesto);
    out << f.Linea() << '\n';
    if (!f.motivo.isEmpty())
      err << TextoVisible(f.manifiesto) << ": " << TextoVisible(f.archivo) << ": " << f.motivo
          << '\n';
  }
  muestraFirmasHasta({});
  for (const FallidoManifiesto &f : r.fallidos)
    out << f.Linea() << '\n';
  for (const QString &m : r.sinFedatos)
    err << TextoVisible(m) << ": el manifiesto no tiene ningún fedato\n";
  if (r.interrumpida)
    err << "Verificación interrumpida: sólo se revisó lo listado arriba.\n";
  else if (r.manifiestos == 0)
    err << "No hay manifiestos (manifiesto_*.json) en la carpeta " << carpeta << '\n';
  const auto cuenta = [&firmas](EstadoPrueba RevisionFirma::*campo, EstadoPrueba e, const char *uno,
                                const char *varios) {
    return Plural(std::count_if(firmas.cbegin(), firmas.cend(),
                                [&](const RevisionFirma &f) { return f.*campo == e; }),
                  uno, varios);
  };
  if (!firmas.isEmpty())
    out << "Firmas: " << cuenta(&RevisionFirma::firma, EstadoPrueba::Valida, "válida", "válidas")
        << ", " << cuenta(&RevisionFirma::firma, EstadoPrueba::Invalida, "inválida", "inválidas")
        << ", " << cuenta(&RevisionFirma::firma, EstadoPrueba::Ausente, "sin firma", "sin firma")
        << "; sellos: " << cuenta(&RevisionFirma::sello, EstadoPrueba::Valida, "válido", "válidos")
        << ", " << cuenta(&RevisionFirma::sello, EstadoPrueba::Invalida, "inválido", "inválidos")
        << ", " << cuenta(&RevisionFirma::sello, EstadoPrueba::Ausente, "sin sello", "sin sello")
        << ".\n";
  out << r.Resumen() << '\n';
  const bool firmasBien = std::none_of(firmas.cbegin(), firmas.cend(),
                                       [](const RevisionFirma &f) { return f.Invalida(); });
  return r.Correcto() && firmasBien ? 0 : 1;
}

RegistraOrden registro("verificar", descripcion, Verificar);

} // namespace
