/*
 * Checks pages by rebuilding what they should hold. For each page of the folder, the data block is
 * taken out of its bytes, the manifest it names is read from the same folder, and the expected
 * data is computed afresh from that manifest. The two sets of data are compared first, then the
 * page's whole bytes against a page rendered from the expected data. The first stage that fails
 * ends the check of that page and leaves its reason.
 */
#include "pagina/RevisionPagina.h"

#include "archivos/RutasSeguras.h"
#include "pagina/PaginaPaquete.h"
#include "texto/TextoVisible.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QStringList>

namespace {

RevisionPagina RevisaPagina(const QString &carpeta, const QString &nombre,
                            const OpcionesRevisionFirma &opciones) {
  RevisionPagina r;
  r.pagina = nombre;
  // Starts as altered, so each early return below reports a failure; only the end, with both
  // comparisons passed, clears it.
  r.alterada = true;
  QString motivo;
  const std::optional<QByteArray> bytes =
      LeeArchivoDelPaquete(QDir(carpeta).filePath(nombre), motivo);
  if (!bytes) {
    r.motivo = QStringLiteral("no se puede leer: ") + motivo;
    return r;
  }
  const std::optional<QJsonObject> datos = DatosDePagina(*bytes);
  if (!datos) {
    r.motivo = QStringLiteral("no tiene los datos de un manifiesto");
    return r;
  }
  // A missing or mistyped key gives an empty string through this chain, which the prefix test
  // below refuses.
  r.manifiesto = datos->value(QStringLiteral("manifiesto"))
                     .toObject()
                     .value(QStringLiteral("archivo"))
                     .toString();
  // Only a manifest of this folder counts: the page cannot send the check elsewhere.
  if (!EsNombreArchivoSeguro(r.manifiesto) ||
      !r.manifiesto.startsWith(QStringLiteral("manifiesto_")) ||
      !r.manifiesto.endsWith(QStringLiteral(".json"))) {
    r.motivo = QStringLiteral("no nombra un manifiesto de la carpeta");
    return r;
  }
  const std::optional<QByteArray> manifiesto =
      LeeArchivoDelPaquete(QDir(carpeta).filePath(r.manifiesto), motivo);
  if (!manifiesto) {
    r.motivo = QStringLiteral("su manifiesto %1 no se puede leer (%2)").arg(r.manifiesto, motivo);
    return r;
  }
  QString error;
  const std::optional<QJsonObject> esperados =
      DatosPagina(carpeta, r.manifiesto, *manifiesto, error, opciones);
  if (!esperados) {
    r.motivo = error;
    return r;
  }
  // Compared before the bytes so that the reason can name the keys that differ: those missing or
  // changed in the page first, then those only the page has.
  if (*datos != *esperados) {
    QStringList distintos;
    for (const QString &k : esperados->keys())
      if (datos->value(k) != esperados->value(k))
        distintos << k;
    for (const QString &k : datos->keys())
      if (!esperados->contains(k))
        distintos << k;
    r.motivo = QStringLiteral("sus datos no son los del manifiesto %1 (distintos: %2)")
                   .arg(r.manifiesto, distintos.join(QStringLiteral(", ")));
    return r;
  }
  // The data already match here, so a difference in bytes lies outside their values.
  if (*bytes != Pagina(*esperados)) {
    r.motivo = QStringLiteral("su texto o su programa no son los de la página de %1: se cambió "
                              "fuera de sus datos (rehágala con «fedatos-cli pagina»)")
                   .arg(r.manifiesto);
    return r;
  }
  r.alterada = false;
  return r;
}

} // namespace

QString RevisionPagina::Linea() const {
  return (alterada ? QStringLiteral("pagina alterada ") : QStringLiteral("pagina ok ")) +
         TextoVisible(pagina);
}

QList<RevisionPagina> RevisaPaginasCarpeta(const QString &carpeta,
                                           const OpcionesRevisionFirma &opciones) {
  QList<RevisionPagina> r;
  for (const QString &p : PaginasDeCarpeta(carpeta))
    r.append(RevisaPagina(carpeta, p, opciones));
  return r;
}
