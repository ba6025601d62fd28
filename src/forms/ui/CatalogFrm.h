#pragma once

#include <QSqlDatabase>

#include <functional>

#include "forms/Catalogo.h"
#include "forms/ui/BtnPanelBaseFrm.h"
#include "forms/ui/ItemFrm.h"

class QAction;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QVBoxLayout;
class TKVNZQuery;

// The list window of one table: the live rows of the table that its editor class describes,
// a search box, and new / edit / show / delete through that class's editor. The grid that
// shows the rows is the descendant's (TFrmCatalogGrid).
//
// Create catalogues with CreaCatalogo (or show one with MuestraCatalogo): the statement is
// built and opened once the form is complete.
class TFrmCatalog : public TFrmBtnPanelBase {
  Q_OBJECT

public:
  explicit TFrmCatalog(QWidget *owner = nullptr);

  template <class T>
  static T *CreaCatalogo(QWidget *owner, const TClaseItem *clase, const QString &filtro = {},
                         bool muestraBusqueda = true, const QSqlDatabase &conexion = {}) {
    auto *f = new T(owner);
    f->Prepara(clase, filtro, muestraBusqueda, conexion);
    return f;
  }

  const TClaseItem *ClaseItem() const { return catalogo_ ? catalogo_->ClaseItem() : nullptr; }
  TCatalogo &Catalogo() const { return *catalogo_; }
  int IDEditado() const { return idEditado_; }
  TKVNZQuery *qryCatalog() const { return qryCatalog_; }
  QFrame *pnlBuscar() const { return pnlBuscar_; }
  QLineEdit *edBuscarCatalogo() const { return edBuscarCatalogo_; }
  QMenu *mnuCatalog() const { return mnuCatalog_; }
  QAction *actCerrar() const { return actCerrar_; }
  QAction *actNewItem() const { return actNewItem_; }
  QAction *actEditItem() const { return actEditItem_; }
  QAction *actDeleteItem() const { return actDeleteItem_; }
  QAction *actBuscar() const { return actBuscar_; }
  QAction *actShowItem() const { return actShowItem_; }

  // Events; any may be empty.
  std::function<void(TFrmCatalog *)> AlCerrar;
  std::function<void(TFrmCatalog *)> AlRefrescar;
  std::function<bool(TFrmCatalog *, QStringList &)> AlValidarNuevo;
  NotificacionItem AlNuevoItem;
  NotificacionItem AlEditarItem;

  // Builds the statement for the search box and opens it.
  void Busca();
  // Runs the statement again.
  void Refresca();
  // Puts the cursor on the row whose key is `id`; false when it is not listed.
  bool Localiza(int id);
  int IDActual() const;

  void NuevoItem();
  void EditaItem();
  void MuestraItem();
  void BorraItemAccion();

  QString NombreVista(const QAbstractItemView *vista) const override;

protected:
  // Steps of the construction, in order.
  virtual void Configura(bool valor) { Q_UNUSED(valor); }
  virtual void AntesDeAbrir() {}
  virtual void AplicaClaseItem();

  virtual bool BorraItem(QStringList &motivos);
  virtual void AntesDeBorrar() {}
  virtual void DespuesDeBorrar();
  virtual bool PuedeEditarItem(QString &mensaje) {
    Q_UNUSED(mensaje);
    return true;
  }
  bool TienePermiso(int operacion) const;
  // The area under the search panel, for the descendant's grid.
  QWidget *Cuerpo() const { return cuerpo_; }
  // The row of buttons of pnlBotones: Nuevo, Editar, Borrar, a stretch, Cerrar.
  QHBoxLayout *FilaBotones() const { return filaBotones_; }

  void keyReleaseEvent(QKeyEvent *event) override;

private:
  void Prepara(const TClaseItem *clase, const QString &filtro, bool muestraBusqueda,
               const QSqlDatabase &conexion);
  void ActualizaAcciones();
  bool HayFilas() const;

  std::unique_ptr<TCatalogo> catalogo_;
  int idEditado_ = -1;
  bool cargando_ = false;
  int construcciones_ = 0;
  TKVNZQuery *qryCatalog_;
  QFrame *pnlBuscar_;
  QLabel *lblBuscarCartalogo_;
  QLineEdit *edBuscarCatalogo_;
  QPushButton *cxbtnBuscarCatalogo_;
  QWidget *cuerpo_;
  QMenu *mnuCatalog_;
  QAction *actCerrar_;
  QAction *actNewItem_;
  QAction *actEditItem_;
  QAction *actDeleteItem_;
  QAction *actBuscar_;
  QAction *actShowItem_;
  QPushButton *btnNuevo_;
  QPushButton *btnEditar_;
  QPushButton *btnBorrar_;
  QPushButton *btnCerrar_;
  QHBoxLayout *filaBotones_;
};

// Shows a catalogue of class T modally and frees it; answers its dialog result.
template <class T>
int MuestraCatalogo(QWidget *owner, const TClaseItem *clase, const QString &filtro = {},
                    const NotificacionItem &alNuevoItem = {}) {
  std::unique_ptr<T> f(TFrmCatalog::CreaCatalogo<T>(owner, clase, filtro, true));
  f->AlNuevoItem = alNuevoItem;
  return f->exec();
}
