#pragma once

#include "forms/ui/CatalogFrm.h"
#include "forms/ui/SalidasCatalogo.h"

class QCheckBox;
class QPrinter;
class QTableView;
class ModeloCatalogo;

// The catalogue with its grid: one column per listed field (captions, widths and kinds from
// the editor class's columns, the key column first in debug mode), the pop-up menu, column
// adjust and restore, the printed listing and the spreadsheet export of the rows shown.
class TFrmCatalogGrid : public TFrmCatalog {
  Q_OBJECT

public:
  explicit TFrmCatalogGrid(QWidget *owner = nullptr);
  ~TFrmCatalogGrid() override;

  QTableView *dbtvCatalog() const { return dbtvCatalog_; }
  ModeloCatalogo *Modelo() const { return modelo_; }
  QAction *actImprimir() const { return actImprimir_; }
  QAction *actExportToExcel() const { return actExportToExcel_; }
  QCheckBox *chkFiltro() const { return chkFiltro_; }

  QString FiltroCatalogo() const;
  QString TituloFiltro() const;

  // What the grid shows: visible columns in view order, rows in view order.
  ContenidoCatalogo Contenido() const;
  // Paints the listing of the rows shown on the printer (letter paper, fitted to the width).
  void Imprime(QPrinter &printer) const;
  // Writes the rows shown to an .xlsx workbook.
  void ExportaA(const QString &archivo) const;

  void actImprimirExecute();
  void actExportToExcelExecute();
  void AjustaColumnas();
  void ReiniciaColumnas(QObject *componente) override;
  // The column whose header was clicked: incremental search runs on it.
  void ColumnaBusqueda(int columna);

protected:
  void Configura(bool valor) override;
  void AplicaClaseItem() override;
  void DespuesDeBorrar() override;
  void showEvent(QShowEvent *event) override;

private:
  void CreaColumnas();
  void AplicaVisibilidad();
  void SincronizaVista();
  // Widens the name column to its longest text, so that no name is cut ("Radio …").
  void EnsanchaColumnaNombre();
  void MenuColumnas(const QPoint &posicion);

  QTableView *dbtvCatalog_;
  ModeloCatalogo *modelo_;
  QCheckBox *chkFiltro_;
  QAction *actImprimir_;
  QAction *actExportToExcel_;
  TColumnDefinitionArray definiciones_;
  bool columnasCreadas_ = false;
};
