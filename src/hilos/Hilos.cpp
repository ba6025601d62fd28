/*
 * Tells whether the caller is on the application's thread and, if not, sends a function there
 * through the event loop and blocks until it finishes, bringing any exception back.
 */
#include "hilos/Hilos.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <exception>

#include "hilos/Traspaso.h"

bool EsHiloPrincipal() {
  const QCoreApplication *app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

void EjecutaEnHiloPrincipal(const std::function<void()> &f) {
  if (EsHiloPrincipal()) {
    f();
    return;
  }
  // An exception must not escape into the main thread's event loop: it is carried back.
  std::exception_ptr error;
  // Capturing locals by reference holds only because the blocking connection keeps this frame
  // alive until the lambda ends.
  QMetaObject::invokeMethod(QCoreApplication::instance(), Traspasa([&f, &error] {
                              try {
                                f();
                              } catch (...) {
                                error = std::current_exception();
                              }
                            }),
                            Qt::BlockingQueuedConnection);
  if (error)
    std::rethrow_exception(error);
}
