#pragma once

#include <QDialog>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>

class QAbstractItemView;
class QObject;
class QTableView;
class TKVNZQuery;

// Per form class: how many forms of it are shown and how many exist.
struct TFormCounter {
  QString Clase; // class name, upper case
  qint32 Mostradas = 0;
  qint32 Creadas = 0;
};
using TFormCounterArray = QList<TFormCounter>;

// The counters of every form class seen so far (entries are never removed).
const TFormCounterArray &ContadoresFormas();
// The counter of one class (compared in upper case); nullptr when never seen.
const TFormCounter *ContadorForma(const QString &clase);

// Whether the component has a name the program gave it: not empty and not one of the names
// Qt gives its own inner widgets ("qt_…").
bool EsNombrePropio(const QObject *o);

// The root of the program's forms: the database connection (the program-wide default one at
// construction), the queries it owns bound to it, the layouts of its grids kept per user from
// one run to the next, and Enter in a grid acting as a double-click on the focused row.
//
// A form finishes its construction in Inicializa(), which the first show runs when nobody did
// before (virtual hooks cannot run from a base constructor): it calls AlCrear, binds the
// queries (AssignConnections) and counts the form as created.
class TFrmBase : public QDialog {
  Q_OBJECT

public:
  explicit TFrmBase(QWidget *owner = nullptr, Qt::WindowFlags flags = {});
  ~TFrmBase() override;

  void Inicializa();

  QSqlDatabase Conexion() const { return conexion_; }
  bool ColumnasReiniciadas() const { return columnasReiniciadas_; }

  // Overridable operations.
  virtual void AsignaConexion(const QSqlDatabase &conexion);
  virtual QString NombreVista(const QAbstractItemView *vista) const;
  virtual void ReiniciaColumnas(QObject *componente);
  virtual bool ConservaColumnas() const { return true; }
  virtual bool PermiteDebug() const { return true; }
  virtual bool ConservaVista(const QAbstractItemView *) const { return true; }
  virtual void RegistraAccion(const QString &accion, const QString &usuario = {},
                              const QSqlDatabase &conexion = {}, const QString &objeto = {},
                              int idObjeto = 0);

  void RestauraColumnas(QObject *control);
  void GuardaColumnas(QObject *control);

  // Opens the debug window for this form (when PermiteDebug); its column-reset result erases
  // this form's stored grid layouts. Ctrl+Alt+Shift+D calls it; Ctrl+Alt+Shift+F, in debug mode
  // only, names the focused control.
  void MuestraDebug();
  void MuestraControlEnfocado();

  // The settings group of this form's grid layouts.
  QString ClaveVistas() const;
  static QString ClaveVistas(const QString &clase);

  // A new open query on the connection (else the program's default one); the caller owns it.
  static std::unique_ptr<TKVNZQuery> AbreConsulta(const QString &sql,
                                                  const QSqlDatabase &conexion = {});
  static qint64 EjecutaSentencia(const QString &sql, const QSqlDatabase &conexion = {});

protected:
  // Called by Inicializa after the connection is set and before the queries are bound.
  virtual void AlCrear() {}

  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  bool eventFilter(QObject *objeto, QEvent *event) override;

private:
  void CreaTeclasDebug();
  void VigilaVistas();
  TFormCounter &Contador();

  QSqlDatabase conexion_;
  bool columnasReiniciadas_ = false;
  bool inicializada_ = false;
  bool mostrada_ = false;
  // The grid where Enter was pressed, until released: a release whose press went to another
  // window (the box or dialog it closed) is not Enter in the grid.
  QObject *enterPulsado_ = nullptr;
  QString clase_;
};

// The developers' debug window is itself a base form, so the program installs it here at start.
// `ventana` shows it over a form and says whether its result asks to reset the form's grid
// layouts; `esquina` says whether a double click at (x, y) of a button panel opens it (the
// hidden corner and the password prompt). Until installed, the keys and the corner do nothing.
void InstalaDebugDeFormas(std::function<bool(QWidget *forma)> ventana,
                          std::function<bool(int x, int y)> esquina);
// Whether a double click at (x, y) of a button panel opens the debug window.
bool EsquinaAbreDebug(int x, int y);
