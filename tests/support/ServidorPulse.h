#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A private PulseAudio server for one test run: its own runtime folder and socket in a
// temporary folder, one null sink ("nulo", 44100 Hz mono) as the only output, stopped in the
// destructor. Point the program at it with PULSE_SERVER=Servidor() before Qt Multimedia
// starts. Grabacion records the sink's monitor with parec, as a listener would hear it.
class ServidorPulse {
public:
  ServidorPulse();
  ~ServidorPulse();
  ServidorPulse(const ServidorPulse &) = delete;
  ServidorPulse &operator=(const ServidorPulse &) = delete;

  bool activo() const { return activo_; }
  QString error() const { return error_; }
  // "unix:<socket>"
  QString Servidor() const;
  static constexpr int Frecuencia = 44100;

  // A recording of the monitor, raw signed 16-bit mono at Frecuencia.
  class Grabacion {
  public:
    explicit Grabacion(const ServidorPulse &servidor);
    ~Grabacion();
    // True once the first captured samples arrived.
    bool EsperaInicio(int ms = 5000);
    // Lets the capture's wall-clock time be estimated: call often while it runs.
    void Anota();
    void Termina();
    QByteArray Muestras() const;
    // Milliseconds of the test's clock (reloj) at which captured sample 0 was heard, from the
    // pairs of clock time and bytes captured noted with Anota (the earliest estimate wins:
    // any later write only adds delay).
    double InicioMs() const;
    const QElapsedTimer &reloj() const { return reloj_; }

  private:
    QString archivo_;
    QProcess parec_;
    QElapsedTimer reloj_;
    QList<QPair<qint64, qint64>> notas_; // ns of the clock, bytes in the file
  };

private:
  QTemporaryDir dir_;
  QProcess servidor_;
  bool activo_ = false;
  QString error_;
};

// Times (seconds from the start of raw s16 mono samples at `frecuencia`) where loud marks begin:
// the first sample reaching `umbral` after at least `silencioMinimo` seconds below it.
QList<double> MarcasEnMuestras(const QByteArray &muestras, int frecuencia, double umbral = 0.5,
                               double silencioMinimo = 0.2);
