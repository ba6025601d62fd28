#pragma once

#include <QSqlDatabase>

#include "forms/ui/OkCancelFrm.h"

class QLabel;
class QTableView;
class ModeloCatalogo;
class TKVNZQuery;

// Lists the rows whose names contain a new record's name or sound like it, and asks whether
// to add the record anyway: "&Si" goes on, "&No" (and Esc) goes back to the editor.
class TfrmNombresParecidos : public TFrmOKCancel {
  Q_OBJECT

public:
  explicit TfrmNombresParecidos(QWidget *owner = nullptr);

  // True when similar names exist and the user chose not to add the record.
  static bool RevisaNombresParecidos(const QString &nombre, const QString &tabla,
                                     const QString &plural, const QString &campoNombre,
                                     bool femenino, const QString &condicion,
                                     const QSqlDatabase &conexion = {});

  // Each setter rebuilds the query (name column, table, name, condition) or the texts (name,
  // gender, plural).
  void AsignaCampoNombre(const QString &campo);
  void AsignaTabla(const QString &tabla);
  void AsignaNombre(const QString &nombre);
  void AsignaFemenino(bool femenino);
  void AsignaPlural(const QString &plural);
  void AsignaCondicion(const QString &condicion);

  TKVNZQuery *qryParecidos() const { return qryParecidos_; }
  QLabel *lblMensaje() const { return lblMensaje_; }
  QTableView *dbtvCatalog() const { return dbtvCatalog_; }

private:
  void ArmaConsulta();
  void ArmaTextos();

  QString campoNombre_ = QStringLiteral("Nombre");
  QString tabla_;
  QString nombre_;
  bool femenino_ = false;
  QString plural_;
  QString condicion_;
  TKVNZQuery *qryParecidos_;
  QLabel *lblMensaje_;
  QTableView *dbtvCatalog_;
  ModeloCatalogo *modelo_;
};
