#pragma once

#include <QHash>
#include <QPointer>
#include <QSqlDatabase>

#include <functional>

#include "forms/ClaseItem.h"
#include "forms/ui/OkCancelFrm.h"

class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class TKVNZQuery;
class TFrmItem;

// Called with the caller's context (the catalogue) and the editor once the record is loaded
// or prepared, before the editor is shown.
using NotificacionItem = std::function<void(QObject *contexto, TFrmItem *editor)>;

// The generic editor of one table row: a page for the concrete editor's controls
// (tsDatosGenerales) and the "Observaciones" page over the column Extra. Its class
// (TClaseItem) describes the table; the class-level operations Nuevo, Edita and Muestra each
// create, show and free one editor window. OK validates the name (given, not repeated, and
// for new records the similar-names check), then the row is saved in one transaction.
class TFrmItem : public TFrmOKCancel {
  Q_OBJECT

public:
  enum : quint8 { ModoEdicion = 1, ModoMuestra = 3, ModoNuevo = 4 };

  explicit TFrmItem(const TClaseItem &clase, QWidget *owner = nullptr);
  ~TFrmItem() override;

  const TClaseItem &Clase() const { return clase_; }
  quint8 Modo() const { return modo_; }
  int IDItem() const { return idItem_; }
  TKVNZQuery *qryItem() const { return qryItem_; }
  QTabWidget *PageControl() const { return PageControl_; }
  QWidget *tsDatosGenerales() const { return tsDatosGenerales_; }
  QWidget *tsExtra() const { return tsExtra_; }
  QPlainTextEdit *memExtra() const { return memExtra_; }

  // ---- Class-level operations ----
  // The key of the new record, or -1.
  static int Nuevo(const TClaseItem &clase, const NotificacionItem &notificacion = {},
                   QObject *catalogo = nullptr, QWidget *owner = nullptr);
  // True when the record was saved; `id` gets its key.
  static bool Edita(const TClaseItem &clase, int &id, const NotificacionItem &notificacion = {},
                    QObject *catalogo = nullptr, QWidget *owner = nullptr);
  static int Muestra(const TClaseItem &clase, int id, const NotificacionItem &notificacion = {},
                     QWidget *owner = nullptr);

  // ---- Instance operations ----
  // Saves the row in a transaction and stamps its time; the key, or -1 (the error was shown).
  int Guarda();
  void ActualizaTitulo();
  void PreparaNuevo(const NotificacionItem &notificacion, QObject *catalogo);

  // Binds an edit control to a column of the row: it shows the column's value and writes what
  // the user types back into the row (empty text is null).
  void EnlazaCampo(QLineEdit *control, const QString &campo);
  void EnlazaCampo(QPlainTextEdit *control, const QString &campo);
  QVariant Valor(const QString &campo) const;
  void AsignaValor(const QString &campo, const QVariant &valor);

  void RegistraAccion(const QString &accion, const QString &usuario = {},
                      const QSqlDatabase &conexion = {}, const QString &objeto = {},
                      int idObjeto = 0) override;

protected:
  virtual void AlPrepararNuevo() {}
  virtual void AlPrepararMostrar() { AlPrepararEdicion(); }
  virtual void AlPrepararEdicion() {}
  virtual void AntesDeGuardar() {}
  virtual void DespuesDeGuardar() {}
  virtual QString ValorNombre() const;
  virtual int PaginaInicial() const { return 0; }
  virtual QSqlDatabase ConexionTS() const;

  QString EncabezadoErrores() const override;
  bool Valida(QStringList &motivos) override;
  void showEvent(QShowEvent *event) override;

private:
  // Loads the row of `id` for editing or showing; false when it is not in the table.
  bool CargaRegistro(int id, quint8 modo);
  void MuestraControles();
  void CampoCambiado(const QString &campo);
  void SoloLectura();

  const TClaseItem &clase_;
  quint8 modo_ = 0;
  int idItem_ = -1;
  TKVNZQuery *qryItem_;
  QTabWidget *PageControl_;
  QWidget *tsDatosGenerales_;
  QWidget *tsExtra_;
  QPlainTextEdit *memExtra_;
  QHash<QWidget *, QString> enlaces_;
  bool mostrandoControles_ = false;
};
