// "Estado de las grabaciones" over a generated archive, the commercials from a private MariaDB:
// the cells read back from the painted grid, the tooltip, the double-click that plays the hour,
// "Guardar imagen" and "Cancelar" during the silence scan.
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include "audio/ui/FedatosPlayer.h"
#include "estadograbaciones/ui/CuadriculaEstado.h"
#include "estadograbaciones/ui/EstadoGrabacionesFrm.h"
#include "support/ArbolGrabador.h"
#include "support/DialogosGuionados.h"
#include "support/ProgramaTemporal.h"
#include "support/ServidorMariaDB.h"

using namespace Qt::StringLiterals;

namespace {

FechaHora F(int d, int h, int n = 0, int s = 0) {
  return FechaHora::de(2024, 3, d, h, n, s);
}

OpcionesGrabacion Hora() {
  OpcionesGrabacion o;
  o.segundos = 3600;
  o.contenido = ContenidoGrabacion::Tono;
  return o;
}

// The state whose colour a painted cell shows, as a letter (see tst_estado); '?' for none.
QChar Letra(QRgb pixel) {
  const std::pair<EstadoTramo, char> estados[] = {
      {EstadoTramo::Completa, 'o'},   {EstadoTramo::Faltante, 'F'},    {EstadoTramo::Corta, 'C'},
      {EstadoTramo::Silencio, 'S'},   {EstadoTramo::Superpuesta, 'X'}, {EstadoTramo::Danada, 'D'},
      {EstadoTramo::Grabandose, 'G'}, {EstadoTramo::Futura, '-'}};
  for (const auto &[e, letra] : estados)
    if (CuadriculaEstado::Color(e).rgb() == (pixel | 0xff000000u))
      return QChar::fromLatin1(letra);
  return u'?';
}

// The day's hours as the painted widget shows them.
QString Pintadas(const CuadriculaEstado &c, const QImage &imagen, int dia) {
  QString r;
  const qreal escala = imagen.devicePixelRatio();
  for (int h = 0; h < 24; ++h) {
    const QPoint p = CuadriculaEstado::Muestra(c.Celda(dia, h)).center() * escala;
    r += Letra(imagen.pixel(p));
  }
  return r;
}

// Whether the corner where a cell's count is written holds any light pixel (its digits).
bool ConCuenta(const CuadriculaEstado &c, const QImage &imagen, int dia, int hora) {
  const QRect celda = c.Celda(dia, hora);
  const QRect esquina(celda.right() - 9, celda.bottom() - 11, 8, 10);
  for (int x = esquina.left(); x <= esquina.right(); ++x)
    for (int y = esquina.top(); y <= esquina.bottom(); ++y)
      if (qGray(imagen.pixel(QPoint(x, y) * imagen.devicePixelRatio())) > 200)
        return true;
  return false;
}

} // namespace

class TestGuiVentana : public QObject {
  Q_OBJECT

  std::unique_ptr<ServidorMariaDB> servidor_;
  std::unique_ptr<ProgramaTemporal> programa_;
  QTemporaryDir dir_;
  std::unique_ptr<ArbolGrabador> arbol_;

  PeticionEstadoGrabaciones Peticion(QDate desde, QDate hasta) {
    PeticionEstadoGrabaciones p = PeticionEstadoGrabaciones::DeEstacion(
        {1, u"Radio 98.5"_s}, arbol_->raiz(), servidor_->host(), desde, hasta);
    p.dispositivo = 0; // the silent device: the player runs on its clock
    return p;
  }

  // Opens the window and waits until its look has ended.
  std::unique_ptr<TfrmEstadoGrabaciones> Abre(QDate desde, QDate hasta) {
    auto f = std::make_unique<TfrmEstadoGrabaciones>(Peticion(desde, hasta));
    QSignalSpy fin(f.get(), &TfrmEstadoGrabaciones::terminado);
    f->show();
    [&] { QVERIFY(fin.wait(120000)); }();
    return f;
  }

private Q_SLOTS:
  void initTestCase() {
    servidor_ = std::make_unique<ServidorMariaDB>();
    QVERIFY2(servidor_->activo(), qPrintable(servidor_->error()));
    servidor_->CreaTablaReporte(F(1, 0));
    programa_ = std::make_unique<ProgramaTemporal>();
    servidor_->EscribeCabinaCnf(programa_->carpeta());
    // The 15th: 03:00 missing, 05:00 ten minutes short, 09:00 cut off, 12:00 with 90 s of
    // silence from 12:20. The 16th: 24 whole hours of 44.1 kHz stereo, long enough to decode
    // that the scan can be cancelled.
    arbol_ = std::make_unique<ArbolGrabador>(dir_.filePath(u"grabalia"_s));
    for (int h = 0; h < 24; ++h) {
      const FechaHora inicio = F(15, h);
      OpcionesGrabacion o = Hora();
      if (h == 3)
        continue;
      if (h == 5)
        o.segundos = 3000;
      if (h == 9)
        o.defecto = DefectoGrabacion::Truncado;
      if (h == 12) {
        o = OpcionesGrabacion();
        o.segundos = 3600;
        for (double t = 0; t < 3600; t += 10)
          if (t < 1200 || t >= 1290)
            o.marcas << t;
        o.marcas << 1200 - 0.051;
      }
      arbol_->AgregaGrabacion(inicio, o);
    }
    arbol_->AgregaHoras(F(16, 0), 24, GeneradorGrabaciones::HoraEstereo());
    for (const auto &[inicio, clave] :
         {std::pair{F(15, 3, 10), "C1"}, {F(15, 3, 40), "C2"}, {F(15, 12, 20, 30), "C3"}}) {
      RegistroCabina e;
      e.Fecha = inicio;
      e.FechaFin = inicio.masSegundos(30);
      e.Duracion = 30;
      e.TipoAudio = 2;
      e.Clave = QString::fromLatin1(clave);
      servidor_->InsertaEvento(e);
    }
  }
  void cleanupTestCase() {
    programa_.reset();
    servidor_.reset();
  }

  // Every cell as painted: its state's colour, the count of commercials where its problems
  // touch any, and the tooltip naming them.
  void celdasPintadas() {
    DialogosGuionados d;
    const auto f = Abre(QDate(2024, 3, 15), QDate(2024, 3, 15));
    CuadriculaEstado &c = *f->Cuadricula();
    const QImage imagen = c.grab().toImage();
    QCOMPARE(Pintadas(c, imagen, 0), u"oooFoCoooDooSooooooooooo"_s);
    QVERIFY(ConCuenta(c, imagen, 0, 3));
    QVERIFY(ConCuenta(c, imagen, 0, 12));
    QVERIFY(!ConCuenta(c, imagen, 0, 4));
    QVERIFY(!ConCuenta(c, imagen, 0, 5));
    QCOMPARE(c.Estado().Hora(QDate(2024, 3, 15), 3).comerciales, 2);
    QVERIFY2(f->lblAvance()->text().startsWith(u"4 problemas; 3 comerciales sin prueba."_s),
             qPrintable(f->lblAvance()->text()));
    QVERIFY(!f->btnCancelar()->isEnabled());

    QHelpEvent ayuda(QEvent::ToolTip, c.Celda(0, 3).center(),
                     c.mapToGlobal(c.Celda(0, 3).center()));
    QApplication::sendEvent(&c, &ayuda);
    QTRY_VERIFY(QToolTip::isVisible());
    const QString tooltip = QToolTip::text();
    QVERIFY2(tooltip.startsWith(u"15/03/2024 03:00: falta\n• Ninguna grabación cubre de "
                                "15/03/2024 03:00:00 a 15/03/2024 04:00:00"_s),
             qPrintable(tooltip));
    QVERIFY2(tooltip.contains(u" C1 03:10:00, "_s) && tooltip.contains(u" C2 03:40:00"_s),
             qPrintable(tooltip));
    QVERIFY(d.mensajes(IconoDialogo::Error).isEmpty());
  }

  // A double-click on a silent hour plays the recording where the silence starts.
  void dobleClicReproduce() {
    const auto f = Abre(QDate(2024, 3, 15), QDate(2024, 3, 15));
    CuadriculaEstado &c = *f->Cuadricula();
    QString archivo;
    qint64 inicio = -1;
    QTimer::singleShot(0, qApp, [&] {
      auto *player = qobject_cast<TFrmFedatosPlayer *>(QApplication::activeModalWidget());
      QVERIFY(player);
      archivo = player->Archivo();
      inicio = player->SegundosInicio();
      player->reject();
    });
    QTest::mouseDClick(&c, Qt::LeftButton, {}, c.Celda(0, 12).center());
    QVERIFY2(archivo.endsWith(u"/2024 03/20240315_120000.m4a"_s), qPrintable(archivo));
    QCOMPARE(inicio, 1200);
  }

  // "Guardar imagen": the grid and its legend as a PNG, the cells as on screen.
  void guardaImagen() {
    DialogosGuionados d;
    const auto f = Abre(QDate(2024, 3, 15), QDate(2024, 3, 15));
    const QString png = dir_.filePath(u"estado.png"_s);
    d.ResponderTexto(png);
    f->btnGuardarImagen()->click();
    QCOMPARE(d.llamadasDe(DialogosGuionados::Tipo::PideArchivoGuardar).size(), 1);
    QCOMPARE(d.llamadasDe(DialogosGuionados::Tipo::PideArchivoGuardar)[0].texto,
             u"estado_grabaciones_20240315.png"_s);
    QImage leida;
    QVERIFY(leida.load(png, "PNG"));
    QCOMPARE(leida.size(), f->Cuadricula()->grab().toImage().size());
    QCOMPARE(Pintadas(*f->Cuadricula(), leida, 0), u"oooFoCoooDooSooooooooooo"_s);
  }

  // "Cancelar" during the scan: the structure stays shown, the hours not decoded are marked so.
  void cancelaLaBusqueda() {
    auto f =
        std::make_unique<TfrmEstadoGrabaciones>(Peticion(QDate(2024, 3, 16), QDate(2024, 3, 16)));
    QSignalSpy fin(f.get(), &TfrmEstadoGrabaciones::terminado);
    f->show();
    // As soon as the structure is shown and the scan has begun.
    QTRY_VERIFY_WITH_TIMEOUT(f->Progreso()->maximum() == 24, 60000);
    QVERIFY(f->btnCancelar()->isEnabled());
    f->btnCancelar()->click();
    QVERIFY(fin.wait(120000));
    QVERIFY2(f->lblAvance()->text().startsWith(u"Se canceló la búsqueda de silencios"_s),
             qPrintable(f->lblAvance()->text()));
    int pendientes = 0;
    for (const HoraEstado &h : f->Cuadricula()->Estado().horas)
      pendientes += h.silencioPendiente;
    QVERIFY(pendientes > 0);
    QCOMPARE(Pintadas(*f->Cuadricula(), f->Cuadricula()->grab().toImage(), 0), QString(24, u'o'));
  }
};

QTEST_MAIN(TestGuiVentana)
#include "tst_gui_ventana.moc"
