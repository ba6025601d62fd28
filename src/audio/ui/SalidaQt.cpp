/*
 * Plays a stream of 16-bit samples through Qt, giving each output a thread with its own event
 * loop. Control calls are posted to that thread and block until they have run there, so the sink,
 * the byte device and the timer are touched only on it and need no lock. Audio flows the other
 * way, as the sink asks the byte device for data and that asks the stream for whole frames. The
 * one value shared across threads is the heard time, an atomic refreshed by the timer.
 */
#include "audio/ui/SalidaQt.h"

#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

// The stream's frames as the byte device the sink pulls from.
class LecturaFuente : public QIODevice {
public:
  LecturaFuente(std::shared_ptr<MotorAudio::FuenteSalida> fuente, int canales)
      : fuente_(std::move(fuente)), bytesPorCuadro_(2 * canales) {}
  // A live stream has no size and cannot seek, while QIODevice assumes random access unless told
  // otherwise.
  bool isSequential() const override { return true; }

protected:
  qint64 readData(char *datos, qint64 maximo) override {
    // Only whole frames are handed over: in stereo, a request for 4098 bytes asks the stream for
    // 1024 frames, at most 4096 bytes. Less than one frame yields 0.
    const qint64 cuadros = maximo / bytesPorCuadro_;
    if (cuadros <= 0)
      return 0;
    return fuente_->Lee(reinterpret_cast<int16_t *>(datos), cuadros) * bytesPorCuadro_;
  }
  qint64 writeData(const char *, qint64) override { return -1; }

private:
  std::shared_ptr<MotorAudio::FuenteSalida> fuente_;
  // Two bytes per Int16 sample times the channels, so 4 in stereo; it must agree with the sample
  // format set in SalidaQt.
  const qint64 bytesPorCuadro_;
};

class SalidaQt : public MotorAudio::SalidaAudio {
public:
  SalidaQt(const QAudioDevice &dispositivo, int frecuencia, int canales,
           std::shared_ptr<MotorAudio::FuenteSalida> fuente)
      : dispositivo_(dispositivo), fuente_(std::move(fuente)), canales_(canales) {
    formato_.setSampleRate(frecuencia);
    formato_.setChannelCount(canales);
    formato_.setSampleFormat(QAudioFormat::Int16);
    hilo_.setObjectName(QStringLiteral("SalidaQt"));
    hilo_.start();
    // Created without a parent, since Qt does not move an object that has one to another thread.
    // It is the target of EnHilo and the parent of what Inicia creates.
    contexto_ = new QObject;
    contexto_->moveToThread(&hilo_);
  }

  ~SalidaQt() override {
    // The order matters: the objects are deleted on their own thread while its loop still runs,
    // and the thread ends before its QThread member is destroyed.
    Detiene();
    EnHilo([this] { delete contexto_; });
    hilo_.quit();
    hilo_.wait();
  }

  bool Inicia() override {
    bool bien = false;
    // Capturing the local by reference works because EnHilo returns only after the lambda has run.
    EnHilo([this, &bien] {
      sink_ = new QAudioSink(dispositivo_, formato_, contexto_);
      lectura_ = new LecturaFuente(fuente_, canales_);
      lectura_->setParent(contexto_);
      lectura_->open(QIODevice::ReadOnly);
      sink_->start(lectura_);
      bien = sink_->error() == QAudio::NoError;
      reloj_ = new QTimer(contexto_);
      reloj_->setTimerType(Qt::PreciseTimer);
      QObject::connect(reloj_, &QTimer::timeout, contexto_, [this] { Lee(); });
      reloj_->start(4);
    });
    return bien;
  }
  void Pausa() override {
    EnHilo([this] {
      if (sink_)
        sink_->suspend();
      // Stores the position at the pause at once, instead of leaving it up to one timer period
      // old.
      Lee();
    });
  }
  void Reanuda() override {
    EnHilo([this] {
      if (sink_)
        sink_->resume();
    });
  }
  void Detiene() override {
    EnHilo([this] {
      // The last position is read while the sink still exists, and stays readable afterwards. The
      // sink goes before the device it pulls from, and the nulled pointers let the destructor call
      // this again.
      Lee();
      delete reloj_;
      reloj_ = nullptr;
      if (sink_)
        sink_->stop();
      delete sink_;
      sink_ = nullptr;
      delete lectura_;
      lectura_ = nullptr;
    });
  }
  int64_t MicrosegundosOidos() const override { return oidos_.load(); }

private:
  void Lee() {
    if (sink_)
      oidos_.store(sink_->processedUSecs());
  }
  // Runs on the sink's thread and waits for it; that thread never waits for anyone.
  template <typename F> void EnHilo(F f) {
    // The calling thread must not be the sink's own, or it would wait for itself forever.
    QMetaObject::invokeMethod(contexto_, f, Qt::BlockingQueuedConnection);
  }

  QAudioDevice dispositivo_;
  QAudioFormat formato_;
  std::shared_ptr<MotorAudio::FuenteSalida> fuente_;
  const int canales_;
  QThread hilo_;
  QObject *contexto_ = nullptr;
  QAudioSink *sink_ = nullptr;
  LecturaFuente *lectura_ = nullptr;
  QTimer *reloj_ = nullptr;
  std::atomic<int64_t> oidos_{0};
};

} // namespace

std::unique_ptr<MotorAudio::SalidaAudio>
DispositivoQt::CreaSalida(int frecuencia, int canales,
                          std::shared_ptr<MotorAudio::FuenteSalida> fuente) {
  // Besides a null device, this keeps out zero channels, which would make the frame size 0 and the
  // division in readData invalid.
  if (dispositivo_.isNull() || frecuencia <= 0 || canales <= 0)
    return {};
  return std::make_unique<SalidaQt>(dispositivo_, frecuencia, canales, std::move(fuente));
}

void RegistraDispositivosQt() {
  const QAudioDevice predeterminado = QMediaDevices::defaultAudioOutput();
  std::vector<std::shared_ptr<MotorAudio::DispositivoSalida>> lista;
  // The default is recognised by its id, as the list holds separate device objects.
  for (const QAudioDevice &d : QMediaDevices::audioOutputs())
    lista.push_back(std::make_shared<DispositivoQt>(d, d.id() == predeterminado.id()));
  MotorAudio::RegistraDispositivos(std::move(lista));
}

void QuitaDispositivosQt() {
  MotorAudio::RegistraDispositivos({});
}
