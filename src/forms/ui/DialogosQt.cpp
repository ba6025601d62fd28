/*
 * Implements the program's dialog interface with Qt message boxes, file dialogs and an input
 * dialog. Each call builds its dialog, runs it modally and turns the outcome into a plain result:
 * a bool for questions, an optional text for prompts, where no value means the user backed out.
 * Nothing is kept between calls except the application title, which stands in for a missing
 * caption in the boxes and the password prompt. The folder and file pickers pass their caption to
 * Qt as given.
 */
#include "forms/ui/DialogosQt.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace {

// Qt's static file dialogs report a cancel as an empty string; this turns it into "no value" so
// that callers need not know that convention.
std::optional<QString> SiNoVacio(const QString &s) {
  if (s.isEmpty())
    return std::nullopt;
  return s;
}

// Informacion keeps the initial value. The switch has no default, so a compiler can warn when an
// enumerator is added and not mapped.
QMessageBox::Icon IconoQt(IconoDialogo icono) {
  QMessageBox::Icon i = QMessageBox::Information;
  switch (icono) {
  case IconoDialogo::Error:
    i = QMessageBox::Critical;
    break;
  case IconoDialogo::Advertencia:
    i = QMessageBox::Warning;
    break;
  case IconoDialogo::Pregunta:
    i = QMessageBox::Question;
    break;
  case IconoDialogo::Informacion:
    break;
  }
  return i;
}

} // namespace

// The first non-empty title wins: the caller's, then the one given to the constructor, then Qt's
// display name.
QString DialogosQt::Titulo(const QString &titulo) const {
  if (!titulo.isEmpty())
    return titulo;
  return tituloAplicacion_.isEmpty() ? QApplication::applicationDisplayName() : tituloAplicacion_;
}

void DialogosQt::Mensaje(IconoDialogo icono, const QString &titulo, const QString &texto) {
  QMessageBox caja(IconoQt(icono), Titulo(titulo), texto, QMessageBox::Ok,
                   QApplication::activeWindow());
  caja.exec();
}

bool DialogosQt::Confirma(IconoDialogo icono, const QString &titulo, const QString &texto) {
  QMessageBox caja(IconoQt(icono), Titulo(titulo), texto, QMessageBox::Ok | QMessageBox::Cancel,
                   QApplication::activeWindow());
  caja.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
  caja.button(QMessageBox::Cancel)->setText(QStringLiteral("Cancelar"));
  // Enter on the freshly opened box cancels, so going ahead takes a deliberate choice. Escape also
  // counts as Cancel and returns false.
  caja.setDefaultButton(QMessageBox::Cancel);
  return caja.exec() == QMessageBox::Ok;
}

bool DialogosQt::AbreCarpeta(const QString &carpeta) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(carpeta));
}

namespace {

// Expects a title already resolved by Titulo. NoButton as the default leaves the choice of default
// button to Qt. Closing the box with Escape counts as No, so only an explicit Yes returns true.
bool PreguntaSiNo(const QString &titulo, const QString &texto,
                  QMessageBox::StandardButton defecto) {
  QMessageBox caja(QMessageBox::Question, titulo, texto, QMessageBox::Yes | QMessageBox::No,
                   QApplication::activeWindow());
  caja.button(QMessageBox::Yes)->setText(QStringLiteral("&Sí"));
  caja.button(QMessageBox::No)->setText(QStringLiteral("&No"));
  if (defecto != QMessageBox::NoButton)
    caja.setDefaultButton(defecto);
  return caja.exec() == QMessageBox::Yes;
}

} // namespace

bool DialogosQt::Pregunta(const QString &titulo, const QString &texto) {
  return PreguntaSiNo(Titulo(titulo), texto, QMessageBox::NoButton);
}

bool DialogosQt::PreguntaNoPorDefecto(const QString &titulo, const QString &texto) {
  return PreguntaSiNo(Titulo(titulo), texto, QMessageBox::No);
}

std::optional<QString> DialogosQt::PideCarpeta(const QString &titulo, const QString &inicial) {
  return SiNoVacio(QFileDialog::getExistingDirectory(QApplication::activeWindow(), titulo, inicial,
                                                     QFileDialog::ShowDirsOnly));
}

std::optional<QString> DialogosQt::PideArchivoGuardar(const QString &titulo, const QString &inicial,
                                                      const QString &filtro) {
  return SiNoVacio(
      QFileDialog::getSaveFileName(QApplication::activeWindow(), titulo, inicial, filtro));
}

std::optional<QString> DialogosQt::PideArchivoAbrir(const QString &titulo, const QString &inicial,
                                                    const QString &filtro) {
  return SiNoVacio(
      QFileDialog::getOpenFileName(QApplication::activeWindow(), titulo, inicial, filtro));
}

// Every character shows as "*", at most 255 of them; "OK" and "Cancelar".
std::optional<QString> DialogosQt::PideContrasena(const QString &titulo, const QString &texto) {
  QInputDialog dialogo(QApplication::activeWindow());
  dialogo.setWindowTitle(Titulo(titulo));
  dialogo.setLabelText(texto);
  dialogo.setTextEchoMode(QLineEdit::Password);
  dialogo.setOkButtonText(QStringLiteral("OK"));
  dialogo.setCancelButtonText(QStringLiteral("Cancelar"));
  // QInputDialog has no accessor for its line edit, so it is looked up among the children; without
  // one, the length limit and the mask character are skipped.
  if (auto *edit = dialogo.findChild<QLineEdit *>()) {
    edit->setMaxLength(255);
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
  }
  // Cancel gives no value, while OK on an empty field gives an empty text; unlike the file
  // pickers, the two stay distinct.
  if (dialogo.exec() != QDialog::Accepted)
    return std::nullopt;
  return dialogo.textValue();
}
