#include "audio/ui/FedatosPlayer.h"

#include "audio/KvnDXPlayer.h"
#include "clips/FedatosUtils.h"
#include "clips/VoxetaUtils.h"
#include "common/Dialogos.h"
#include "common/TKvnMemTable.h"
#include "forms/NotificaErrores.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimeEdit>
#include <QToolButton>

#include <cmath>

namespace {

QToolButton *Salto(QWidget *padre, const char *nombre, QStyle::StandardPixmap icono,
                   const QString &ayuda) {
  auto *b = new QToolButton(padre);
  b->setObjectName(QString::fromLatin1(nombre));
  b->setAutoRaise(true);
  b->setIcon(padre->style()->standardIcon(icono));
  b->setFixedSize(28, 28);
  b->setToolTip(ayuda);
  return b;
}

QTimeEdit *Hora(QWidget *padre, const char *nombre) {
  auto *e = new QTimeEdit(padre);
  e->setObjectName(QString::fromLatin1(nombre));
  e->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  return e;
}

} // namespace

TFrmFedatosPlayer::TFrmFedatosPlayer(QWidget *owner) : TFrmAudioPlayer(owner) {
  setObjectName(QStringLiteral("FrmFedatosPlayer"));
  setWindowTitle(QStringLiteral("Reproducir fedato .."));
  KvnAudioProgress()->setGeometry(24, 31, 403, 44);
  KvnAudioProgress()->setVisibleElements(veTimeLeft | veLevels);
  lblFileName()->setGeometry(24, 12, 403, 18);

  atras_ = Salto(panel_, "JvSpeedButton1", QStyle::SP_MediaSeekBackward,
                 QStringLiteral("10 segundos atrás"));
  atras_->move(135, 81);
  adelante_ = Salto(panel_, "JvSpeedButton2", QStyle::SP_MediaSeekForward,
                    QStringLiteral("30 segundos adelante"));
  adelante_->move(169, 81);

  auto *grupo = new QGroupBox(QStringLiteral("Grabar fedato"), panel_);
  grupo->setObjectName(QStringLiteral("GroupBox1"));
  grupo->setGeometry(24, 115, 403, 112);
  lblHorarioLimite_ = new QLabel(QStringLiteral("Entre x y y hora"), grupo);
  lblHorarioLimite_->setObjectName(QStringLiteral("lblHorarioLimite"));
  lblHorarioLimite_->setGeometry(12, 22, 380, 18);
  auto *lblInicio = new QLabel(QStringLiteral("Hora de inicio:"), grupo);
  lblInicio->setGeometry(12, 48, 100, 22);
  edTimeInicio_ = Hora(grupo, "edTimeInicio");
  edTimeInicio_->setGeometry(112, 48, 90, 24);
  btnSetinicio_ = Salto(grupo, "btnSetinicio", QStyle::SP_ArrowDown,
                        QStringLiteral("Tomar la posición actual como inicio"));
  btnSetinicio_->move(206, 46);
  auto *lblFin = new QLabel(QStringLiteral("Hora de fin:"), grupo);
  lblFin->setGeometry(12, 78, 100, 22);
  edTimeFin_ = Hora(grupo, "edTimeFin");
  edTimeFin_->setGeometry(112, 78, 90, 24);
  btnSetFin_ = Salto(grupo, "btnSetFin", QStyle::SP_ArrowDown,
                     QStringLiteral("Tomar la posición actual como fin"));
  btnSetFin_->move(206, 76);
  btnGenera_ = new QPushButton(QStringLiteral("Generar archivo"), grupo);
  btnGenera_->setObjectName(QStringLiteral("btnGenera"));
  btnGenera_->setGeometry(270, 60, 120, 30);

  connect(atras_, &QToolButton::clicked, this,
          [this] { KvnDXPlayer()->setPosition(KvnDXPlayer()->Position() - 10); });
  connect(adelante_, &QToolButton::clicked, this,
          [this] { KvnDXPlayer()->setPosition(KvnDXPlayer()->Position() + 30); });
  connect(btnSetinicio_, &QToolButton::clicked, this, [this] {
    edTimeInicio_->setTime(TomaInicio(Desfase(), KvnDXPlayer()->Position()).hora());
  });
  connect(btnSetFin_, &QToolButton::clicked, this,
          [this] { edTimeFin_->setTime(TomaFin(Desfase(), KvnDXPlayer()->Position()).hora()); });
  connect(btnGenera_, &QPushButton::clicked, this, &TFrmFedatosPlayer::btnGeneraClick);
  panel_->setMinimumSize(442, 284 - 41);
  resize(442, 284);
}

void TFrmFedatosPlayer::AsignaArchivo(const QString &archivo) {
  TFrmAudioPlayer::AsignaArchivo(archivo);
  ActualizaLimites();
}

void TFrmFedatosPlayer::AsignaDesfase(FechaHora desfase) {
  TFrmAudioPlayer::AsignaDesfase(desfase);
  ActualizaLimites();
}

void TFrmFedatosPlayer::AsignaInicio(qint64 segundos) {
  TFrmAudioPlayer::AsignaInicio(segundos);
  ActualizaLimites();
}

void TFrmFedatosPlayer::ActualizaLimites() {
  const LimitesFedato l = CalculaLimites(Desfase(), KvnDXPlayer()->Duration());
  lblHorarioLimite_->setText(TextoLimites(l));
  // A recording that crosses midnight cannot be bounded by times of day; the check at
  // "Generar archivo" still holds it.
  const QTime t0 = l.inicio.hora(), t1 = l.fin.hora();
  for (QTimeEdit *e : {edTimeInicio_, edTimeFin_}) {
    if (t1 >= t0)
      e->setTimeRange(t0, t1);
    else
      e->setTimeRange(QTime(0, 0), QTime(23, 59, 59, 999));
  }
  edTimeInicio_->setTime(Desfase().masSegundos(SegundosInicio()).hora());
  edTimeFin_->setTime(t1);
}

QString TFrmFedatosPlayer::CarpetaRaiz() const {
  QString raiz = rutaGrabalia_;
  if (raiz.isEmpty())
    raiz = QFileInfo(QFileInfo(Archivo()).absolutePath()).absolutePath();
  if (!raiz.endsWith(QLatin1Char('/')))
    raiz += QLatin1Char('/');
  return raiz;
}

void TFrmFedatosPlayer::btnGeneraClick() {
  const LimitesFedato l = CalculaLimites(Desfase(), KvnDXPlayer()->Duration());
  const FechaHora s = FechaDeHora(l, edTimeInicio_->time());
  const FechaHora e = FechaDeHora(l, edTimeFin_->time());
  const QString pregunta =
      QStringLiteral("Ocurrieron errores al realizar la operación. ¿Desea verlos?");
  const QString caption = QStringLiteral("Ver errores...");
  const QString prompt = QStringLiteral("Se produjeron los siguientes errores:");
  const QStringList errores = ValidaFedato(l, s, e);
  if (!errores.isEmpty()) {
    NotificaErroresLista(errores, pregunta, caption, prompt, false);
    return;
  }
  const QString propuesto = s.fecha().toString(QStringLiteral("yyyyMMdd")) +
                            s.hora().toString(QStringLiteral("HHmmss")) + QLatin1Char('.') +
                            QFileInfo(Archivo()).suffix();
  const auto elegido = Dialogos().PideArchivoGuardar(QStringLiteral("Guardar fedato como.."),
                                                     propuesto, QStringLiteral("*.m4a"));
  if (!elegido)
    return;
  QString destino = *elegido;
  if (QFileInfo(destino).suffix().isEmpty())
    destino += QStringLiteral(".m4a");
  QStringList fallas;
  if (ObtenerFedatoGrabalia(CarpetaRaiz(), destino, 0, fallas, s.msHasta(e), s))
    MuestraInformacion(QStringLiteral("El fedato fué generado exitosamente."));
  else
    NotificaErroresLista(fallas, pregunta, caption, prompt, false);
}

bool ReproduceGrabacion(const QString &rutaGrabalia, int dispositivo, const ClaseReproductor &clase,
                        FechaHora momento) {
  if (rutaGrabalia.isEmpty()) {
    MuestraError(QStringLiteral("No está definida la ruta de los archivos de grabalia."));
    return false;
  }
  FechaHora inicio;
  int cuenta = 0;
  const QString archivo = BuscaArchivoGrabalia(rutaGrabalia, momento, inicio, cuenta);
  if (archivo.isEmpty()) {
    MuestraError(QStringLiteral("No se encontraron archivos para la fecha hora seleccionada."));
    return false;
  }
  const qint64 segundo = inicio.msHasta(momento) / 1000; // cut down to whole seconds
  const ClaseReproductor crea = [&]() -> TFrmAudioPlayer * {
    TFrmAudioPlayer *f = clase ? clase() : new TFrmAudioPlayer;
    if (auto *fp = qobject_cast<TFrmFedatosPlayer *>(f))
      fp->AsignaRutaGrabalia(rutaGrabalia);
    return f;
  };
  TFrmAudioPlayer::Reproduce(crea, archivo, dispositivo, segundo, TTimeleftStyle::tsShowPlayed,
                             inicio);
  return true;
}

void Reproduciraudio1Click(const QString &rutaGrabalia, TKvnMemTable *memReporte) {
  QStringList errores;
  if (!memReporte || memReporte->RecordCount() == 0) {
    AgregaError(QStringLiteral("La lista de spots se encuentra vacia."), errores);
  } else if (rutaGrabalia.isEmpty() || !QFileInfo(rutaGrabalia).isDir()) {
    AgregaError(QStringLiteral("No se encuentra la ruta de los archivos de grabalia."), errores);
  } else {
    QString ruta = rutaGrabalia;
    if (!ruta.endsWith(QLatin1Char('/')))
      ruta += QLatin1Char('/');
    const TField *fecha = memReporte->FindField(QStringLiteral("Fecha"));
    const FechaHora momento = fecha ? fecha->AsFechaHora() : FechaHora();
    ReproduceGrabacion(
        ruta, -1, [] { return new TFrmFedatosPlayer; }, momento);
  }
  if (!errores.isEmpty())
    MuestraError(QStringLiteral("Ocurrieron los siguientes errores:\n\n") +
                 errores.join(QLatin1Char('\n')));
}
