/*
 * Lays out a table of texts on letter paper and paints it with one QPainter. The printer must be
 * configured before painting, because the layout takes the whole sheet as its surface and
 * subtracts the margins itself. Column widths are measured first; they give one scale for the
 * table, the scale gives the rows that fit on a page, and that gives the page count the footers
 * need before the first page is drawn. Only the table is painted under the scale; the title and
 * footers keep their natural size.
 */
#include "forms/ui/ListadoCatalogo.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double margenMm = 12.7;
constexpr double pieMm = 6.35;

// Converts millimetres to device pixels through the printer's dots per inch: 12.7 mm at 600 dpi is
// 12.7 * 600 / 25.4 = 300 pixels.
double Pixeles(const QPrinter &printer, double mm) {
  return mm * printer.resolution() / 25.4;
}

} // namespace

void ConfiguraImpresoraListado(QPrinter &printer) {
  printer.setPageSize(QPageSize(QPageSize::Letter));
  printer.setPageOrientation(QPageLayout::Portrait);
  printer.setPageMargins(QMarginsF(margenMm, margenMm, margenMm, margenMm),
                         QPageLayout::Millimeter);
  // Full page puts the painter's origin at the corner of the sheet. PintaListado insets the
  // margins from there, so without this they would count twice.
  printer.setFullPage(true);
}

void PintaListado(QPrinter &printer, const ContenidoCatalogo &contenido,
                  const TextosListado &textos) {
  QPainter p;
  // When the printer cannot be opened nothing is painted, and the caller gets no sign of it.
  if (!p.begin(&printer))
    return;
  const QRectF papel = printer.paperRect(QPrinter::DevicePixel);
  const double margen = Pixeles(printer, margenMm);
  const QRectF area = papel.adjusted(margen, margen, -margen, -margen);

  QFont normal(QStringLiteral("Tahoma"));
  normal.setPointSizeF(9);
  QFont negrita = normal;
  negrita.setBold(true);
  QFont titulo = normal;
  titulo.setPointSizeF(14);
  titulo.setBold(true);
  // The metrics are taken against the printer, so widths and heights come out in the same pixels
  // as the page area.
  const QFontMetricsF mNormal(normal, &printer);
  const QFontMetricsF mNegrita(negrita, &printer);
  const QFontMetricsF mTitulo(titulo, &printer);

  // Natural widths: the longest text of each column, caption included.
  const int nColumnas = int(contenido.columnas.size());
  // Padding on one side of a cell. Each column adds it twice, and the text rectangles are narrowed
  // by it on both sides when drawn.
  const double relleno = mNormal.averageCharWidth() * 1.5;
  QList<double> anchos(nColumnas, 0);
  for (int c = 0; c < nColumnas; ++c) {
    anchos[c] = mNegrita.horizontalAdvance(contenido.columnas.at(c).encabezado);
    for (int f = 0; f < contenido.filas.size(); ++f)
      anchos[c] = std::max(anchos[c], mNormal.horizontalAdvance(contenido.Texto(f, c)));
    anchos[c] += 2 * relleno;
  }
  // The sum of the padded widths decides the scale: 3000 pixels of columns on an area 2400 wide
  // give 2400 / 3000 = 0.8.
  double total = 0;
  for (double a : anchos)
    total += a;
  // A table wider than the page is shrunk as a whole; a narrower one keeps its size.
  const double escala = total > area.width() ? area.width() / total : 1.0;

  const double altoFila = mNormal.height() * 1.5;
  const double altoTitulo = mTitulo.height() * 2;
  const double altoPie = mNormal.height() * 2;
  const double altoTabla = area.height() - altoPie; // in page pixels
  // The height is divided by the scale because rows are laid out in unscaled units, and one row is
  // taken off for the captions. With altoTabla 3000, altoFila 50 and scale 0.5 this is (6000 - 50)
  // / 50 = 119 rows.
  const double filasPorPagina = std::floor((altoTabla / escala - altoFila) / altoFila);
  // At least one row per page, which keeps the page division below from dividing by zero.
  const int porPagina = std::max(1, int(filasPorPagina));
  const int porPaginaPrimera =
      std::max(1, int(std::floor(((altoTabla - altoTitulo) / escala - altoFila) / altoFila)));
  const int nFilas = int(contenido.filas.size());
  // Rounds the remaining rows up to whole pages: 100 rows with 40 on the first page and 45 on the
  // others leave 60, and (60 + 44) / 45 = 2 more pages, 3 in all. An empty listing still prints
  // one page with its captions.
  int paginas = 1;
  if (nFilas > porPaginaPrimera)
    paginas += (nFilas - porPaginaPrimera + porPagina - 1) / porPagina;

  // Runs on across the pages, so each page resumes at the row where the previous one stopped.
  int fila = 0;
  for (int pagina = 1; pagina <= paginas; ++pagina) {
    if (pagina > 1)
      printer.newPage();
    double y = area.top();
    if (pagina == 1) {
      p.setFont(titulo);
      p.setPen(Qt::black);
      p.drawText(QRectF(area.left(), y, area.width(), altoTitulo),
                 Qt::AlignHCenter | Qt::AlignVCenter, textos.titulo);
      y += altoTitulo;
    }
    const int cuantas = pagina == 1 ? porPaginaPrimera : porPagina;

    // Until the restore, coordinates are relative to the table's top left corner and scaled. The
    // footers need the page's own coordinates back.
    p.save();
    p.translate(area.left(), y);
    p.scale(escala, escala);
    // Captions.
    double x = 0;
    p.setFont(negrita);
    // A pen of width 0 is cosmetic: the grid lines stay one pixel wide whatever the scale.
    p.setPen(QPen(Qt::black, 0));
    for (int c = 0; c < nColumnas; ++c) {
      const QRectF celda(x, 0, anchos[c], altoFila);
      p.fillRect(celda, QColor(0xD2, 0xD2, 0xD2));
      p.drawRect(celda);
      p.drawText(celda.adjusted(relleno, 0, -relleno, 0),
                 (contenido.AlineaDerecha(c) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                 contenido.columnas.at(c).encabezado);
      x += anchos[c];
    }
    // Rows.
    p.setFont(normal);
    double yf = altoFila;
    for (int n = 0; n < cuantas && fila < nFilas; ++n, ++fila) {
      x = 0;
      for (int c = 0; c < nColumnas; ++c) {
        const QRectF celda(x, yf, anchos[c], altoFila);
        p.drawRect(celda);
        p.drawText(celda.adjusted(relleno, 0, -relleno, 0),
                   (contenido.AlineaDerecha(c) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                   contenido.Texto(fila, c));
        x += anchos[c];
      }
      yf += altoFila;
    }
    p.restore();

    // Footers, 6.35 mm above the bottom edge.
    p.setFont(normal);
    const double base = papel.bottom() - Pixeles(printer, pieMm);
    const QRectF pie(area.left(), base - mNormal.height(), area.width(), mNormal.height());
    p.drawText(pie, Qt::AlignLeft | Qt::AlignBottom, textos.pieIzquierdo);
    p.drawText(pie, Qt::AlignHCenter | Qt::AlignBottom, textos.pieCentro);
    // Each arg call fills the lowest numbered marker left in the template, so the page number must
    // go in before the page count.
    p.drawText(pie, Qt::AlignRight | Qt::AlignBottom, textos.piePlantilla.arg(pagina).arg(paginas));
  }
  p.end();
}
