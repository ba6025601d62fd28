/*
 * Shows a station's signing identity as a tab of the station editor and lets the user create or
 * replace it. The constructor builds the widgets and inserts the page into the editor's tabs.
 * Showing the page runs Actualiza, which reads the identity's summary anew and sets the texts and
 * the enabled buttons from it. Both click handlers pass the editor's current id and name to the
 * identity functions, report the outcome and go back through Actualiza, so the page keeps no copy
 * of the identity apart from what its widgets display.
 */
#include "firma/ui/PaginaFirma.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "firma/IdentidadFirma.h"
#include "forms/ui/EstacionFrm.h"
#include "hilos/Dialogos.h"
#include "registro/kvnDebugUtils.h"

namespace {

// Read-only instead of disabled, so the text can still be selected and copied.
QLineEdit *Dato(QWidget *padre, const char *nombre) {
  auto *e = new QLineEdit(padre);
  e->setObjectName(QString::fromLatin1(nombre));
  e->setReadOnly(true);
  return e;
}

// "2027-01-04T22:45:16Z" as the clerk reads dates, "04/01/2027".
QString Fecha(const QString &iso) {
  // The final "Z" makes `t` a UTC time, and the change to local time can move the day:
  // "2027-01-04T02:00:00Z" reads "03/01/2027" six hours west of UTC. A text that does not parse,
  // the empty one included, comes back as it was.
  const QDateTime t = QDateTime::fromString(iso, Qt::ISODate);
  return t.isValid() ? t.toLocalTime().toString(QStringLiteral("dd/MM/yyyy")) : iso;
}

} // namespace

PaginaFirma::PaginaFirma(TfrmEstacion &editor) : QWidget(editor.PageControl()), editor_(editor) {
  setObjectName(QStringLiteral("tsFirma"));
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(19, 12, 19, 12);
  lblEstado_ = new QLabel(this);
  lblEstado_->setObjectName(QStringLiteral("lblEstadoFirma"));
  lblEstado_->setWordWrap(true);
  v->addWidget(lblEstado_);
  auto *f = new QFormLayout;
  edSujeto_ = Dato(this, "edSujetoFirma");
  edVigencia_ = Dato(this, "edVigenciaFirma");
  lblHuella_ = new QLabel(this);
  lblHuella_->setObjectName(QStringLiteral("lblHuellaFirma"));
  lblHuella_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  lblHuella_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  lblAnteriores_ = new QLabel(this);
  lblAnteriores_->setObjectName(QStringLiteral("lblAnterioresFirma"));
  f->addRow(QStringLiteral("Certificado:"), edSujeto_);
  f->addRow(QStringLiteral("Vigencia:"), edVigencia_);
  f->addRow(QStringLiteral("Huella SHA-256:"), lblHuella_);
  f->addRow(QStringLiteral("Anteriores:"), lblAnteriores_);
  v->addLayout(f);
  auto *nota = new QLabel(
      QStringLiteral("Imprima la huella en los contratos y facturas de la estación: con ella el "
                     "anunciante comprueba que un paquete lo firmó esta estación y no otro."),
      this);
  nota->setObjectName(QStringLiteral("lblNotaFirma"));
  nota->setWordWrap(true);
  v->addWidget(nota);
  auto *botones = new QHBoxLayout;
  btnCrear_ = new QPushButton(QStringLiteral("Crear identidad"), this);
  btnCrear_->setObjectName(QStringLiteral("btnCrearFirma"));
  btnReemplazar_ = new QPushButton(QStringLiteral("Reemplazar identidad..."), this);
  btnReemplazar_->setObjectName(QStringLiteral("btnReemplazarFirma"));
  // The buttons act at once: Enter in the editor still means its OK.
  for (QPushButton *b : {btnCrear_, btnReemplazar_})
    b->setAutoDefault(false);
  botones->addWidget(btnCrear_);
  botones->addWidget(btnReemplazar_);
  botones->addStretch(1);
  v->addLayout(botones);
  v->addStretch(1);
  connect(btnCrear_, &QPushButton::clicked, this, &PaginaFirma::btnCrearFirmaClick);
  connect(btnReemplazar_, &QPushButton::clicked, this, &PaginaFirma::btnReemplazarFirmaClick);
  // Inserted last because showing the page runs Actualiza, which uses the widgets made above.
  // Index 2 is the third tab; if the editor has fewer than two tabs, QTabWidget appends the page
  // instead.
  editor.PageControl()->insertTab(2, this, QStringLiteral("Firma"));
}

// A new station gives 0 whatever IDItem holds; Actualiza takes an id of 0 or less as "not saved
// yet".
int PaginaFirma::IdEstacion() const {
  return editor_.Modo() == TFrmItem::ModoNuevo ? 0 : editor_.IDItem();
}

QString PaginaFirma::NombreEstacion() const {
  return editor_.Valor(QStringLiteral("Nombre")).toString().trimmed();
}

void PaginaFirma::showEvent(QShowEvent *event) {
  // Runs before the base handler so that the page appears already filled. Qt also sends this event
  // when a minimized window is restored, so the identity is read again then too.
  Actualiza();
  QWidget::showEvent(event);
}

void PaginaFirma::Actualiza() {
  const int id = IdEstacion();
  // In ModoMuestra the identity is displayed but both buttons stay disabled.
  const bool puedeCambiar = id > 0 && editor_.Modo() != TFrmItem::ModoMuestra;
  if (id <= 0) {
    // An earlier call may have filled the fields, so they are emptied here and not just left
    // alone.
    lblEstado_->setText(QStringLiteral("Guarde la estación para crear su identidad de firma."));
    for (QLineEdit *e : {edSujeto_, edVigencia_})
      e->clear();
    lblHuella_->clear();
    lblAnteriores_->clear();
    btnCrear_->setEnabled(false);
    btnReemplazar_->setEnabled(false);
    return;
  }
  // `tiene` picks the first text below. Without it, an empty `error` means that there is simply no
  // identity, and any other `error` is shown as the state itself.
  const ResumenIdentidad r = ResumeIdentidadEstacion(id, NombreEstacion());
  if (r.tiene)
    lblEstado_->setText(QStringLiteral("Los paquetes de esta estación se firman con su propia "
                                       "identidad%1.")
                            .arg(r.legada ? QStringLiteral(", la que compartían las estaciones "
                                                           "en versiones anteriores")
                                          : QString()));
  else
    lblEstado_->setText(r.error.isEmpty() ? QStringLiteral("La estación no tiene identidad de "
                                                           "firma: sus paquetes no se firman.")
                                          : r.error);
  edSujeto_->setText(r.sujeto);
  // An empty start date stands for "no certificate to show" and leaves the field blank, not "del
  // al ".
  edVigencia_->setText(r.desde.isEmpty()
                           ? QString()
                           : QStringLiteral("del %1 al %2").arg(Fecha(r.desde), Fecha(r.hasta)));
  // setText leaves the cursor at the end, which would scroll a long subject to its tail; position
  // 0 shows its beginning.
  edSujeto_->setCursorPosition(0);
  // 95 characters: two lines of sixteen pairs, split after a colon.
  lblHuella_->setText(r.huella.size() > 48 ? r.huella.left(48) + u'\n' + r.huella.mid(48)
                                           : r.huella);
  // Zero takes the plural as well: "0 certificados reemplazados".
  lblAnteriores_->setText(r.anteriores == 1
                              ? QStringLiteral("1 certificado reemplazado")
                              : QStringLiteral("%1 certificados reemplazados").arg(r.anteriores));
  // A station without one of its own may make one, even beside another station's shared one of
  // earlier versions; one that it has, usable or not, is replaced.
  btnCrear_->setEnabled(puedeCambiar && !r.tiene && (r.error.isEmpty() || r.legada));
  // When changes are allowed, exactly one button is enabled. With `tiene` it is this one. Without
  // it, an empty `error` or `legada` enables btnCrear_, and an `error` without `legada` enables
  // this one. Keep the two conditions complementary when changing either.
  btnReemplazar_->setEnabled(puedeCambiar && (r.tiene || (!r.legada && !r.error.isEmpty())));
}

void PaginaFirma::btnCrearFirmaClick() {
  QString error;
  // An empty result means failure, with the reason in `error`; otherwise it goes into the log as
  // the place of the new identity. No question is asked first, since the button is enabled only
  // when there is nothing of the station's own to replace.
  const QString certificado = CreaIdentidadEstacion(IdEstacion(), NombreEstacion(), error);
  if (certificado.isEmpty()) {
    MuestraError(error, QStringLiteral("Firma"));
  } else {
    EscribeLog(QStringLiteral("Editor de estación: identidad de firma de la estación %1 en %2")
                   .arg(IdEstacion())
                   .arg(certificado));
  }
  // Done after a failure too, so that the page displays whatever the attempt left.
  Actualiza();
}

void PaginaFirma::btnReemplazarFirmaClick() {
  // Asked before anything is touched, with No as the default answer, because the new fingerprint
  // no longer matches the one already handed out.
  if (!Dialogos().PreguntaNoPorDefecto(
          QStringLiteral("Reemplazar identidad de firma"),
          QStringLiteral("Se hará una clave y un certificado nuevos para la estación; el "
                         "certificado actual se guarda para que sus paquetes sigan "
                         "verificándose. La huella cambia: entregue la nueva a sus anunciantes. "
                         "¿Reemplazar la identidad de firma?")))
    return;
  QString error;
  // Same convention as in btnCrearFirmaClick: an empty result is a failure explained by `error`.
  const QString certificado = ReemplazaIdentidadEstacion(IdEstacion(), NombreEstacion(), error);
  if (certificado.isEmpty())
    MuestraError(error, QStringLiteral("Firma"));
  else
    EscribeLog(
        QStringLiteral("Editor de estación: identidad de firma de la estación %1 reemplazada en %2")
            .arg(IdEstacion())
            .arg(certificado));
  Actualiza();
}

void InstalaPaginaFirma() {
  // The pointer from `new` is dropped on purpose: the constructor gives the page a Qt parent
  // inside the editor, which deletes it.
  TfrmEstacion::InstalaPagina(QStringLiteral("Firma"),
                              [](TfrmEstacion &editor) { new PaginaFirma(editor); });
}
