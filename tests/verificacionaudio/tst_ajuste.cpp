// The station's folder of the booth's audio library in Config.db: a file from before it gets the
// column when opened and keeps its stations; the value is read like the other folders.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include "forms/ConfiguracionEstaciones.h"
#include "support/ProgramaTemporal.h"

using namespace Qt::StringLiterals;

class TestAjusteAudiosCabina : public QObject {
  Q_OBJECT

  // The columns of Estaciones as SQLite lists them, read on a connection of the test's own.
  static QStringList Columnas(const QString &archivo) {
    QStringList columnas;
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"columnas"_s);
      db.setDatabaseName(archivo);
      if (db.open()) {
        QSqlQuery q(db);
        q.exec(u"PRAGMA table_info(Estaciones)"_s);
        while (q.next())
          columnas << q.value(1).toString();
      }
    }
    QSqlDatabase::removeDatabase(u"columnas"_s);
    return columnas;
  }

private Q_SLOTS:
  void agregaLaColumna() {
    ProgramaTemporal programa;
    const int id = programa.AgregaEstacion(u"Radio Uno"_s, u"cabina"_s, u"/srv/grabalia/"_s);
    QVERIFY(!Columnas(programa.archivoConfigDb()).contains(ColumnaAudiosCabina()));
    {
      ConfiguracionEstaciones config(programa.archivoConfigDb());
      QCOMPARE(config.ObtenerCampoEstacion(id, ColumnaAudiosCabina()), QString());
      QCOMPARE(config.ObtenerCampoEstacion(id, u"RutaGrabalia"_s), u"/srv/grabalia/"_s);
    }
    const QStringList columnas = Columnas(programa.archivoConfigDb());
    QCOMPARE(columnas.count(ColumnaAudiosCabina()), 1);
    QCOMPARE(columnas.first(), u"ID"_s);

    programa.EjecutaSQL(u"UPDATE Estaciones SET RutaAudiosCabina = '/mnt/cabina/Audios/' "
                        "WHERE ID = %1"_s.arg(id));
    // Opened again: the column is there already and is read as it is.
    ConfiguracionEstaciones config(programa.archivoConfigDb());
    QCOMPARE(config.ObtenerCampoEstacion(id, ColumnaAudiosCabina()), u"/mnt/cabina/Audios/"_s);
    QCOMPARE(config.ObtenerCampoEstacion(id, u"rutaaudioscabina"_s), u"/mnt/cabina/Audios/"_s);
    QCOMPARE(config.ObtenerCampoEstacion(id + 1, ColumnaAudiosCabina()), QString());
    QCOMPARE(Columnas(programa.archivoConfigDb()).count(ColumnaAudiosCabina()), 1);
    QCOMPARE(config.ListaEstaciones().size(), 1);
  }
};

QTEST_GUILESS_MAIN(TestAjusteAudiosCabina)
#include "tst_ajuste.moc"
