/*
 * Asks whether to add a record when similar names are already in the table. RevisaNombresParecidos
 * drives it all: it fills a local dialog through the setters, each of which rebuilds the query or
 * the texts from the values held so far, and opens the window only if the final query found rows.
 * The answer is inverted on the way out, since true tells the caller to stop.
 */
#include "forms/ui/NombresParecidosFrm.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include "datos/TKVNZQuery.h"
#include "forms/NombresParecidos.h"
#include "forms/ui/ModeloCatalogo.h"
#include "texto/KvnStrings.h"

TfrmNombresParecidos::TfrmNombresParecidos(QWidget *owner) : TFrmOKCancel(owner) {
  setObjectName(QStringLiteral("frmNombresParecidos"));
  // The inherited buttons become an answer to the question: accepting means the record is added
  // despite the similar names.
  actOK()->setText(QStringLiteral("&Sí"));
  actCancel()->setText(QStringLiteral("&No"));
  qryParecidos_ = new TKVNZQuery(this);
  qryParecidos_->setObjectName(QStringLiteral("qryParecidos"));
  qryParecidos_->setProperty("Tag", 1);

  auto *l = new QVBoxLayout(pnlMain());
  l->setContentsMargins(16, 12, 16, 12);
  lblMensaje_ = new QLabel(pnlMain());
  lblMensaje_->setObjectName(QStringLiteral("lblMensaje"));
  lblMensaje_->setWordWrap(true);
  l->addWidget(lblMensaje_);
  dbtvCatalog_ = new QTableView(pnlMain());
  dbtvCatalog_->setObjectName(QStringLiteral("dbtvCatalog"));
  dbtvCatalog_->setSelectionBehavior(QAbstractItemView::SelectRows);
  dbtvCatalog_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  dbtvCatalog_->horizontalHeader()->setStretchLastSection(true);
  dbtvCatalog_->verticalHeader()->hide();
  // The model stays bound to this one query object, which ArmaConsulta closes, changes and reopens
  // instead of replacing.
  modelo_ = new ModeloCatalogo(qryParecidos_, this);
  dbtvCatalog_->setModel(modelo_);
  l->addWidget(dbtvCatalog_, 1);
  resize(574, 340);
}

bool TfrmNombresParecidos::RevisaNombresParecidos(const QString &nombre, const QString &tabla,
                                                  const QString &plural, const QString &campoNombre,
                                                  bool femenino, const QString &condicion,
                                                  const QSqlDatabase &conexion) {
  TfrmNombresParecidos w;
  w.Inicializa();
  // The connection goes in before the setters, because each setter that touches the query may open
  // it at once.
  if (conexion.isValid())
    w.AsignaConexion(conexion);
  w.AsignaCondicion(condicion);
  w.AsignaCampoNombre(campoNombre);
  w.AsignaTabla(tabla);
  w.AsignaNombre(nombre);
  w.AsignaFemenino(femenino);
  w.AsignaPlural(plural);
  // With no query open or no rows found there is nothing to ask, and the caller may go on without
  // seeing a window.
  if (!w.qryParecidos_->Active() || w.qryParecidos_->IsEmpty())
    return false;
  // "&No" and Esc both end in Rejected, which becomes true: do not add the record.
  return w.exec() == QDialog::Rejected;
}

void TfrmNombresParecidos::AsignaCampoNombre(const QString &campo) {
  campoNombre_ = campo;
  ArmaConsulta();
}

void TfrmNombresParecidos::AsignaTabla(const QString &tabla) {
  tabla_ = tabla;
  ArmaConsulta();
}

void TfrmNombresParecidos::AsignaNombre(const QString &nombre) {
  nombre_ = nombre;
  ArmaConsulta();
  ArmaTextos();
}

void TfrmNombresParecidos::AsignaFemenino(bool femenino) {
  femenino_ = femenino;
  ArmaTextos();
}

void TfrmNombresParecidos::AsignaPlural(const QString &plural) {
  plural_ = plural;
  ArmaTextos();
}

void TfrmNombresParecidos::AsignaCondicion(const QString &condicion) {
  condicion_ = condicion;
  ArmaConsulta();
}

// Runs again after each change of table, name, name column or condition, so it also meets
// half-filled values while the setters are being called.
void TfrmNombresParecidos::ArmaConsulta() {
  // Closing and clearing come first so that an empty statement leaves the query inactive rather
  // than holding an earlier result; RevisaNombresParecidos reads that as no similar names.
  qryParecidos_->Close();
  qryParecidos_->SetSQL({});
  const ConsultaParecidos c = SentenciaParecidos(campoNombre_, tabla_, nombre_, condicion_);
  if (c.sql.isEmpty())
    return;
  qryParecidos_->SetSQL(c.sql);
  // The values travel as parameters beside the statement and must be in place before Open runs it.
  qryParecidos_->SetParams(c.parametros);
  qryParecidos_->Open();
}

// The message and the window title depend on the plural and the gender, so either setter refreshes
// them. The caption of column 0 is the capitalised plural, which takes the place of the field
// name.
void TfrmNombresParecidos::ArmaTextos() {
  lblMensaje_->setText(MensajeParecidos(plural_, femenino_));
  modelo_->AsignaEncabezado(0, Capitaliza(plural_, true, false));
  setWindowTitle(TituloParecidos(plural_, femenino_));
}
