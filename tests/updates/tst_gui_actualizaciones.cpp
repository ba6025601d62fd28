// The updates dialog offscreen, against the HTTPS server, with the scripted dialogs.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "PruebaActualizaciones.h"
#include "common/KvnDBUtils.h"
#include "common/TKvnMemTable.h"
#include "support/DialogosGuionados.h"
#include "support/ProgramaTemporal.h"
#include "support/ServidorMariaDB.h"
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
  std::unique_ptr<ServidorMariaDB> mariadb_;
  std::unique_ptr<ProgramaTemporal> programa_;
  QString destino_;

private slots:
  void initTestCase() {
    servidor_ = std::make_unique<ServidorHttps>();
    QVERIFY2(servidor_->activo(), qPrintable(servidor_->error()));
    // The activity record is written where the program-wide connection points; a MariaDB
    // database here, so that its rows can be read back.
    mariadb_ = std::make_unique<ServidorMariaDB>();
    QVERIFY2(mariadb_->activo(), qPrintable(mariadb_->error()));
    mariadb_->Ejecuta(u"CREATE DATABASE actividad"_s);
  }
  void init() {
    programa_ = std::make_unique<ProgramaTemporal>();
    ApuntaAServidor(servidor_->url(), servidor_->archivoCA());
    destino_ = programa_->carpeta() + u"inst"_s;
    AsignaConexionGlobal(mariadb_->conexion(u"actividad-prueba"_s, u"actividad"_s));
    QSqlQuery(ConexionGlobal()).exec(u"DELETE FROM ActivityLog"_s);
    servidor_->EscribeArchivo(u"a.txt"_s, "nuevo a");
    servidor_->RespondeActualizaciones(
        Respuesta({Registro(u"sub/b.txt"_s, u"1.0"_s, servidor_->url(u"estado/404"_s), destino_,
                            u"2024-05-31"_s, u"Corrige la hora"_s),
                   Registro(u"a.txt"_s, u"1.0"_s, servidor_->url(u"a.txt"_s), destino_)}));
  }
  void cleanup() {
    AsignaConexionGlobal(QSqlDatabase());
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
      QCOMPARE(vistas[0].texto, u"Archivo: b.txt v1.0"_s);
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

  // "&Actualizar" installs what it can and shows the one error in the viewer.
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
    QCOMPARE(vistas.size(), 1);
    QCOMPARE(vistas[0].titulo, u"Ver errores..."_s);
    QCOMPARE(vistas[0].texto, u"Se produjeron los siguientes errores:"_s);
    QVERIFY(vistas[0].contenido.startsWith(u"- No se pudo descargar el archivo"_s));
    QCOMPARE(vistas[0].contenido.count(u"\r\n"_s), 0);
    const QStringList actividad = Actividad();
    QVERIFY(actividad.size() >= 2);
    QCOMPARE(actividad[0], u"Actualizar programas (b.txt,a.txt)"_s);
    QVERIFY(actividad[1].startsWith(u"Error al actualizar programas: - No se pudo descargar"_s));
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
