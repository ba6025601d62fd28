// The updates dialog offscreen, against the HTTPS server, with the scripted dialogs.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "PruebaActualizaciones.h"
#include "datos/TKvnMemTable.h"
#include "forms/ConfiguracionEstaciones.h"
#include "hilos/KvnProgreso.h"
#include "sql/KvnDBUtils.h"
#include "support/DialogosGuionados.h"
#include "support/ProgramaTemporal.h"
#include "updates/PaqueteSistema.h"
#include "updates/ui/ActualizacionesFrm.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int cNotas = 2;

QStringList Actividad() {
  QStringList r;
  QSqlQuery q(ConexionGlobal());
  if (q.exec(u"SELECT Accion FROM ActivityLog ORDER BY ID"_s))
    while (q.next())
      r.append(q.value(0).toString());
  return r;
}

// Whether a cell holds more than one colour (something was drawn in it).
bool CeldaDibujada(QTableView *vista, int fila, int columna) {
  const QRect r = vista->visualRect(vista->model()->index(fila, columna)).adjusted(2, 2, -2, -2);
  const QImage imagen = vista->viewport()->grab(r).toImage();
  const QRgb primero = imagen.pixel(0, 0);
  for (int y = 0; y < imagen.height(); ++y)
    for (int x = 0; x < imagen.width(); ++x)
      if (imagen.pixel(x, y) != primero)
        return true;
  return false;
}

} // namespace

class TestGuiActualizaciones : public QObject {
  Q_OBJECT

  std::unique_ptr<ServidorHttps> servidor_;
  std::unique_ptr<ProgramaTemporal> programa_;
  std::unique_ptr<ConfiguracionEstaciones> config_;
  QString destino_;

  // SQL error dumps left in the program folder.
  QStringList Volcados() const {
    return QDir(programa_->carpeta() + u"DEBUG"_s).entryList(QDir::Files);
  }

private Q_SLOTS:
  void initTestCase() {
    servidor_ = std::make_unique<ServidorHttps>();
    QVERIFY2(servidor_->activo(), qPrintable(servidor_->error()));
  }
  void init() {
    programa_ = std::make_unique<ProgramaTemporal>();
    ApuntaAServidor(servidor_->url(), servidor_->archivoCA());
    destino_ = programa_->carpeta() + u"inst"_s;
    // The activity record goes where the program-wide connection points: Config.db, opened as
    // the desktop program opens it.
    config_ = std::make_unique<ConfiguracionEstaciones>(programa_->archivoConfigDb());
    AsignaConexionGlobal(config_->conexion());
    servidor_->EscribeArchivo(u"a.txt"_s, "nuevo a");
    servidor_->RespondeActualizaciones(
        Respuesta({Registro(u"sub/b.txt"_s, u"1.0"_s, servidor_->url(u"estado/404"_s), destino_,
                            u"2024-05-31"_s, u"Corrige la hora"_s),
                   Registro(u"a.txt"_s, u"1.0"_s, servidor_->url(u"a.txt"_s), destino_)}));
  }
  void cleanup() {
    AsignaConexionGlobal(QSqlDatabase());
    config_.reset();
    programa_.reset();
  }

  // Nothing pending: no window and no message; asked to tell, one information box.
  void nadaPendiente() {
    servidor_->RespondeActualizaciones(Respuesta({}));
    DialogosGuionados dialogos;
    bool mostrada = false;
    QTimer vigia;
    connect(&vigia, &QTimer::timeout, [&] {
      if (QWidget *w = QApplication::activeModalWidget()) {
        mostrada = true;
        w->close();
      }
    });
    vigia.start(10);
    TFrmActualizaciones frm;
    frm.AgregarPrograma(QString(), -1);
    frm.AgregarPrograma(u"korvan"_s, 0);
    frm.MostrarActualizaciones(false);
    QVERIFY(!mostrada);
    QVERIFY(dialogos.llamadas().isEmpty());
    frm.MostrarActualizaciones(true);
    QCOMPARE(dialogos.mensajes(IconoDialogo::Informacion),
             QStringList{u"No hay actualizaciones disponibles."_s});
  }

  // The list sorted by name; the notes icon only where there are notes; a click on it opens
  // the notes; "&Cerrar" installs nothing and records nothing.
  void notasYCerrar() {
    DialogosGuionados dialogos;
    TFrmActualizaciones frm;
    frm.AgregarPrograma(QString(), -1);
    QCOMPARE(frm.Pendientes().size(), 2);
    bool revisado = false;
    QTimer::singleShot(0, &frm, [&] {
      QTableView *vista = frm.dbtvActualizaciones();
      QVERIFY(frm.isVisible());
      QCOMPARE(frm.windowTitle(), u"Actualizaciones disponibles"_s);
      QCOMPARE(vista->model()->index(0, 0).data().toString(), u"a.txt"_s);
      QCOMPARE(vista->model()->index(1, 0).data().toString(), u"b.txt"_s);
      QCOMPARE(vista->model()->headerData(3, Qt::Horizontal).toString(), u"Fecha"_s);
      QCOMPARE(vista->model()->index(1, 3).data().toString(), u"31/05/2024"_s);
      QVERIFY(vista->model()->index(1, cNotas).data().toString().isEmpty());
      QVERIFY(!frm.actDesplegarNotas()->isEnabled()); // a.txt has no notes
      QVERIFY(!CeldaDibujada(vista, 0, cNotas));
      QVERIFY(CeldaDibujada(vista, 1, cNotas));
      QTest::mouseClick(vista->viewport(), Qt::LeftButton, {},
                        vista->visualRect(vista->model()->index(1, cNotas)).center());
      QVERIFY(frm.actDesplegarNotas()->isEnabled());
      const auto vistas = dialogos.llamadasDe(DialogosGuionados::Tipo::MuestraTexto);
      QCOMPARE(vistas.size(), 1);
      QCOMPARE(vistas[0].titulo, u"Notas de la versión"_s);
      QCOMPARE(vistas[0].texto, u"Archivo: b.txt, versión 1.0"_s);
      QCOMPARE(vistas[0].contenido, u"Corrige la hora"_s);
      revisado = true;
      frm.btnCancelar()->click();
    });
    const qsizetype antes = servidor_->peticiones().size();
    frm.MostrarActualizaciones(false);
    QVERIFY(revisado);
    QCOMPARE(frm.result(), int(QDialog::Rejected));
    QCOMPARE(servidor_->peticiones().size(), antes);
    QVERIFY(!QFileInfo::exists(destino_));
    QVERIFY(Actividad().isEmpty());
  }

  // The notes of a file without a version number (a text file) name the file alone, not
  // "Archivo: notas-fedatos.txt v".
  void notasSinVersion() {
    servidor_->RespondeActualizaciones(
        Respuesta({Registro(u"notas-fedatos.txt"_s, QString(), servidor_->url(u"a.txt"_s), destino_,
                            u"2024-05-31"_s, u"Lea esto primero"_s)}));
    DialogosGuionados dialogos;
    TFrmActualizaciones frm;
    frm.AgregarPrograma(QString(), -1);
    QCOMPARE(frm.Pendientes().size(), 1);
    bool revisado = false;
    QTimer::singleShot(0, &frm, [&] {
      QTableView *vista = frm.dbtvActualizaciones();
      QTest::mouseClick(vista->viewport(), Qt::LeftButton, {},
                        vista->visualRect(vista->model()->index(0, cNotas)).center());
      const auto vistas = dialogos.llamadasDe(DialogosGuionados::Tipo::MuestraTexto);
      revisado = vistas.size() == 1 && vistas[0].texto == u"Archivo: notas-fedatos.txt"_s &&
                 vistas[0].contenido == u"Lea esto primero"_s;
      if (!revisado)
        qWarning() << vistas.size() << (vistas.isEmpty() ? QString() : vistas[0].texto);
      frm.btnCancelar()->click();
    });
    frm.MostrarActualizaciones(false);
    QVERIFY(revisado);
  }

  // "&Actualizar" installs what it can, says what it installed and shows the one error in the
  // viewer; the activity record is in Config.db and no statement failed.
  void actualizar() {
    DialogosGuionados dialogos;
    TFrmActualizaciones frm;
    frm.AgregarPrograma(QString(), -1);
    QTimer::singleShot(0, &frm, [&] { frm.btnAceptar()->click(); });
    frm.MostrarActualizaciones(false);
    QCOMPARE(frm.result(), int(QDialog::Accepted));
    QCOMPARE(LeeArchivo(destino_ + u"/a.txt"_s), QByteArray("nuevo a"));
    QVERIFY(!QFileInfo::exists(destino_ + u"/sub/b.txt"_s));
    const auto vistas = dialogos.llamadasDe(DialogosGuionados::Tipo::MuestraTexto);
    QCOMPARE(vistas.size(), 2);
    QCOMPARE(vistas[0].titulo, u"Actualizaciones instaladas"_s);
    QCOMPARE(vistas[0].texto, u"Se instalaron los siguientes archivos:"_s);
    QCOMPARE(vistas[0].contenido, destino_ + u"/a.txt (versión 1.0)"_s);
    QCOMPARE(vistas[1].titulo, u"Ver errores…"_s);
    QCOMPARE(vistas[1].texto, u"Se produjeron los siguientes errores:"_s);
    QVERIFY(vistas[1].contenido.startsWith(u"- No se pudo descargar el archivo"_s));
    QCOMPARE(vistas[1].contenido.count(u"\r\n"_s), 0);
    const QStringList actividad = Actividad();
    QVERIFY(actividad.size() >= 2);
    QCOMPARE(actividad[0], u"Actualizar programas (b.txt,a.txt)"_s);
    QVERIFY(actividad[1].startsWith(u"Error al actualizar programas: - No se pudo descargar"_s));
    QCOMPARE(ConexionGlobal().driverName(), u"QSQLITE"_s);
    QCOMPARE(Volcados(), QStringList());
  }

  // Everything installed: the files and where the replaced ones were kept, and no error.
  void actualizarSinErrores() {
    EscribeArchivo(destino_ + u"/a.txt"_s, "viejo a");
    servidor_->RespondeActualizaciones(
        Respuesta({Registro(u"a.txt"_s, u"1.0"_s, servidor_->url(u"a.txt"_s), destino_)}));
    DialogosGuionados dialogos;
    TFrmActualizaciones frm;
    frm.AgregarPrograma(QString(), -1);
    QTimer::singleShot(0, &frm, [&] { frm.btnAceptar()->click(); });
    frm.MostrarActualizaciones(false);
    QCOMPARE(LeeArchivo(destino_ + u"/a.txt"_s), QByteArray("nuevo a"));
    const auto vistas = dialogos.llamadasDe(DialogosGuionados::Tipo::MuestraTexto);
    QCOMPARE(vistas.size(), 1);
    QCOMPARE(vistas[0].titulo, u"Actualizaciones instaladas"_s);
    QCOMPARE(vistas[0].contenido, destino_ +
                                      u"/a.txt (versión 1.0)\r\n\r\nLas versiones anteriores se "
                                      u"guardaron en:\r\n"_s +
                                      destino_ + u"/Versiones_Anteriores/a.txt.old"_s);
    QCOMPARE(LeeArchivo(destino_ + u"/Versiones_Anteriores/a.txt.old"_s), QByteArray("viejo a"));
    QCOMPARE(Actividad(), QStringList{u"Actualizar programas (a.txt)"_s});
    QCOMPARE(Volcados(), QStringList());
  }

  // While "&Actualizar" works the progress window is on screen with Cancelar; pressing it
  // during a download stops the transfer: nothing installed, the reason shown, and no window
  // left behind.
  void actualizarCancelado() {
    servidor_->EscribeArchivo(u"a.txt"_s, QByteArray(100, 'a'));
    servidor_->RespondeActualizaciones(
        Respuesta({Registro(u"a.txt"_s, u"1.0"_s, servidor_->url(u"goteo/a.txt"_s), destino_)}));
    DialogosGuionados dialogos;
    TFrmActualizaciones frm;
    frm.AgregarPrograma(QString(), -1);
    frm.AgregarPrograma(u"korvan"_s, 0);
    bool cancelado = false;
    QTimer vigia;
    connect(&vigia, &QTimer::timeout, [&] {
      const EstadoProgreso &e = ProgresoEstado();
      // The download's bar under the installation's one, both with Cancelar.
      if (!cancelado && e.ventana && e.cancelarVisible && e.barras.size() >= 2 &&
          e.barras.last().etiqueta == u"Descargando a.txt"_s) {
        cancelado = true;
        ProgresoPulsaCancelar();
      }
    });
    vigia.start(20);
    QTimer::singleShot(0, &frm, [&] { frm.btnAceptar()->click(); });
    const qsizetype antes = servidor_->peticiones().size();
    frm.MostrarActualizaciones(false);
    QVERIFY(cancelado);
    QVERIFY(!ProgresoEstado().ventana);
    QVERIFY(!frm.isVisible());
    QVERIFY(!QFileInfo::exists(destino_ + u"/a.txt"_s));
    const auto vistas = dialogos.llamadasDe(DialogosGuionados::Tipo::MuestraTexto);
    QCOMPARE(vistas.size(), 1);
    QCOMPARE(vistas[0].titulo, u"Ver errores…"_s);
    QVERIFY2(vistas[0].contenido.contains(u"se canceló la transferencia"_s),
             qPrintable(vistas[0].contenido));
    // Nothing more is asked once cancelled: the program's own question again and its
    // download, not the shared package's.
    const QStringList peticiones = servidor_->peticiones().mid(antes);
    QCOMPARE(peticiones.size(), 2);
    QVERIFY2(!peticiones[0].contains(u"korvan"_s), qPrintable(peticiones[0]));
    QCOMPARE(peticiones[1], u"/goteo/a.txt"_s);
  }

  // Files of a system package are listed, the window says how they are updated and offers
  // nothing to install.
  void paqueteDelSistema() {
    const QString raiz = programa_->carpeta() + u"raiz"_s;
    const QString carpeta = raiz + u"/opt/fedatos"_s;
    EscribeArchivo(carpeta + u'/' + QLatin1String(kMarcaPaquete),
                   "paquete=fedatos\ncarpeta=/opt/fedatos\n");
    EscribeArchivo(raiz + u"/var/lib/dpkg/info/fedatos.list"_s,
                   "/opt/fedatos\n/opt/fedatos/" + QByteArray(kMarcaPaquete) + "\n");
    EscribeArchivo(carpeta + u"/fedatos"_s, ContenidoConVersion(u"1.0.0.1"_s));
    servidor_->RespondeActualizaciones(
        Respuesta({Registro(u"fedatos"_s, u"1.0.0.2"_s, servidor_->url(u"a.txt"_s), carpeta)}));
    DialogosGuionados dialogos;
    TFrmActualizaciones frm;
    frm.AgregarPrograma(QString(), -1);
    bool revisado = false;
    QTimer::singleShot(0, &frm, [&] {
      QCOMPARE(frm.dbtvActualizaciones()->model()->index(0, 0).data().toString(), u"fedatos"_s);
      QCOMPARE(frm.dbtvActualizaciones()->model()->index(0, 4).data().toString(), u"1.0.0.1"_s);
      QCOMPARE(frm.lblPregunta()->text(), MensajeGestorPaquetes(u"fedatos"_s));
      QVERIFY(!frm.btnAceptar()->isEnabled());
      revisado = true;
      frm.btnCancelar()->click();
    });
    const qsizetype antes = servidor_->peticiones().size();
    frm.MostrarActualizaciones(false);
    QVERIFY(revisado);
    QCOMPARE(servidor_->peticiones().size(), antes);
    QCOMPARE(LeeArchivo(carpeta + u"/fedatos"_s), ContenidoConVersion(u"1.0.0.1"_s));
    QVERIFY(dialogos.llamadas().isEmpty());
  }

  // Without a base address the check at closing asks nothing and shows nothing.
  void sinURLBaseNoPregunta() {
    ApuntaAServidor(QString(), QString());
    DialogosGuionados dialogos;
    const qsizetype antes = servidor_->peticiones().size();
    RevisaActualizacionesAlCerrar();
    QCOMPARE(servidor_->peticiones().size(), antes);
    QVERIFY(dialogos.llamadas().isEmpty());
  }
};

QTEST_MAIN(TestGuiActualizaciones)
#include "tst_gui_actualizaciones.moc"
