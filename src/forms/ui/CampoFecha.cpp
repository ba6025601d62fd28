#include "forms/ui/CampoFecha.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

CampoFecha::CampoFecha(QWidget *parent) : QDateEdit(parent) {
  setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  // The date changes when the typing ends, not at each key.
  setKeyboardTracking(false);
}

void CampoFecha::TomaTecleado() {
  if (!tecleado_)
    return;
  const QString texto = tecleado_->trimmed();
  tecleado_.reset();
  for (const QString &formato : {QStringLiteral("d/M/yyyy"), QStringLiteral("ddMMyyyy")}) {
    const QDate d = QDate::fromString(texto, formato);
    if (d.isValid() && d >= minimumDate() && d <= maximumDate()) {
      setDate(d);
      lineEdit()->setText(textFromDateTime(dateTime()));
      return;
    }
  }
  // Not a date: the one before the typing stays, shown again.
  QApplication::beep();
  setDate(antes_);
  lineEdit()->setText(textFromDateTime(dateTime()));
}

void CampoFecha::keyPressEvent(QKeyEvent *event) {
  const QString t = event->text();
  const bool deFecha = t.size() == 1 && (t[0].isDigit() || t[0] == u'/' || t[0] == u'-');
  // A later section selected (after Tab, or a double click) is typed into as QDateEdit does;
  // anything else (the whole text or the first section selected, or just the cursor after a
  // click) starts a whole date.
  const bool fechaEntera = !lineEdit()->hasSelectedText() || lineEdit()->selectionStart() == 0;
  if (deFecha && (tecleado_ || fechaEntera)) {
    if (!tecleado_)
      antes_ = date();
    tecleado_ = tecleado_.value_or(QString()) + (t[0] == u'-' ? QStringLiteral("/") : t);
    lineEdit()->setText(*tecleado_);
    event->accept();
    return;
  }
  if (tecleado_ && event->key() == Qt::Key_Backspace) {
    tecleado_->chop(1);
    lineEdit()->setText(*tecleado_);
    event->accept();
    return;
  }
  if (tecleado_ && event->key() == Qt::Key_Escape) {
    tecleado_.reset();
    setDate(antes_);
    lineEdit()->setText(textFromDateTime(dateTime()));
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
    TomaTecleado();
  QDateEdit::keyPressEvent(event);
}

void CampoFecha::focusOutEvent(QFocusEvent *event) {
  TomaTecleado();
  QDateEdit::focusOutEvent(event);
}
