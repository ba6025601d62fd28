/*
 * Checks the names of the report store that a date selects: the database for its year, the table
 * for its month, and the two joined by a dot. Each row of nombres_data pairs a date with the three
 * names expected, and QtTest runs nombres once for each row.
 */
#include <QTest>

#include "reportdb/NombresReporte.h"

class TestNombres : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void nombres_data() {
    QTest::addColumn<FechaHora>("fecha");
    QTest::addColumn<QString>("bd");
    QTest::addColumn<QString>("tabla");
    QTest::addColumn<QString>("completo");
    QTest::newRow("marzo") << FechaHora::de(2024, 3, 15, 10, 30) << "REPORTES_VOXETA_2024"
                           << "R03"
                           << "REPORTES_VOXETA_2024.R03";
    // The last millisecond of a year and the first of the next name different databases.
    QTest::newRow("último milisegundo del año")
        << FechaHora::de(2024, 1, 1).masMs(-1) << "REPORTES_VOXETA_2023"
        << "R12"
        << "REPORTES_VOXETA_2023.R12";
    QTest::newRow("año nuevo") << FechaHora::de(2024, 1, 1) << "REPORTES_VOXETA_2024"
                               << "R01"
                               << "REPORTES_VOXETA_2024.R01";
    // September and October together fix the padding: a one-digit month gains a zero (R09) and a
    // two-digit one does not (R10).
    QTest::newRow("septiembre") << FechaHora::de(2025, 9, 1) << "REPORTES_VOXETA_2025"
                                << "R09"
                                << "REPORTES_VOXETA_2025.R09";
    QTest::newRow("octubre") << FechaHora::de(2025, 10, 31, 12) << "REPORTES_VOXETA_2025"
                             << "R10"
                             << "REPORTES_VOXETA_2025.R10";
  }

  void nombres() {
    QFETCH(FechaHora, fecha);
    QFETCH(QString, bd);
    QFETCH(QString, tabla);
    QFETCH(QString, completo);
    // The joined name is compared with its own literal, so a change to either part must be made in
    // two columns.
    QCOMPARE(NombreBDReporte(fecha), bd);
    QCOMPARE(NombreTablaMes(fecha), tabla);
    QCOMPARE(NombreTablaReporte(fecha), completo);
  }
};

QTEST_GUILESS_MAIN(TestNombres)
#include "tst_nombres.moc"
