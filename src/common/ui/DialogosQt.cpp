/*
 * Shows messages, questions and prompts as modal Qt dialogs, each call blocking until the user
 * answers. Message, question and password titles pass through Titulo, which fills in an empty one;
 * the file and folder pickers hand theirs to Qt unchanged. Being widgets, they need a QApplication
 * and must run on its GUI thread.
 */
#include "common/ui/DialogosQt.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Qt's pickers return an empty string when cancelled, which becomes "no answer" here.
std::optional<QString> SiNoVacio(const QString &s) {
  if (s.isEmpty())
    return std::nullopt;
  return s;
}

} // namespace

QString DialogosQt::Titulo(const QString &titulo) const {
  if (!titulo.isEmpty())
    return titulo;
  // The display name is read on each call, so a later change to it shows in the next dialog.
  return tituloAplicacion_.isEmpty() ? QApplication::applicationDisplayName() : tituloAplicacion_;
}

void DialogosQt::Mensaje(IconoDialogo icono, const QString &titulo, const QString &texto) {
  // Information is the starting value, so its case below has nothing to set.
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
  QMessageBox caja(i, Titulo(titulo), texto, QMessageBox::Ok, QApplication::activeWindow());
  caja.exec();
}

bool DialogosQt::Pregunta(const QString &titulo, const QString &texto) {
  QMessageBox caja(QMessageBox::Question, Titulo(titulo), texto, QMessageBox::Yes | QMessageBox::No,
                   QApplication::activeWindow());
  // The captions are set by hand so that they read in Spanish whatever translations Qt has loaded.
  caja.button(QMessageBox::Yes)->setText(QStringLiteral("&Sí"));
  caja.button(QMessageBox::No)->setText(QStringLiteral("&No"));
  // Closing the box or pressing Escape does not give Yes, so it counts as a no.
  return caja.exec() == QMessageBox::Yes;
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

std::optional<QString> DialogosQt::PideContrasena(const QString &titulo, const QString &texto) {
  bool ok = false;
  const QString r = QInputDialog::getText(QApplication::activeWindow(), Titulo(titulo), texto,
                                          QLineEdit::Password, QString(), &ok);
  // The flag, not the text, tells a cancel apart: an empty password that was accepted is returned
  // as an empty string.
  if (!ok)
    return std::nullopt;
  return r;
}
