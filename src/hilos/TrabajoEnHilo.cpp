#include "hilos/TrabajoEnHilo.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include "common/Errores.h"
#include "hilos/Traspaso.h"
#include "registro/kvnDebugUtils.h"

TrabajoEnHilo::TrabajoEnHilo(QObject *parent) : QObject(parent) {}

TrabajoEnHilo::~TrabajoEnHilo() {
  Abandona();
  EsperaHilos(-1);
  for (const QPointer<QThread> &h : hilos_)
    delete h.data(); // finished; their deleteLater would come after this object
}

quint64 TrabajoEnHilo::Inicia(Trabajo trabajo) {
  Abandona();
  const quint64 peticion = ++actual_;
  ocupado_ = true;
  cancelacion_ = std::make_shared<Cancelacion>();
  QThread *hilo = CreaHilo([this, peticion, c = cancelacion_, trabajo = std::move(trabajo)] {
    const CancelacionEnHilo enHilo(c);
    Aplicacion aplica;
    std::exception_ptr error;
    try {
      aplica = trabajo();
    } catch (...) {
      error = std::current_exception();
    }
    // Queued to this object's thread; the destructor waits for this thread first.
    QMetaObject::invokeMethod(
        this, Traspasa([this, peticion, aplica, error] { Entrega(peticion, aplica, error); }),
        Qt::QueuedConnection);
  });
  hilo->setObjectName(QStringLiteral("TrabajoEnHilo_%1").arg(peticion));
  connect(hilo, &QThread::finished, hilo, &QObject::deleteLater);
  hilos_.removeAll(nullptr);
  hilos_.append(hilo);
  hilo->start();
  return peticion;
}

void TrabajoEnHilo::Entrega(quint64 peticion, const Aplicacion &aplica, std::exception_ptr error) {
  if (peticion != actual_ || !ocupado_)
    return; // an abandoned request's result
  ocupado_ = false;
  const auto aplicaResultado = [&] {
    if (error)
      std::rethrow_exception(error);
    if (aplica)
      aplica();
  };
  if (protector_) {
    protector_(aplicaResultado);
  } else {
    try {
      aplicaResultado();
    } catch (const std::exception &e) {
      EscribeLog(QStringLiteral("TrabajoEnHilo: ") + MensajeDeError(e));
    }
  }
  Q_EMIT terminado(peticion, false);
}

void TrabajoEnHilo::Cancela() {
  if (ocupado_)
    cancelacion_->Cancela();
}

void TrabajoEnHilo::Abandona() {
  if (!ocupado_)
    return;
  cancelacion_->Abandona();
  ocupado_ = false;
  Q_EMIT terminado(actual_, true);
}

int TrabajoEnHilo::HilosVivos() const {
  int vivos = 0;
  for (const QPointer<QThread> &h : hilos_)
    vivos += h && !h->isFinished() ? 1 : 0;
  return vivos;
}

bool TrabajoEnHilo::EsperaHilos(int ms) {
  const QDeadlineTimer limite(ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                     : QDeadlineTimer(ms));
  for (const QPointer<QThread> &h : hilos_) {
    // An abandoned thread may be waiting on the main thread for a message or a progress bar
    // that it will now drop: those calls are let through while waiting.
    while (h && !h->wait(20)) {
      QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
      if (limite.hasExpired())
        return false;
    }
  }
  return true;
}
