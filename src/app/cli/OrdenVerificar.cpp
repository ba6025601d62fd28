// fedatos-cli verificar: checks the proof package of a folder of clips, as an advertiser or an
// auditor would: every manifest's clips present, unchanged and tagged with their events.
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <QTextStream>
#include <algorithm>

#include "app/cli/OpcionesOrden.h"
#include "app/cli/Ordenes.h"
#include "clips/VerificacionPaquete.h"
#include "firma/FirmaPaquete.h"
#include "firma/OpenSslPropio.h"
#include "texto/Plural.h"
#include "texto/TextoVisible.h"

namespace {

// Looks for the PEM header in the first 4 MiB (4 * 1024 * 1024 = 4194304 bytes) and does not parse
// the certificate. The limit keeps a huge file named by mistake from being loaded whole. A file
// that cannot be opened gives false, the same as one without the header.
bool CertificadoLegible(const QString &ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) &&
         f.read(4 * 1024 * 1024).contains("-----BEGIN CERTIFICATE-----");
}

const char *const descripcion =
    "Verifica los fedatos de una carpeta contra sus manifiestos (presentes, sin cambios, con "
    "sus etiquetas).";

// Works in three stages: the options are validated, VerificaCarpeta checks the clips while its
// callback gathers one RevisionFirma per manifest, and then everything is printed. Results go to
// standard output and most reasons to standard error, so the list can be piped on its own. The
// exit code joins both verdicts, the package's and the signatures'.
int Verificar(const QStringList &argumentos) {
  OpcionesOrden opciones(QStringLiteral("verificar"), QString::fromUtf8(descripcion));
  opciones.AgregaPosicional(
      QStringLiteral("CARPETA"),
      QStringLiteral(
          "la carpeta de los fedatos, con sus manifiesto_*.json. Se imprime una "
          "línea por fedato: «ok», «alterado» o «falta» y su nombre, precedidas por la firma, "
          "su firmante y el sello de tiempo de su manifiesto; una por evento que el lote no "
          "pudo cortar («fallido»), una por manifiesto de un lote cancelado («cancelado»), una "
          "por archivo que ningún manifiesto nombra, y un resumen. El firmante se compara con "
          "--certificado o --huella, o, en la carpeta del programa de la estación, con su "
          "propia identidad; sin ellos sólo se revisa contra el certificado que trae el "
          "paquete («firmante no comprobado»). El código de salida es 0 sólo cuando todos "
          "están bien, cada manifiesto tiene algún fedato, ninguno es de un lote cancelado y "
          "ningún firmante es ajeno; con un ancla, además, cada manifiesto debe estar firmado y "
          "sellado."));
  opciones.Agrega(QStringLiteral("carpeta"), QStringLiteral("Carpeta del programa."),
                  QStringLiteral("DIR"));
  opciones.Agrega(QStringLiteral("certificado"),
                  QStringLiteral("Certificado de la estación (PEM) que debe haber firmado: otro "
                                 "firmante es «firmante ajeno», y una firma o un sello que "
                                 "falten son un error."),
                  QStringLiteral("ARCHIVO"));
  opciones.Agrega(QStringLiteral("huella"),
                  QStringLiteral("Huella SHA-256 del certificado de la estación, como la imprime "
                                 "en sus contratos y facturas (AB:CD:…); como --certificado."),
                  QStringLiteral("SHA256"));
  opciones.Agrega(QStringLiteral("tsa-ca"),
                  QStringLiteral("Certificado (PEM) de la autoridad de los sellos de tiempo; por "
                                 "omisión [FIRMA] TSA_CA de fedatos.ini, o las del sistema."),
                  QStringLiteral("ARCHIVO"));
  if (const auto fin = opciones.Lee(argumentos))
    return *fin;
  if (const auto fin = opciones.FaltaCarpetaFedatos())
    return *fin;
  const QString carpeta = opciones.Posicional();

  OpcionesRevisionFirma opcionesFirma;
  // An empty value stands for an option that was not given; the checks below rely on that.
  opcionesFirma.certificado = opciones.Valor(QStringLiteral("certificado"));
  opcionesFirma.huella = opciones.Valor(QStringLiteral("huella"));
  opcionesFirma.tsaCA = opciones.Valor(QStringLiteral("tsa-ca"));
  // Both options name the expected signer, so only one may be set: past this point there is at
  // most one anchor from the command line.
  if (!opcionesFirma.certificado.isEmpty() && !opcionesFirma.huella.isEmpty())
    return opciones.ErrorDeUso(QStringLiteral("use --certificado o --huella, no ambos"));
  // NormalizaHuella gives an empty text for a fingerprint it does not accept. Testing it here ends
  // the command as a usage error before any clip is checked.
  if (!opcionesFirma.huella.isEmpty() && NormalizaHuella(opcionesFirma.huella).isEmpty())
    return opciones.ErrorDeUso(
        QStringLiteral("--huella debe ser la huella SHA-256 del certificado: 32 pares "
                       "hexadecimales (AB:CD:…), no «%1»")
            .arg(opcionesFirma.huella));
  if (!opcionesFirma.certificado.isEmpty() && !CertificadoLegible(opcionesFirma.certificado))
    return opciones.ErrorDeUso(QStringLiteral("--certificado no es un certificado PEM legible: ") +
                               opcionesFirma.certificado);

  // Each manifest's signature and time stamp, checked on the bytes its clips are checked against.
  QList<RevisionFirma> firmas;
  // The callback fills firmas during this call, and everything below reads that list, so nothing
  // may be printed from it before the call returns.
  const ResultadoVerificacion r = VerificaCarpeta(
      carpeta,
      [&](const QString &nombre, const QByteArray &bytes) {
        firmas.append(RevisaFirmaManifiesto(carpeta, nombre, bytes, opcionesFirma));
      },
      opcionesFirma);
  QTextStream out(stdout);
  QTextStream err(stderr);
  // Per manifest: its signature and stamp, then its clips (both lists are in the manifests'
  // order).
  qsizetype mostradas = 0;
  // Prints the signatures not shown yet, up to and including those of `manifiesto`; mostradas
  // remembers the position, so none is printed twice. With manifests A, B and C, where A has no
  // clips, the first clip of B prints A and B and leaves mostradas at 2; C waits for its own clip
  // or for the last call. This needs firmas and r.fedatos in the same ascending order of names.
  auto muestraFirmasHasta = [&](const QString &manifiesto) {
    // A null name means no limit, and it is tested first because a plain comparison with it would
    // stop the loop at the first named manifest.
    while (mostradas < firmas.size() &&
           (manifiesto.isNull() || firmas[mostradas].manifiesto <= manifiesto)) {
      const RevisionFirma &f = firmas[mostradas++];
      for (const QString &l : f.Lineas())
        out << l << '\n';
      if (!f.motivoFirma.isEmpty())
        err << TextoVisible(f.manifiesto) << ": firma: " << TextoVisible(f.motivoFirma) << '\n';
      if (!f.motivoFirmante.isEmpty())
        err << TextoVisible(f.manifiesto) << ": firmante: " << TextoVisible(f.motivoFirmante)
            << '\n';
      if (!f.motivoSello.isEmpty())
        err << TextoVisible(f.manifiesto) << ": sello: " << TextoVisible(f.motivoSello) << '\n';
    }
  };
  // Names come from the folder and the manifests: shown escaped, so that none can end its line.
  for (const RevisionFedato &f : r.fedatos) {
    // Called for every clip, but it prints only when the clip belongs to a manifest not reached
    // yet; for the next clips of the same one the loop ends at once.
    muestraFirmasHasta(f.manifiesto);
    out << f.Linea() << '\n';
    if (!f.motivo.isEmpty())
      err << TextoVisible(f.manifiesto) << ": " << TextoVisible(f.archivo) << ": " << f.motivo
          << '\n';
  }
  // Flushes what no clip has brought out: manifests sorted after the last clip's, or all of them
  // when r.fedatos is empty.
  muestraFirmasHasta({});
  // Pages that match are passed over in silence; only an altered one gets a line and its reason.
  for (const RevisionPagina &p : r.paginas)
    if (p.alterada) {
      out << p.Linea() << '\n';
      err << TextoVisible(p.pagina) << ": " << TextoVisible(p.motivo) << '\n';
    }
  for (const FallidoManifiesto &f : r.fallidos)
    out << f.Linea() << '\n';
  for (const QString &m : r.sinFedatos)
    err << TextoVisible(m) << ": el manifiesto no tiene ningún fedato\n";
  for (const QString &m : r.cancelados)
    out << "cancelado " << TextoVisible(m)
        << ": el lote se canceló antes de terminar; el paquete está incompleto\n";
  for (const QString &a : r.ajenos)
    out << "archivo ajeno a los manifiestos " << TextoVisible(a) << '\n';
  // The interruption is tested first because a check cut short may not have counted any manifest,
  // and a count of zero would then say nothing about the folder.
  if (r.interrumpida)
    err << "Verificación interrumpida: sólo se revisó lo listado arriba.\n";
  else if (r.manifiestos == 0)
    err << "No hay manifiestos (manifiesto_*.json) en la carpeta " << carpeta << '\n';
  // The pointer to member picks the field to count, so the same code serves firma and sello, both
  // of type EstadoPrueba.
  const auto numero = [&firmas](EstadoPrueba RevisionFirma::*campo, EstadoPrueba e) -> qint64 {
    return std::count_if(firmas.cbegin(), firmas.cend(),
                         [&](const RevisionFirma &f) { return f.*campo == e; });
  };
  const auto cuenta = [&numero](EstadoPrueba RevisionFirma::*campo, EstadoPrueba e, const char *uno,
                                const char *varios) {
    return Plural(numero(campo, e), uno, varios);
  };
  // These signatures are valid in themselves, so numero counts them as Valida too and the line
  // below subtracts them. With 5 valid signatures, 2 of them by a foreign signer, it shows 3 as
  // valid and 2 as foreign. The condition requires Valida, so the subtraction cannot go below
  // zero.
  const qint64 ajenas = std::count_if(firmas.cbegin(), firmas.cend(), [](const RevisionFirma &f) {
    return f.firma == EstadoPrueba::Valida && f.firmanteEstado == EstadoFirmante::Ajeno;
  });
  // A signature by another than the station is no valid one of the station.
  if (!firmas.isEmpty())
    out << "Firmas: "
        << Plural(numero(&RevisionFirma::firma, EstadoPrueba::Valida) - ajenas, "válida", "válidas")
        << (ajenas > 0 ? QStringLiteral(", %1 de un firmante ajeno").arg(ajenas) : QString())
        << ", " << cuenta(&RevisionFirma::firma, EstadoPrueba::Invalida, "inválida", "inválidas")
        << ", " << cuenta(&RevisionFirma::firma, EstadoPrueba::Ausente, "sin firma", "sin firma")
        << "; sellos: " << cuenta(&RevisionFirma::sello, EstadoPrueba::Valida, "válido", "válidos")
        << ", " << cuenta(&RevisionFirma::sello, EstadoPrueba::Invalida, "inválido", "inválidos")
        << ", " << cuenta(&RevisionFirma::sello, EstadoPrueba::Ausente, "sin sello", "sin sello")
        << ".\n";
  // Printed in every case, also after an interruption or for a folder without manifests.
  out << r.Resumen() << '\n';
  // For an empty list none_of is true, so without any signature reviewed the exit code depends on
  // r.Correcto() alone.
  const bool firmasBien = std::none_of(firmas.cbegin(), firmas.cend(),
                                       [](const RevisionFirma &f) { return f.Falla(); });
  return r.Correcto() && firmasBien ? 0 : 1;
}

// The constructor reads descripcion while static objects are being built; that is in order because
// the pointer is initialized with a constant, before any constructor runs.
RegistraOrden registro("verificar", descripcion, Verificar);

} // namespace
