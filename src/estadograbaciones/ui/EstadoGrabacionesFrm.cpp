/*
 * Shows the state of a station's recordings in a dialog while a worker thread reads them. The
 * first show starts the worker; Trabaja reads the commercials and the archive's structure, then
 * looks for silences, and posts snapshots that Recibe draws on the window's thread. Its last post
 * runs Termina, which joins the thread and announces the end. Closing or destroying the window
 * goes through Detiene instead, which abandons the look and waits for the worker, since that
 * thread uses the dialog's members. Widgets are touched only on the window's thread.
 */
#include "estadograbaciones/ui/EstadoGrabacionesFrm.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QThread>
#include <QVBoxLayout>

#include "audio/ui/FedatosPlayer.h"
#include "estadograbaciones/ComercialesCabina.h"
#include "estadograbaciones/RevisionGrabaciones.h"
#include "estadograbaciones/ui/CuadriculaEstado.h"
#include "hilos/Cancelacion.h"
#include "hilos/Dialogos.h"
#include "texto/Formatos.h"

namespace {

QString Rango(QDate desde, QDate hasta) {
  const QString d = desde.toString(QStringLiteral("dd/MM/yyyy"));
  return desde == hasta
             ? d
             : QStringLiteral("del %1 al %2").arg(d, hasta.toString(QStringLiteral("dd/MM/yyyy")));
}

QString ResumenCorto(const EstadoArchivo &e) {
  int fallas = 0;
  // EsFalla's result is added as 0 or 1, so problems that do not count as failures leave the total
  // alone. With a total of 0 the commercials are not mentioned at all.
  for (const ProblemaGrabacion &p : e.problemas)
    fallas += EsFalla(p.estado);
  if (fallas == 0)
    return QStringLiteral("Nada falta: %1 grabaciones revisadas.").arg(e.grabaciones);
  return QStringLiteral("%1 %2; %3 comerciales sin prueba.")
      .arg(fallas)
      .arg(fallas == 1 ? QStringLiteral("problema") : QStringLiteral("problemas"))
      .arg(e.ComercialesSinPrueba());
}

} // namespace

// The parameter is moved from here, so the body reads the member peticion_. The worker copies that
// member later, and nothing changes it after construction.
TfrmEstadoGrabaciones::TfrmEstadoGrabaciones(PeticionEstadoGrabaciones peticion, QWidget *parent)
    : QDialog(parent), peticion_(std::move(peticion)) {
  setObjectName(QStringLiteral("frmEstadoGrabaciones"));
  setWindowTitle(QStringLiteral("Estado de las grabaciones"));
  auto *columna = new QVBoxLayout(this);
  auto *titulo = new QLabel(QStringLiteral("%1, %2").arg(peticion_.estacion.nombre,
                                                         Rango(peticion_.desde, peticion_.hasta)),
                            this);
  titulo->setObjectName(QStringLiteral("lblTitulo"));
  QFont negrita = titulo->font();
  negrita.setBold(true);
  titulo->setFont(negrita);
  columna->addWidget(titulo);

  cuadricula_ = new CuadriculaEstado(this);
  EstadoArchivo vacio;
  vacio.desde = peticion_.desde;
  vacio.hasta = peticion_.hasta;
  // Until the containers are read every hour is still to be looked at.
  for (QDate d = peticion_.desde; d <= peticion_.hasta; d = d.addDays(1))
    for (int h = 0; h < 24; ++h)
      vacio.horas.append({FechaHora::de(d, QTime(h, 0)), EstadoTramo::Futura, {}, 0, false});
  cuadricula_->AsignaEstado(vacio);
  auto *desplazable = new QScrollArea(this);
  desplazable->setWidget(cuadricula_);
  desplazable->setWidgetResizable(false);
  // The area asks for the grid's size up to 1000 by 640 pixels and scrolls beyond that: 31 days
  // need 830 pixels plus 4, so the minimum height stays at 640.
  desplazable->setMinimumWidth(std::min(cuadricula_->sizeHint().width() + 24, 1000));
  desplazable->setMinimumHeight(std::min(cuadricula_->sizeHint().height() + 4, 640));
  columna->addWidget(desplazable, 1);

  auto *avance = new QHBoxLayout;
  lblAvance_ = new QLabel(QStringLiteral("Leyendo los contenedores ..."), this);
  lblAvance_->setObjectName(QStringLiteral("lblAvance"));
  progreso_ = new QProgressBar(this);
  progreso_->setObjectName(QStringLiteral("pbSilencios"));
  // A range of 0 to 0 makes the bar a busy indicator until Recibe brings a total.
  progreso_->setRange(0, 0);
  btnCancelar_ = new QPushButton(QStringLiteral("Cancelar"), this);
  btnCancelar_->setObjectName(QStringLiteral("btnCancelar"));
  avance->addWidget(lblAvance_, 1);
  avance->addWidget(progreso_);
  avance->addWidget(btnCancelar_);
  columna->addLayout(avance);

  auto *botones = new QHBoxLayout;
  btnGuardarImagen_ = new QPushButton(QStringLiteral("Guardar imagen"), this);
  btnGuardarImagen_->setObjectName(QStringLiteral("btnGuardarImagen"));
  auto *cerrar = new QPushButton(QStringLiteral("Cerrar"), this);
  cerrar->setObjectName(QStringLiteral("btnCerrar"));
  botones->addStretch(1);
  botones->addWidget(btnGuardarImagen_);
  botones->addWidget(cerrar);
  columna->addLayout(botones);

  // This only asks for the stop and returns at once. The text stays until the worker notices and
  // its closing message reaches Termina.
  connect(btnCancelar_, &QPushButton::clicked, this, [this] {
    if (cancelacion_)
      cancelacion_->Cancela();
    lblAvance_->setText(QStringLiteral("Cancelando ..."));
  });
  connect(btnGuardarImagen_, &QPushButton::clicked, this, &TfrmEstadoGrabaciones::GuardarImagen);
  connect(cerrar, &QPushButton::clicked, this, &QDialog::close);
  connect(cuadricula_, &CuadriculaEstado::horaActivada, this, [this](FechaHora momento) {
    ReproduceGrabacion(
        peticion_.rutaGrabalia, peticion_.dispositivo, [] { return new TFrmFedatosPlayer; },
        momento);
  });
}

TfrmEstadoGrabaciones::~TfrmEstadoGrabaciones() {
  Detiene();
}

void TfrmEstadoGrabaciones::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // A window can be shown more than once, after being hidden for instance; the look is started
  // only the first time.
  if (!iniciado_) {
    iniciado_ = true;
    Inicia();
  }
}

void TfrmEstadoGrabaciones::closeEvent(QCloseEvent *event) {
  Detiene();
  QDialog::closeEvent(event);
}

// Abandoning comes before the wait, which would otherwise last as long as the whole look. It
// blocks the window's thread until the worker returns. After Termina hilo_ is already null and
// there is nothing to do, so closing and then destroying is fine.
void TfrmEstadoGrabaciones::Detiene() {
  if (!hilo_)
    return;
  cancelacion_->Abandona();
  hilo_->wait();
  delete hilo_;
  hilo_ = nullptr;
}

void TfrmEstadoGrabaciones::Inicia() {
  // Shared, because the worker and the calls it has queued hold it too and may still ask it after
  // the window has let go.
  cancelacion_ = std::make_shared<Cancelacion>();
  hilo_ = QThread::create([this, c = cancelacion_] { Trabaja(c); });
  hilo_->start();
}

// On the worker: everything that reads a disk or the booth. What it learns reaches the window
// through queued calls, dropped once the window is gone or the look was abandoned.
void TfrmEstadoGrabaciones::Trabaja(std::shared_ptr<Cancelacion> c) {
  CancelacionEnHilo enHilo(c);
  const PeticionEstadoGrabaciones p = peticion_;
  // Abandonment is tested twice: on the worker before posting, and again when the call runs,
  // because the window may have been closed in between. Widgets must be reached only from inside
  // `f`, never from the worker directly.
  const auto envia = [this, c](std::function<void()> f) {
    if (!c->Abandonada())
      QMetaObject::invokeMethod(
          this,
          [c, f] {
            if (!c->Abandonada())
              f();
          },
          Qt::QueuedConnection);
  };
  QString errorRegistro;
  QList<EventoReporte> comerciales;
  if (p.leeComerciales)
    comerciales = p.leeComerciales(&errorRegistro);
  CacheEstado cache;
  RevisionGrabaciones r(p.rutaGrabalia, p.desde, p.hasta, LeeOpcionesSilencio(),
                        FechaHora::deQDateTime(QDateTime::currentDateTime()), &cache);
  // The reviewer is not given the commercials, so they are assigned again to each snapshot. The
  // result is a copy that the queued call carries to the window.
  const auto estado = [&] {
    EstadoArchivo e = r.Estado();
    AsignaComerciales(e, comerciales);
    return e;
  };
  if (!r.LeeEstructura()) {
    // No state is sent in this case, so the grid keeps the placeholder hours it was opened with.
    envia([this] { Termina(QStringLiteral("Se canceló antes de leer todas las grabaciones.")); });
    return;
  }
  const int total = r.Pendientes();
  envia([this, e = estado(), total] { Recibe(e, 0, total); });
  QElapsedTimer reloj;
  reloj.start();
  // Returning false from the callback stops the scan. The last recording gets its snapshot even
  // when less than 200 ms have passed, so the count shown reaches the total.
  const bool completo = r.EscaneaSilencios(0, [&](int, int hechas, int todas) {
    // The cells are drawn again a few times a second, not for every recording.
    if (hechas == todas || reloj.elapsed() >= 200) {
      reloj.restart();
      envia([this, e = estado(), hechas, todas] { Recibe(e, hechas, todas); });
    }
    return !DebeDetenerse();
  });
  const EstadoArchivo final = estado();
  QString texto = completo ? ResumenCorto(final)
                           : QStringLiteral("Se canceló la búsqueda de silencios: las horas "
                                            "rayadas no se revisaron. ") +
                                 ResumenCorto(final);
  // A log that cannot be read does not stop the look: the hours are still reviewed, and the
  // closing text says that the commercials were not counted.
  if (!errorRegistro.isEmpty())
    texto += QStringLiteral(" No se leyó el registro de la cabina (%1): los comerciales no se "
                            "cuentan.")
                 .arg(errorRegistro);
  // The bar's own maximum is passed as both done and total, which fills the bar even after a
  // cancel and keeps Recibe from writing a "Buscando silencios" text. The maximum is read inside
  // the queued call because the bar belongs to the window's thread.
  envia([this, final, texto] {
    Recibe(final, progreso_->maximum(), progreso_->maximum());
    Termina(texto);
  });
}

void TfrmEstadoGrabaciones::Recibe(const EstadoArchivo &estado, int hechas, int total) {
  cuadricula_->AsignaEstado(estado);
  // A maximum of 0 would turn the bar back into a busy indicator. With nothing to scan the range
  // is 0 to 1 and the value 1, a full bar.
  progreso_->setRange(0, std::max(total, 1));
  progreso_->setValue(total == 0 ? 1 : hechas);
  if (total > 0 && hechas < total)
    lblAvance_->setText(
        QStringLiteral("Buscando silencios: %1 de %2 grabaciones ...").arg(hechas).arg(total));
}

void TfrmEstadoGrabaciones::Termina(const QString &texto) {
  // Called from the worker's last post, so the wait is only for the thread to finish returning.
  // The thread is gone before terminado is emitted, and whoever listens finds Trabajando() false.
  if (hilo_) {
    hilo_->wait();
    delete hilo_;
    hilo_ = nullptr;
  }
  lblAvance_->setText(texto);
  btnCancelar_->setEnabled(false);
  Q_EMIT terminado();
}

bool TfrmEstadoGrabaciones::GuardaImagen(const QString &archivo, QString &error) const {
  // The grab takes the whole widget, including the rows scrolled out of view. QSaveFile writes
  // aside and puts the file in place only at commit, which is not reached if encoding the image
  // failed, so an earlier file of that name survives.
  const QImage imagen = cuadricula_->grab().toImage();
  QSaveFile f(archivo);
  if (!f.open(QIODevice::WriteOnly) || !imagen.save(&f, "PNG") || !f.commit()) {
    error = f.errorString();
    return false;
  }
  return true;
}

void TfrmEstadoGrabaciones::GuardarImagen() {
  // The suggested name carries the first day, and the last one after an underscore only when the
  // range is longer than a day.
  const QString inicial =
      QStringLiteral("estado_grabaciones_%1.png")
          .arg(peticion_.desde.toString(QStringLiteral("yyyyMMdd")) +
               (peticion_.hasta != peticion_.desde
                    ? u'_' + peticion_.hasta.toString(QStringLiteral("yyyyMMdd"))
                    : QString()));
  const std::optional<QString> archivo = Dialogos().PideArchivoGuardar(
      QStringLiteral("Guardar imagen"), inicial, QStringLiteral("Imágenes PNG (*.png)"));
  if (!archivo || archivo->isEmpty())
    return;
  QString error;
  if (!GuardaImagen(*archivo, error))
    MuestraError(QStringLiteral("No se pudo guardar la imagen \"%1\" (%2).").arg(*archivo, error));
}

PeticionEstadoGrabaciones PeticionEstadoGrabaciones::DeEstacion(const IdentidadEstacion &estacion,
                                                                const QString &rutaGrabalia,
                                                                const QString &cabinaIP,
                                                                QDate desde, QDate hasta) {
  PeticionEstadoGrabaciones p;
  p.rutaGrabalia = rutaGrabalia;
  p.estacion = estacion;
  p.desde = desde;
  p.hasta = hasta;
  // Everything is captured by value: the function runs later on the worker, when the arguments of
  // this call no longer exist.
  p.leeComerciales = [estacion, cabinaIP, desde, hasta](QString *error) {
    return LeeComercialesCabina(estacion.nombre, estacion.id, cabinaIP, desde, hasta, error);
  };
  return p;
}

TfrmEstadoGrabaciones *AbreEstadoGrabaciones(QWidget *padre, PeticionEstadoGrabaciones peticion) {
  if (peticion.rutaGrabalia.isEmpty() || !QFileInfo(peticion.rutaGrabalia).isDir()) {
    MuestraError(QStringLiteral("No se encuentra la ruta de los archivos de grabalia."));
    return nullptr;
  }
  auto *f = new TfrmEstadoGrabaciones(std::move(peticion), padre);
  // The pointer returned is good only until the window closes, since closing deletes it.
  f->setAttribute(Qt::WA_DeleteOnClose);
  f->setWindowFlag(Qt::Window);
  f->show();
  return f;
}
