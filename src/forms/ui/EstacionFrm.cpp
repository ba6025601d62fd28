#include "forms/ui/EstacionFrm.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "common/Dialogos.h"
#include "forms/ui/CatalogGridFrm.h"

namespace {

QLabel *Etiqueta(const QString &texto, QWidget *padre, const char *nombre) {
  auto *l = new QLabel(texto, padre);
  l->setObjectName(QString::fromLatin1(nombre));
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  return l;
}

QLineEdit *Campo(QWidget *padre, const char *nombre) {
  auto *e = new QLineEdit(padre);
  e->setObjectName(QString::fromLatin1(nombre));
  e->setMinimumWidth(222);
  return e;
}

QToolButton *BotonCarpeta(QWidget *padre, const char *nombre) {
  auto *b = new QToolButton(padre);
  b->setObjectName(QString::fromLatin1(nombre));
  b->setText(QStringLiteral("..."));
  b->setFixedSize(24, 21);
  return b;
}

} // namespace

TfrmEstacion::TfrmEstacion(const TClaseItem &clase, QWidget *owner) : TFrmItem(clase, owner) {
  setObjectName(QStringLiteral("frmEstacion"));
  QWidget *p = tsDatosGenerales();
  auto *g = new QGridLayout(p);
  g->setContentsMargins(19, 16, 19, 16);
  g->setHorizontalSpacing(18);
  g->setVerticalSpacing(4);
  cxDBTextEdit1_ = Campo(p, "cxDBTextEdit1");
  cxDBTextEdit2_ = Campo(p, "cxDBTextEdit2");
  edRutaGrabalia_ = Campo(p, "edRutaGrabalia");
  edRutaFedatos_ = Campo(p, "edRutaFedatos");
  btnRutaGrabalia_ = BotonCarpeta(p, "btnRutaGrabalia");
  btnRutaFedatos_ = BotonCarpeta(p, "btnRutaFedatos");
  cxDBTextEdit1_->setMaxLength(50);

  auto *l1 = Etiqueta(QStringLiteral("Nombre de la estación:"), p, "Label1");
  auto *l4 = Etiqueta(QStringLiteral("Nombre de la máquina o IP de cabina:"), p, "Label4");
  auto *l2 = Etiqueta(QStringLiteral("Ruta a los archivos de Korvan Grabalia:"), p, "Label2");
  auto *l3 = Etiqueta(QStringLiteral("Ruta donde se generan los fedatos:"), p, "Label3");
  l1->setBuddy(cxDBTextEdit1_);
  l4->setBuddy(cxDBTextEdit2_);
  l2->setBuddy(edRutaGrabalia_);
  l3->setBuddy(edRutaFedatos_);

  g->addWidget(l1, 0, 0);
  g->addWidget(l4, 0, 1, 1, 2);
  g->addWidget(cxDBTextEdit1_, 1, 0);
  g->addWidget(cxDBTextEdit2_, 1, 1, 1, 2);
  g->setRowMinimumHeight(2, 16);
  g->addWidget(l2, 3, 0, 1, 3);
  auto *filaGrabalia = new QHBoxLayout;
  filaGrabalia->setSpacing(0);
  filaGrabalia->addWidget(edRutaGrabalia_, 1);
  filaGrabalia->addWidget(btnRutaGrabalia_);
  g->addLayout(filaGrabalia, 4, 0, 1, 3);
  g->setRowMinimumHeight(5, 16);
  g->addWidget(l3, 6, 0, 1, 3);
  auto *filaFedatos = new QHBoxLayout;
  filaFedatos->setSpacing(0);
  filaFedatos->addWidget(edRutaFedatos_, 1);
  filaFedatos->addWidget(btnRutaFedatos_);
  g->addLayout(filaFedatos, 7, 0, 1, 3);
  g->setRowStretch(8, 1);

  setTabOrder(cxDBTextEdit1_, cxDBTextEdit2_);
  setTabOrder(cxDBTextEdit2_, edRutaGrabalia_);
  setTabOrder(edRutaGrabalia_, btnRutaGrabalia_);
  setTabOrder(btnRutaGrabalia_, edRutaFedatos_);
  setTabOrder(edRutaFedatos_, btnRutaFedatos_);

  EnlazaCampo(cxDBTextEdit1_, QStringLiteral("Nombre"));
  EnlazaCampo(cxDBTextEdit2_, QStringLiteral("CabinaIP"));
  EnlazaCampo(edRutaGrabalia_, QStringLiteral("RutaGrabalia"));
  EnlazaCampo(edRutaFedatos_, QStringLiteral("RutaGuardar"));
  connect(btnRutaGrabalia_, &QToolButton::clicked, this, &TfrmEstacion::btnRutaGrabaliaClick);
  connect(btnRutaFedatos_, &QToolButton::clicked, this, &TfrmEstacion::btnRutaFedatosClick);
  resize(546, 296);
}

QString TfrmEstacion::SeleccionaCarpeta(const QString &indicacion, const QString &inicial) {
  return Dialogos().PideCarpeta(indicacion, inicial).value_or(QString());
}

void TfrmEstacion::btnRutaGrabaliaClick() {
  const QString carpeta = SeleccionaCarpeta(
      QStringLiteral("Seleccione la carpeta que contiene las grabaciones de Korvan Grabalia."),
      edRutaGrabalia_->text());
  if (!carpeta.isEmpty())
    edRutaGrabalia_->setText(carpeta);
}

void TfrmEstacion::btnRutaFedatosClick() {
  const QString carpeta = SeleccionaCarpeta(
      QStringLiteral("Seleccione la carpeta donde se generarán los archivos de fedatos."),
      edRutaFedatos_->text());
  if (!carpeta.isEmpty())
    edRutaFedatos_->setText(carpeta);
}

void TfrmEstacion::AntesDeGuardar() {
  TFrmItem::AntesDeGuardar();
  // An empty folder stays empty: a lone separator would name the root folder.
  edRutaGrabalia_->setText(TerminaRutaEstacion(edRutaGrabalia_->text()));
  edRutaFedatos_->setText(TerminaRutaEstacion(edRutaFedatos_->text()));
}

const TClaseItem &ClaseEstacion() {
  static const TClaseFrmEstacion clase;
  return clase;
}

void MuestraCatalogoEstaciones(QWidget *owner) {
  MuestraCatalogo<TFrmCatalogGrid>(owner, &ClaseEstacion());
}
