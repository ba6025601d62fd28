#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <exception>
#include <functional>
#include <memory>

#include "hilos/Cancelacion.h"

// Runs work that waits on a server, a process or a disk on a thread of its own, so that the
// window stays live. The work returns what to do with its result; that comes back to this
// object's thread as a queued call carrying the request id and is applied only while the
// request is still the current one: a result for an older or cancelled request is dropped.
// An exception thrown by the work is carried back and thrown where the result is applied.
//
// The work runs with its own Cancelacion (see DebeDetenerse). Cancela() asks the current
// request to stop and waits for its result (a batch ends its clip and reports what it made);
// Abandona() stops waiting at once, drops its result and its late progress calls and
// messages, and lets the thread end on its own (a blocked server call ends at its timeout).
// The destructor abandons everything and waits for the threads.
class TrabajoEnHilo : public QObject {
  Q_OBJECT

public:
  using Aplicacion = std::function<void()>;
  using Trabajo = std::function<Aplicacion()>;

  explicit TrabajoEnHilo(QObject *parent = nullptr);
  ~TrabajoEnHilo() override;

  // Starts `trabajo` as a new request (an earlier one still running is abandoned) and returns
  // its id. `terminado` follows once the result was applied (or the work threw), on this
  // object's thread, only for a request that is still current.
  quint64 Inicia(Trabajo trabajo);
  quint64 Actual() const { return actual_; }
  bool Ocupado() const { return ocupado_; }
  void Cancela();
  void Abandona();
  // How a result is applied: by default directly, an exception written to the log. The
  // window passes its general error report.
  using Protector = std::function<void(const std::function<void()> &)>;
  void AsignaProtector(Protector protector) { protector_ = std::move(protector); }
  // Threads still running (abandoned ones included).
  int HilosVivos() const;
  // Waits up to `ms` milliseconds for every thread to end; true when none is left.
  bool EsperaHilos(int ms);

Q_SIGNALS:
  // The current request ended (its result applied, or its exception reported), or was
  // abandoned.
  void terminado(quint64 peticion, bool abandonado);

private:
  void Entrega(quint64 peticion, const Aplicacion &aplica, std::exception_ptr error);

  quint64 actual_ = 0;
  bool ocupado_ = false;
  std::shared_ptr<Cancelacion> cancelacion_;
  Protector protector_;
  QList<QPointer<QThread>> hilos_;
};
