/*
 * Shows a text in a read-only window under a bold prompt line and lets the user save it to a file.
 * InstalaVisorVentana registers a callback that builds a new window for each request, fills it and
 * runs it until it is closed. The text widget holds the only copy of the text, so saving reads it
 * back from there.
 */
#include "forms/ui/ViewStringListFrm.h"
#include "forms/ui/DialogosQt.h"

#include "common/CarpetaPrograma.h"
#include "forms/NotificaErrores.h"
#include "hilos/Dialogos.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

TFrmViewStringList::TFrmViewStringList(QWidget *owner) : TFrmOKCancel(owner) {
  setObjectName(QStringLiteral("FrmViewStringList"));
  setWindowTitle(QStringLiteral("Ver texto"));
  actGuardar_ = new QAction(QStringLiteral("Guardar"), this);
  actGuardar_->setObjectName(QStringLiteral("actGuardar"));
  actGuardar_->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  connect(actGuardar_, &QAction::triggered, this, &TFrmViewStringList::actGuardarExecute);

  auto *columna = new QVBoxLayout(Contenido());
  auto *fila = new QHBoxLayout;
  lblPrompt_ = new QLabel(Contenido());
  lblPrompt_->setObjectName(QStringLiteral("lblPrompt"));
  QFont negrita = lblPrompt_->font();
  negrita.setBold(true);
  lblPrompt_->setFont(negrita);
  btnGuardar_ = new QToolButton(Contenido());
  btnGuardar_->setObjectName(QStringLiteral("btnGuardar"));
  // Button and context menu share one action, so both reach actGuardarExecute through the same
  // connection.
  btnGuardar_->setDefaultAction(actGuardar_);
  fila->addWidget(lblPrompt_, 1);
  fila->addWidget(btnGuardar_);
  memStrings_ = new QTextEdit(Contenido());
  memStrings_->setObjectName(QStringLiteral("MemStrings"));
  memStrings_->setReadOnly(true);
  memStrings_->setLineWrapMode(QTextEdit::NoWrap);
  memStrings_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memStrings_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // With this policy the menu lists the widget's own actions instead of the standard editing menu,
  // so it depends on the addAction below.
  memStrings_->setContextMenuPolicy(Qt::ActionsContextMenu);
  memStrings_->addAction(actGuardar_);
  columna->addLayout(fila);
  columna->addWidget(memStrings_, 1);
  MuestraCancelar(false);
  resize(520, 360);
}

void TFrmViewStringList::MuestraCancelar(bool v) {
  // The buttons sit at the right of the panel's row: hiding Cancel lets OK take its place.
  btnCancelar()->setVisible(v);
}

void TFrmViewStringList::AsignaMensaje(const QString &texto) {
  lblPrompt_->setText(texto);
}

// Replaces the whole text; as plain text, any markup in the lines is shown literally.
void TFrmViewStringList::AsignaLineas(const QStringList &lineas) {
  memStrings_->setPlainText(lineas.join(QLatin1Char('\n')));
}

void TFrmViewStringList::actGuardarExecute() {
  const auto archivo =
      Dialogos().PideArchivoGuardar(QStringLiteral("Guardar en archivo…"), CarpetaPrograma(),
                                    QStringLiteral("Archivos de texto (*.txt)"));
  // An empty optional means the user cancelled: nothing is written or reported.
  if (!archivo)
    return;
  QString ruta = *archivo;
  // Only a name without a suffix gets one: "notas" becomes "notas.txt", while "notas.log" stays as
  // it is.
  if (QFileInfo(ruta).suffix().isEmpty())
    ruta += QStringLiteral(".txt");
  QFile f(ruta);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
    MuestraError(QStringLiteral("No se pudo escribir el archivo ") + ruta);
    return;
  }
  f.write(memStrings_->toPlainText().toUtf8());
  f.write("\n");
}

void InstalaVisorVentana() {
  InstalaVisorTexto([](const QString &caption, const QString &prompt, const QString &texto,
                       bool muestraCancelar) {
    auto f = std::make_unique<TFrmViewStringList>();
    f->MuestraCancelar(muestraCancelar);
    f->setWindowTitle(caption);
    f->AsignaMensaje(prompt);
    // Accepts both line endings: "a\r\nb\nc" gives the three lines a, b and c, with no stray
    // carriage return.
    f->AsignaLineas(texto.split(QRegularExpression(QStringLiteral("\r?\n"))));
    // Declared after the window, so it lasts through exec() and is destroyed before the window is.
    const VigiaTeclas vigia;
    return f->exec();
  });
}
