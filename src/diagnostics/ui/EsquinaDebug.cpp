/*
 * Lets a left mouse release in a panel's top-left corner run a callback behind the password guard.
 * An event filter watches the panel, tests the point and asks for authorisation before each call.
 */
#include "diagnostics/ui/EsquinaDebug.h"

#include <QMouseEvent>
#include <QWidget>

#include "diagnostics/ClaveDebug.h"
#include "forms/ui/ReporteErrores.h"

namespace {

class FiltroEsquinaDebug : public QObject {
public:
  FiltroEsquinaDebug(QWidget *panel, std::function<void()> abre)
      : QObject(panel), abre_(std::move(abre)) {}

protected:
  bool eventFilter(QObject *objeto, QEvent *evento) override {
    if (evento->type() == QEvent::MouseButtonRelease) {
      const auto *raton = static_cast<QMouseEvent *>(evento);
      const QPoint p = raton->position().toPoint();
      // The point is relative to the panel, and where the button was pressed does not count.
      if (raton->button() == Qt::LeftButton && EnEsquinaDebug(p.x(), p.y()))
        EjecutaProtegido(
            [this] {
              if (AutorizaDebug())
                abre_();
            },
            QStringLiteral("pnlBotonesClick"));
    }
    // The release is not swallowed, so the panel still handles it as usual.
    return QObject::eventFilter(objeto, evento);
  }

private:
  std::function<void()> abre_;
};

} // namespace

void InstalaEsquinaDebug(QWidget *panel, std::function<void()> abre) {
  panel->installEventFilter(new FiltroEsquinaDebug(panel, std::move(abre)));
}
