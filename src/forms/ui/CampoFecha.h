#pragma once

#include <QDateEdit>

#include <optional>

// A date field a clerk can type a whole date into ("30/11/2026", "30112026", "1/2/2027") and
// that takes it when the typing ends (Enter, Tab, focus out): QDateEdit's own typing moves from
// section to section as it likes, so that "30/11/2026" typed over 04/01/2027 gives 04/11/2026,
// and reports every passing value. Typing into the field (after a click, after Tab, with all
// selected) is taken as free text and read when it ends; a text that is no date of the field's
// range puts the last date back. Typing into a later section selected, the arrows and the
// calendar work as in QDateEdit.
class CampoFecha : public QDateEdit {
  Q_OBJECT
public:
  explicit CampoFecha(QWidget *parent = nullptr);

  // The free text typed since the field took its last date; nothing when none.
  const std::optional<QString> &Tecleado() const { return tecleado_; }

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;

private:
  // Reads the free text typed, if any: its date, or the last date back.
  void TomaTecleado();

  std::optional<QString> tecleado_;
  QDate antes_; // the date when the free typing began
};
