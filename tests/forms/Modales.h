#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>
#include <memory>

// Runs `accion` on the next modal window of class T once it is shown, from the event loop that
// the window's exec() runs. The answer tells whether it ran; the watch ends when the answer is
// dropped, so keep it for as long as the window may appear.
template <class T> [[nodiscard]] std::shared_ptr<bool> AlAparecer(std::function<void(T *)> accion) {
  auto hecho = std::make_shared<bool>(false);
  std::weak_ptr<bool> vigilado = hecho;
  auto *reloj = new QTimer(qApp);
  reloj->setInterval(5);
  QObject::connect(reloj, &QTimer::timeout, reloj, [reloj, accion, vigilado] {
    const auto estado = vigilado.lock();
    auto *w = qobject_cast<T *>(QApplication::activeModalWidget());
    if (estado && (!w || !w->isVisible()))
      return;
    reloj->stop();
    reloj->deleteLater();
    if (!estado)
      return;
    *estado = true;
    accion(w);
  });
  reloj->start();
  return hecho;
}
