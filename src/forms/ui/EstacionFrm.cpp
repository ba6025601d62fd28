/*
 * Builds the window that edits one station and keeps two kinds of data apart. The station's fields
 * are bound to columns, so what is typed or picked flows straight into the open record of the base
 * editor, which saves it after the window is accepted. The account shared by the stations has a
 * page of its own that is not bound: it is read into its controls when the page is built and
 * written from AntesDeAceptar, before the record is saved. AntesDeGuardar then normalises the
 * folders inside the save. The last functions supply the class object and open the catalogue that
 * leads to this editor.
 */
#include "forms/ui/EstacionFrm.h"

#include "archivos/Carpetas.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/Errores.h"
#include "forms/ConfiguracionEstaciones.h"
#include "forms/ui/CatalogGridFrm.h"
#include "hilos/Dialogos.h"
#include "reportdb/EscrituraCuentaCabina.h"
#include "sql/KvnDBUtils.h"

namespace {

// The bold font starts from the label's own, so family and size stay those of the style. The
// parent owns the label.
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

// The list is a local static, built on the first call, so a page can be installed even while other
// statics are still being initialised. It is returned by reference because InstalaPagina changes
// it in place.
QList<std::pair<QString, TfrmEstacion::CreaPagina>> &PaginasInstaladas() {
  static QList<std::pair<QString, TfrmEstacion::CreaPagina>> paginas;
  return paginas;
}

} // namespace

// The base constructor has already made the tab widget, the general page and the notes page, so
// this one only fills the general page and adds tabs. The widgets belong to their Qt parents; the
// members are plain pointers that nothing here deletes.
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
  edRutaAudiosCabina_ = Campo(p, "edRutaAudiosCabina");
  btnRutaAudiosCabina_ = BotonCarpeta(p, "btnRutaAudiosCabina");
  // The limit also applies to setText: a longer stored name would show cut to 50 characters, but
  // the record keeps it whole until the field is edited, since loading does not write back.
  cxDBTextEdit1_->setMaxLength(50);

  auto *l1 = Etiqueta(QStringLiteral("Nombre de la estación:"), p, "Label1");
  auto *l4 = Etiqueta(QStringLiteral("Nombre de la máquina o IP de cabina:"), p, "Label4");
  auto *l2 = Etiqueta(QStringLiteral("Ruta a los archivos de Korvan Grabalia:"), p, "Label2");
  auto *l3 = Etiqueta(QStringLiteral("Ruta donde se generan los fedatos:"), p, "Label3");
  l1->setBuddy(cxDBTextEdit1_);
  l4->setBuddy(cxDBTextEdit2_);
  l2->setBuddy(edRutaGrabalia_);
  l3->setBuddy(edRutaFedatos_);
  auto *l5 = Etiqueta(QStringLiteral("Carpeta de audios de la cabina:"), p, "lblRutaAudiosCabina");
  l5->setBuddy(edRutaAudiosCabina_);

  g->addWidget(l1, 0, 0);
  g->addWidget(l4, 0, 1, 1, 2);
  g->addWidget(cxDBTextEdit1_, 1, 0);
  g->addWidget(cxDBTextEdit2_, 1, 1, 1, 2);
  g->setRowMinimumHeight(2, 16);
  g->addWidget(l2, 3, 0, 1, 3);
  // The edit has stretch 1 and the spacing is 0, so it takes the spare width and the picker stays
  // against its right edge.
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
  g->setRowMinimumHeight(8, 16);
  g->addWidget(l5, 9, 0, 1, 3);
  auto *filaAudios = new QHBoxLayout;
  filaAudios->setSpacing(0);
  filaAudios->addWidget(edRutaAudiosCabina_, 1);
  filaAudios->addWidget(btnRutaAudiosCabina_);
  g->addLayout(filaAudios, 10, 0, 1, 3);
  // Row 11, below the last one used, absorbs the spare height; without it the fields would spread
  // apart as the window grows.
  g->setRowStretch(11, 1);

  // Each call places its second widget right after its first, so the chain has to run in this
  // order. The edits were created before some of the pickers, and creation order alone would go
  // from one folder to the next, skipping its button.
  setTabOrder(cxDBTextEdit1_, cxDBTextEdit2_);
  setTabOrder(cxDBTextEdit2_, edRutaGrabalia_);
  setTabOrder(edRutaGrabalia_, btnRutaGrabalia_);
  setTabOrder(btnRutaGrabalia_, edRutaFedatos_);
  setTabOrder(edRutaFedatos_, btnRutaFedatos_);
  setTabOrder(btnRutaFedatos_, edRutaAudiosCabina_);
  setTabOrder(edRutaAudiosCabina_, btnRutaAudiosCabina_);

  // The binding listens to textChanged, which setText also emits. That is why the folder pickers
  // and AntesDeGuardar only need to set the text of a field for the record to receive it.
  EnlazaCampo(cxDBTextEdit1_, QStringLiteral("Nombre"));
  EnlazaCampo(cxDBTextEdit2_, QStringLiteral("CabinaIP"));
  EnlazaCampo(edRutaGrabalia_, QStringLiteral("RutaGrabalia"));
  EnlazaCampo(edRutaFedatos_, QStringLiteral("RutaGuardar"));
  // Disabled when the Config.db could not take the column.
  EnlazaCampo(edRutaAudiosCabina_, ColumnaAudiosCabina());
  connect(btnRutaGrabalia_, &QToolButton::clicked, this, &TfrmEstacion::btnRutaGrabaliaClick);
  connect(btnRutaFedatos_, &QToolButton::clicked, this, &TfrmEstacion::btnRutaFedatosClick);
  connect(btnRutaAudiosCabina_, &QToolButton::clicked, this,
          &TfrmEstacion::btnRutaAudiosCabinaClick);
  // Comes before the installed pages, so their functions find the account tab already at index 1
  // and its controls created.
  CreaCuentaCabina();
  for (const auto &[nombre, crea] : PaginasInstaladas())
    crea(*this);
  resize(546, 352);
}

// Installing a name again replaces its function and keeps its place in the order, so a page is not
// added twice. Editors already built do not change, as the list is read only in the constructor.
void TfrmEstacion::InstalaPagina(const QString &nombre, CreaPagina crea) {
  for (auto &[n, c] : PaginasInstaladas())
    if (n == nombre) {
      c = std::move(crea);
      return;
    }
  PaginasInstaladas().append({nombre, std::move(crea)});
}

// These controls are not passed to EnlazaCampo, so loading a station leaves them alone and typing
// in them does not touch the record.
void TfrmEstacion::CreaCuentaCabina() {
  tsCuentaCabina_ = new QWidget(PageControl());
  tsCuentaCabina_->setObjectName(QStringLiteral("tsCuentaCabina"));
  // Index 1 puts the tab between the general page (0) and the notes page, which moves to 2.
  PageControl()->insertTab(1, tsCuentaCabina_, QStringLiteral("Cuenta de cabina"));
  auto *v = new QVBoxLayout(tsCuentaCabina_);
  v->setContentsMargins(19, 12, 19, 12);
  auto *nota = new QLabel(QStringLiteral("La cuenta con la que el programa lee los reportes del "
                                         "servidor de cabina. Es la misma para todas las "
                                         "estaciones."),
                          tsCuentaCabina_);
  nota->setWordWrap(true);
  v->addWidget(nota);
  auto *f = new QFormLayout;
  f->setLabelAlignment(Qt::AlignLeft);
  edUsuarioCabina_ = Campo(tsCuentaCabina_, "edUsuarioCabina");
  edContrasenaCabina_ = Campo(tsCuentaCabina_, "edContrasenaCabina");
  // Never shown in clear, never filled with the stored password.
  edContrasenaCabina_->setEchoMode(QLineEdit::Password);
  // Characters go straight into the field, without an input method composing them first.
  edContrasenaCabina_->setAttribute(Qt::WA_InputMethodEnabled, false);
  edPuertoCabina_ = new QSpinBox(tsCuentaCabina_);
  edPuertoCabina_->setObjectName(QStringLiteral("edPuertoCabina"));
  // The valid TCP ports. The spin box clamps to this range, so a stored 0 would show as 1.
  edPuertoCabina_->setRange(1, 65535);
  edPuertoCabina_->setGroupSeparatorShown(false);
  f->addRow(Etiqueta(QStringLiteral("Usuario:"), tsCuentaCabina_, "lblUsuarioCabina"),
            edUsuarioCabina_);
  f->addRow(Etiqueta(QStringLiteral("Contraseña:"), tsCuentaCabina_, "lblContrasenaCabina"),
            edContrasenaCabina_);
  f->addRow(Etiqueta(QStringLiteral("Puerto:"), tsCuentaCabina_, "lblPuertoCabina"),
            edPuertoCabina_);
  v->addLayout(f);
  lblAvisoCabina_ = new QLabel(tsCuentaCabina_);
  lblAvisoCabina_->setObjectName(QStringLiteral("lblAvisoCabina"));
  lblAvisoCabina_->setWordWrap(true);
  v->addWidget(lblAvisoCabina_);
  v->addStretch(1);
  // Must come before the connections below: setValue emits valueChanged, and filling the page
  // would otherwise count as a change by the user and cause the account to be written on OK.
  LeeCuentaCabinaEnControles();
  const auto cambia = [this] { cuentaCambiada_ = true; };
  // textEdited fires only for the user's own typing, not for setText. The spin box has no such
  // signal, so its valueChanged also reacts to values set by code.
  connect(edUsuarioCabina_, &QLineEdit::textEdited, this, cambia);
  connect(edContrasenaCabina_, &QLineEdit::textEdited, this, cambia);
  connect(edPuertoCabina_, &QSpinBox::valueChanged, this, cambia);
}

// Used when the page is built and again after a successful write. If the account cannot be read,
// the controls take the defaults of CuentaCabina and the notice shows the reason.
void TfrmEstacion::LeeCuentaCabinaEnControles() {
  QString motivo;
  const std::optional<CuentaCabina> cuenta = LeeCuentaCabina(&motivo);
  const CuentaCabina c = cuenta.value_or(CuentaCabina{});
  edUsuarioCabina_->setText(c.usuario);
  edPuertoCabina_->setValue(c.puerto);
  edContrasenaCabina_->clear();
  // The hint tells the user that a password is stored without revealing it or its length. With no
  // account, or one without a password, the field has no hint.
  edContrasenaCabina_->setPlaceholderText(
      cuenta && !c.contrasena.isEmpty() ? QStringLiteral("(sin cambios)") : QString());
  lblAvisoCabina_->setText(
      cuenta ? QStringLiteral("Deje la contraseña en blanco para conservar la guardada.")
             : motivo + QStringLiteral(" Al aceptar con cambios en esta página se escribe el "
                                       "archivo de nuevo, solo legible por su dueño."));
}

// The account is written before the window closes, so that a file that cannot be written
// keeps the window open with what was typed.
void TfrmEstacion::AntesDeAceptar(bool &continuar) {
  // The base class goes first and may already have refused; the steps below respect that and do
  // nothing more.
  TFrmItem::AntesDeAceptar(continuar);
  // A folder typed (or a recordings' path changed) after it was chosen.
  if (const QString motivo = MotivoCarpetaFedatos(edRutaFedatos_->text());
      continuar && Modo() != ModoMuestra && !motivo.isEmpty()) {
    MuestraError(motivo);
    edRutaFedatos_->setFocus();
    continuar = false;
    return;
  }
  // An untouched account page writes nothing: renaming a station, for example, leaves the account
  // file as it was.
  if (!continuar || !cuentaCambiada_ || Modo() == ModoMuestra)
    return;
  CambioCuentaCabina cambio;
  // A user name left blank, or made only of spaces, is replaced by the default one of
  // CuentaCabina, so an empty name is not stored.
  cambio.usuario = edUsuarioCabina_->text().trimmed().isEmpty()
                       ? CuentaCabina{}.usuario
                       : edUsuarioCabina_->text().trimmed();
  // Taken exactly as typed, without the trimming given to the user name, because spaces can be
  // part of a password.
  if (!edContrasenaCabina_->text().isEmpty())
    cambio.contrasena = edContrasenaCabina_->text();
  cambio.puerto = edPuertoCabina_->value();
  try {
    GuardaCuentaCabina(cambio);
  } catch (const std::exception &e) {
    // cuentaCambiada_ stays true here, so pressing OK again retries the write.
    MuestraError(MensajeDeError(e));
    continuar = false;
    return;
  }
  // Clears the typed password from the field and shows the account as it now stands in the file.
  LeeCuentaCabinaEnControles();
  // Has to follow the reading, whose setValue can set the flag again through valueChanged.
  cuentaCambiada_ = false;
}

QString TfrmEstacion::SeleccionaCarpeta(const QString &indicacion, const QString &inicial) {
  return Dialogos().PideCarpeta(indicacion, inicial).value_or(QString());
}

// An empty result means the user cancelled, and the field keeps its text.
void TfrmEstacion::btnRutaGrabaliaClick() {
  const QString carpeta = SeleccionaCarpeta(
      QStringLiteral("Seleccione la carpeta que contiene las grabaciones de Korvan Grabalia."),
      edRutaGrabalia_->text());
  if (!carpeta.isEmpty())
    edRutaGrabalia_->setText(carpeta);
}

// The recordings are the logger's: nothing of ours is written among them.
QString TfrmEstacion::MotivoCarpetaFedatos(const QString &carpeta) const {
  // With either folder empty there is nothing to compare, so no reason is returned. Both paths are
  // trimmed first, so stray spaces do not hide a match.
  const QString grabaciones = edRutaGrabalia_->text().trimmed();
  if (carpeta.trimmed().isEmpty() || grabaciones.isEmpty() ||
      !EnCarpetaDeGrabaciones(carpeta.trimmed(), grabaciones))
    return {};
  return QStringLiteral("Los fedatos no pueden guardarse en la carpeta de las grabaciones:\n  \"") +
         carpeta.trimmed() +
         QStringLiteral("\"\nestá dentro de la ruta a los archivos de Korvan Grabalia. Elija "
                        "una carpeta fuera de ella.");
}

void TfrmEstacion::btnRutaFedatosClick() {
  const QString carpeta = SeleccionaCarpeta(
      QStringLiteral("Seleccione la carpeta donde se generarán los archivos de fedatos."),
      edRutaFedatos_->text());
  if (carpeta.isEmpty())
    return;
  // Refused here, before the text is set, so the field and the record keep the previous folder.
  // AntesDeAceptar repeats the test because the path can also be typed, or the recordings folder
  // changed later.
  if (const QString motivo = MotivoCarpetaFedatos(carpeta); !motivo.isEmpty()) {
    MuestraError(motivo);
    return;
  }
  edRutaFedatos_->setText(carpeta);
}

void TfrmEstacion::btnRutaAudiosCabinaClick() {
  const QString carpeta = SeleccionaCarpeta(
      QStringLiteral("Seleccione la carpeta donde esta computadora ve los audios de la cabina "
                     "(una carpeta compartida o una copia)."),
      edRutaAudiosCabina_->text());
  if (!carpeta.isEmpty())
    edRutaAudiosCabina_->setText(carpeta);
}

void TfrmEstacion::AlPrepararMostrar() {
  TFrmItem::AlPrepararMostrar();
  // SoloLectura handles line edits, memos and buttons. It reaches the text part of the spin box,
  // but the arrows and the wheel would still change the number without this.
  edPuertoCabina_->setReadOnly(true);
}

// Guarda calls this inside its transaction and before Post, so the corrected paths travel through
// the bindings into the same saved row.
void TfrmEstacion::AntesDeGuardar() {
  TFrmItem::AntesDeGuardar();
  // An empty folder stays empty: a lone separator would name the root folder.
  edRutaGrabalia_->setText(TerminaRutaEstacion(edRutaGrabalia_->text()));
  edRutaFedatos_->setText(TerminaRutaEstacion(edRutaFedatos_->text()));
  // MuestraControles leaves the field enabled only when the table has its column, so a disabled
  // one has nothing to save.
  if (edRutaAudiosCabina_->isEnabled())
    edRutaAudiosCabina_->setText(TerminaRutaEstacion(edRutaAudiosCabina_->text()));
}

// One shared object, created on the first call and alive until the program ends, so the pointer
// handed to the catalogue stays valid.
const TClaseItem &ClaseEstacion() {
  static const TClaseFrmEstacion clase;
  return clase;
}

// The template argument chooses the grid catalogue as the window; the class object tells it which
// items to list and which editor to open.
void MuestraCatalogoEstaciones(QWidget *owner) {
  MuestraCatalogo<TFrmCatalogGrid>(owner, &ClaseEstacion());
}
