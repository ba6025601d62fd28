/*
 * Gives a dialog its accept and cancel paths, with hooks for descendants to check or stop either
 * one. Buttons, shortcuts and code work through the same two actions, and a path closes the window
 * only by calling done once its hooks agree.
 */
#include "forms/ui/OkCancelFrm.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>

#include "hilos/Dialogos.h"
#include "texto/KvnStrings.h"

namespace {} // namespace

// CustomizeWindowHint with only the title hint leaves a title bar without the usual system
// buttons.
TFrmOKCancel::TFrmOKCancel(QWidget *owner)
    : TFrmBtnPanel(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  actOK_ = new QAction(QStringLiteral("&Aceptar"), this);
  actOK_->setObjectName(QStringLiteral("actOK"));
  actCancel_ = new QAction(QStringLiteral("&Cancelar"), this);
  actCancel_->setObjectName(QStringLiteral("actCancel"));
  connect(actOK_, &QAction::triggered, this, &TFrmOKCancel::actOKExecute);
  connect(actCancel_, &QAction::triggered, this, &TFrmOKCancel::actCancelExecute);

  auto *fila = new QHBoxLayout(pnlBotones());
  fila->setContentsMargins(8, 6, 8, 6);
  // The stretch takes the spare width and pushes both buttons to the right.
  fila->addStretch(1);
  btnAceptar_ = CreaBotonAccion(pnlBotones(), "btnAceptar", actOK_);
  btnCancelar_ = CreaBotonAccion(pnlBotones(), "btnCancelar", actCancel_);
  fila->addWidget(btnAceptar_);
  fila->addWidget(btnCancelar_);
}

QString TFrmOKCancel::EncabezadoErrores() const {
  return QStringLiteral("No es posible aceptar por las siguientes causas:");
}

void TFrmOKCancel::actOKExecute() {
  QStringList motivos;
  if (Valida(motivos)) {
    bool continuar = true;
    AntesDeAceptar(continuar);
    if (continuar)
      done(QDialog::Accepted);
  } else if (cancelaSiNoValida_) {
    // Goes through the action, so AntesDeCancelar can still keep the dialog open.
    actCancel_->trigger();
  } else if (!motivos.join(QString()).isEmpty()) {
    // Reached only if some reason has text. With an empty list, or one of empty strings, the
    // dialog stays open without a message.
    QString texto;
    ListaATexto(motivos, texto);
    // Lines end the platform's way in the box.
    MuestraError(EncabezadoErrores() + QStringLiteral("\n\n") +
                 texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  }
}

void TFrmOKCancel::actCancelExecute() {
  bool continuar = true;
  AntesDeCancelar(continuar);
  if (continuar)
    done(QDialog::Rejected);
}

// Replaces QDialog's direct close so that Esc also asks AntesDeCancelar. There is no loop, because
// done does not call reject.
void TFrmOKCancel::reject() {
  actCancelExecute();
}
