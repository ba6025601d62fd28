// The station editor's "Carpeta de audios de la cabina": chosen with the folder prompt, stored
// in Config.db with a final separator; with a Config.db that has no such column the field is
// off and the rest of the station is saved as before.
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "forms/ConfiguracionEstaciones.h"
#include "forms/Modales.h"
#include "forms/ui/EstacionFrm.h"
#include "sql/KvnDBUtils.h"
#include "support/DialogosGuionados.h"
#include "support/ProgramaTemporal.h"

using namespace Qt::StringLiterals;

// Drives the station editor against a temporary program that holds one station. Each test makes
// its Config.db connection the global one, then registers with AlAparecer the clicks to make, and
// only then calls TFrmItem::Edita, which comes back once the editor is accepted. The result is
// then read from the database, not from the form.
class TestGuiEstacionAudios : public QObject {
  Q_OBJECT

  QTemporaryDir preferencias_;

private Q_SLOTS:
  void initTestCase() {
    // Must come before any QSettings object is made, since setPath does not affect those that
    // already exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, preferencias_.path());
  }
  // Runs after a failed test too, so the next one does not start with a global connection whose
  // owner was a local of the last.
  void cleanup() { AsignaConexionGlobal(QSqlDatabase()); }

  void eligeYGuarda() {
    ProgramaTemporal programa;
    const int id = programa.AgregaEstacion(u"Radio Uno"_s, u"cabina"_s, u"/srv/grabalia/"_s);
    ConfiguracionEstaciones config(programa.archivoConfigDb());
    AsignaConexionGlobal(config.conexion());
    DialogosGuionados dialogos;
    dialogos.ResponderTexto(u"/mnt/cabina/Audios"_s);
    auto hecho = AlAparecer<TfrmEstacion>([](TfrmEstacion *e) {
      QVERIFY(e->edRutaAudiosCabina()->isEnabled());
      QCOMPARE(e->edRutaAudiosCabina()->text(), QString());
      e->btnRutaAudiosCabina()->click();
      QCOMPARE(e->edRutaAudiosCabina()->text(), u"/mnt/cabina/Audios"_s);
      e->btnAceptar()->click();
    });
    int editado = id;
    QVERIFY(TFrmItem::Edita(ClaseEstacion(), editado));
    // Without this, an editor that never appeared would leave the checks in the lambda unrun and
    // unnoticed.
    QVERIFY(*hecho);
    const auto carpetas = dialogos.llamadasDe(DialogosGuionados::Tipo::PideCarpeta);
    QCOMPARE(carpetas.size(), 1);
    QCOMPARE(carpetas.at(0).titulo,
             u"Seleccione la carpeta donde esta computadora ve los audios de la cabina (una "
             "carpeta compartida o una copia)."_s);
    // The field held "/mnt/cabina/Audios", so the last "/" comes from the saving; RutaGrabalia,
    // which already ended in one, does not gain a second.
    QCOMPARE(config.ObtenerCampoEstacion(id, ColumnaAudiosCabina()), u"/mnt/cabina/Audios/"_s);
    QCOMPARE(config.ObtenerCampoEstacion(id, u"RutaGrabalia"_s), u"/srv/grabalia/"_s);
  }

  void configSinColumna() {
    ProgramaTemporal programa;
    const int id = programa.AgregaEstacion(u"Radio Uno"_s, u"cabina"_s, u"/srv/grabalia/"_s);
    // Opened as an older program would, without adding anything.
    TKvnConexion conexion(u"QSQLITE"_s);
    // Copies of a QSqlDatabase share one connection, so naming and opening this one opens that of
    // `conexion`. ConfiguracionEstaciones is avoided here because building it adds the column.
    QSqlDatabase db = conexion.db();
    db.setDatabaseName(programa.archivoConfigDb());
    QVERIFY(db.open());
    AsignaConexionGlobal(db);
    DialogosGuionados dialogos;
    auto hecho = AlAparecer<TfrmEstacion>([](TfrmEstacion *e) {
      QVERIFY(!e->edRutaAudiosCabina()->isEnabled());
      e->edRutaGrabalia()->setText(u"/srv/otra"_s);
      e->btnAceptar()->click();
    });
    int editado = id;
    QVERIFY(TFrmItem::Edita(ClaseEstacion(), editado));
    QVERIFY(*hecho);
    QSqlQuery q(db);
    QVERIFY(q.exec(u"SELECT RutaGrabalia FROM Estaciones WHERE ID = %1"_s.arg(id)));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), u"/srv/otra/"_s);
    // The missing column must not surface as an error dialog when saving.
    QVERIFY(dialogos.mensajes(IconoDialogo::Error).isEmpty());
  }
};

QTEST_MAIN(TestGuiEstacionAudios)
#include "tst_gui_estacion.moc"
