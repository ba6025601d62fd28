#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// An installation that replaces files keeps a journal in the program folder, so that a program
// killed half-way (kill -9, a crash, a power cut) leaves no mix of old and new files: the next
// start, or the next `fedatos-cli actualizaciones`, finishes the installation or puts every old
// file back, and removes every new copy left beside its destination.
//
// The journal holds one JSON object a line. Each new copy is noted before it is created
// ({"nuevo": copy, "destino": file}); once every copy is written and checked, one line lists
// every change ({"confirma": [{"destino", "nuevo", "respaldo"}, ...]}) and reaches the disk
// before the first installed file is touched. While its installation runs the journal is held
// locked (flock), so another program never takes a live installation for an interrupted one.

// The journal's path: "actualizacion-en-curso.diario" in the program folder.
QString ArchivoDiarioInstalacion();

// One file of an installation.
struct PasoInstalacion {
  QString destino;  // the installed file
  QString nuevo;    // its new copy, beside it
  QString respaldo; // where the old file goes; empty when there is none
};

class DiarioInstalacion {
public:
  DiarioInstalacion() = default;
  ~DiarioInstalacion();
  DiarioInstalacion(const DiarioInstalacion &) = delete;
  DiarioInstalacion &operator=(const DiarioInstalacion &) = delete;

  // Starts the journal. One left by an interrupted installation is first put right; false (with
  // `error`) when another installation is running on this program folder or the journal cannot
  // be written.
  bool Abre(QString &error);
  bool abierto() const { return fd_ >= 0; }
  // Notes a new copy before it is created.
  bool AnotaNuevo(const QString &nuevo, const QString &destino, QString &error);
  // Notes every change and flushes the journal to the disk; then files may be replaced.
  bool AnotaConfirmacion(const QList<PasoInstalacion> &pasos, QString &error);
  // The installation is whole, or undone: the journal goes.
  void Termina();

private:
  bool EscribeLinea(const QByteArray &linea, bool aDisco, QString &error);

  int fd_ = -1;
};

// What RecuperaInstalacionInterrumpida found and did.
struct RecuperacionInstalacion {
  bool habia = false;     // a journal of an interrupted installation was there
  bool ocupada = false;   // another program is installing now: nothing was touched
  bool terminada = false; // finished; otherwise undone
  int archivos = 0;       // files of a confirmed installation
  QStringList problemas;  // what could not be put right, for the user
  QString mensaje;        // one line for the user (empty when there was nothing to do)
};

// Finishes or undoes the installation whose journal is in the program folder, when the program
// that ran it is gone: finished when every new copy was ready (the journal's confirmation was
// written), undone otherwise or when finishing fails. Every new copy it names is removed. The
// activity log says what was done. Cheap when there is no journal.
RecuperacionInstalacion RecuperaInstalacionInterrumpida();
