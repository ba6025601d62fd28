#include "forms/ui/DialogosQt.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSet>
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

// A box closes on a key's press; its release, and the presses the key repeats while held, would
// then reach the window behind it: Enter on "El reporte fue generado." went on to open the
// focused row's editor, which acts on Enter's release, and the keys after it typed into that
// editor. While a box is open every key pressed is noted; the keys still held when it closes
// are kept from every window until they are released.
class TeclasRetenidas : public QObject {
public:
  explicit TeclasRetenidas(QSet<int> teclas) : teclas_(std::move(teclas)) {
    qApp->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject *objeto, QEvent *event) override {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease &&
        event->type() != QEvent::ShortcutOverride)
      return QObject::eventFilter(objeto, event);
    const auto *tecla = static_cast<QKeyEvent *>(event);
    if (!teclas_.contains(tecla->key()))
      return QObject::eventFilter(objeto, event);
    // A new press of the key is the clerk's next one: it goes through.
    if (event->type() != QEvent::KeyRelease && !tecla->isAutoRepeat()) {
      Suelta(tecla->key());
      return QObject::eventFilter(objeto, event);
    }
    if (event->type() == QEvent::KeyRelease && !tecla->isAutoRepeat())
      Suelta(tecla->key());
    return true;
  }

private:
  void Suelta(int tecla) {
    teclas_.remove(tecla);
    if (teclas_.isEmpty()) {
      qApp->removeEventFilter(this);
      deleteLater();
    }
  }

  QSet<int> teclas_;
};

} // namespace

VigiaTeclas::VigiaTeclas() {
  qApp->installEventFilter(this);
}

VigiaTeclas::~VigiaTeclas() {
  qApp->removeEventFilter(this);
  if (!pulsadas_.isEmpty())
    new TeclasRetenidas(pulsadas_);
}

bool VigiaTeclas::eventFilter(QObject *objeto, QEvent *event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    const auto *tecla = static_cast<QKeyEvent *>(event);
    if (!tecla->isAutoRepeat()) {
      if (event->type() == QEvent::KeyPress)
        pulsadas_.insert(tecla->key());
      else
        pulsadas_.remove(tecla->key());
    }
  }
  return QObject::eventFilter(objeto, event);
}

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
  const VigiaTeclas vigia;
  caja.exec();
}

bool DialogosQt::Confirma(IconoDialogo icono, const QString &titulo, const QString &texto) {
  QMessageBox caja(IconoQt(icono), Titulo(titulo), texto, QMessageBox::Ok | QMessageBox::Cancel,
                   QApplication::activeWindow());
  caja.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
  caja.button(QMessageBox::Cancel)->setText(QStringLiteral("Cancelar"));
  caja.setDefaultButton(QMessageBox::Cancel);
  const VigiaTeclas vigia;
  return caja.exec() == QMessageBox::Ok;
}

bool DialogosQt::AbreCarpeta(const QString &carpeta) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(carpeta));
}

namespace {

bool PreguntaSiNo(const QString &titulo, const QString &texto,
                  QMessageBox::StandardButton defecto) {
  QMessageBox caja(QMessageBox::Question, titulo, texto, QMessageBox::Yes | QMessageBox::No,
                   QApplication::activeWindow());
  caja.button(QMessageBox::Yes)->setText(QStringLiteral("&Sí"));
  caja.button(QMessageBox::No)->setText(QStringLiteral("&No"));
  if (defecto != QMessageBox::NoButton)
    caja.setDefaultButton(defecto);
  const VigiaTeclas vigia;
  return caja.exec() == QMessageBox::Yes;
}

} // namespace

bool DialogosQt::Pregunta(const QString &titulo, const QString &texto) {
  return PreguntaSiNo(Titulo(titulo), texto, QMessageBox::NoButton);
}

bool DialogosQt::PreguntaNoPorDefecto(const QString &titulo, const QString &texto) {
  return PreguntaSiNo(Titulo(titulo), texto, QMessageBox::No);
}

namespace {

// Qt's file dialog writes a file's date in the system's short format ("4 Jan", "04/01/27"):
// ours is the program's, dd/MM/yyyy hh:mm.
class FechasDeArchivos : public QIdentityProxyModel {
public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex &indice, int rol) const override {
    // Column 3 of QFileSystemModel is the modification date.
    if (rol == Qt::DisplayRole && indice.column() == 3)
      if (const auto *archivos = qobject_cast<const QFileSystemModel *>(sourceModel()))
        return archivos->lastModified(mapToSource(indice))
            .toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    return QIdentityProxyModel::data(indice, rol);
  }
};

// The file dialog of the static QFileDialog functions, with our dates.
std::optional<QString> PideConDialogo(const QString &titulo, const QString &inicial,
                                      const QString &filtro, QFileDialog::FileMode modo,
                                      QFileDialog::AcceptMode aceptar) {
  QFileDialog dialogo(QApplication::activeWindow(), titulo, inicial, filtro);
  dialogo.setFileMode(modo);
  dialogo.setAcceptMode(aceptar);
  if (modo == QFileDialog::Directory)
    dialogo.setOption(QFileDialog::ShowDirsOnly);
  dialogo.setProxyModel(new FechasDeArchivos(&dialogo));
  if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty())
    return std::nullopt;
  return SiNoVacio(dialogo.selectedFiles().constFirst());
}

} // namespace

std::optional<QString> DialogosQt::PideCarpeta(const QString &titulo, const QString &inicial) {
  const VigiaTeclas vigia;
  return PideConDialogo(titulo, inicial, {}, QFileDialog::Directory, QFileDialog::AcceptOpen);
}

std::optional<QString> DialogosQt::PideArchivoGuardar(const QString &titulo, const QString &inicial,
                                                      const QString &filtro) {
  const VigiaTeclas vigia;
  return PideConDialogo(titulo, inicial, filtro, QFileDialog::AnyFile, QFileDialog::AcceptSave);
}

std::optional<QString> DialogosQt::PideArchivoAbrir(const QString &titulo, const QString &inicial,
                                                    const QString &filtro) {
  const VigiaTeclas vigia;
  return PideConDialogo(titulo, inicial, filtro, QFileDialog::ExistingFile,
                        QFileDialog::AcceptOpen);
}

// Every character shows as "*", at most 255 of them; "OK" and "Cancelar".
std::optional<QString> DialogosQt::PideContrasena(const QString &titulo, const QString &texto) {
  QInputDialog dialogo(QApplication::activeWindow());
  dialogo.setWindowTitle(Titulo(titulo));
  dialogo.setLabelText(texto);
  dialogo.setTextEchoMode(QLineEdit::Password);
  dialogo.setOkButtonText(QStringLiteral("OK"));
  dialogo.setCancelButtonText(QStringLiteral("Cancelar"));
  if (auto *edit = dialogo.findChild<QLineEdit *>()) {
    edit->setMaxLength(255);
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
  }
  const VigiaTeclas vigia;
  if (dialogo.exec() != QDialog::Accepted)
    return std::nullopt;
  return dialogo.textValue();
}
