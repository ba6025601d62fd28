// The spreadsheet of a catalogue, read back from the file with a standard-library script:
// header, rows shown, a date cell, numbers, widths and the frozen header row.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "common/Errores.h"
#include "datos/TKvnMemTable.h"
#include "forms/ui/SalidasCatalogo.h"

using namespace Qt::StringLiterals;

namespace {

// Reads back a workbook with Python's standard library only: every cell of the first sheet
// (value, number format, bold), the column widths, the frozen pane and the sheet names.
const char *const lectorLibro = R"py(
import json
import sys
import xml.etree.ElementTree as ET
import zipfile

M = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
libro = zipfile.ZipFile(sys.argv[1])
compartidas = []
if 'xl/sharedStrings.xml' in libro.namelist():
    for si in ET.fromstring(libro.read('xl/sharedStrings.xml')).findall(M + 'si'):
        compartidas.append(''.join(t.text or '' for t in si.iter(M + 't')))
estilos = ET.fromstring(libro.read('xl/styles.xml'))
formatos = {n.get('numFmtId'): n.get('formatCode') for n in estilos.iter(M + 'numFmt')}
negritas = [f.find(M + 'b') is not None for f in estilos.find(M + 'fonts').findall(M + 'font')]
xfs = [(x.get('numFmtId'), int(x.get('fontId', 0)))
       for x in estilos.find(M + 'cellXfs').findall(M + 'xf')]
hoja = ET.fromstring(libro.read('xl/worksheets/sheet1.xml'))
celdas = {}
for c in hoja.iter(M + 'c'):
    v = c.find(M + 'v')
    valor = v.text if v is not None else None
    if c.get('t') == 's':
        valor = compartidas[int(valor)]
    formato, fuente = xfs[int(c.get('s', 0))]
    celdas[c.get('r')] = {'valor': valor, 'formato': formatos.get(formato, formato),
                          'negrita': negritas[fuente]}
columnas = [{'min': int(c.get('min')), 'max': int(c.get('max')), 'ancho': float(c.get('width'))}
            for c in hoja.iter(M + 'col')]
panel = hoja.find('.//' + M + 'pane')
nombres = [s.get('name') for s in ET.fromstring(libro.read('xl/workbook.xml')).iter(M + 'sheet')]
print(json.dumps({'celdas': celdas, 'columnas': columnas,
                  'panel': None if panel is None else dict(panel.attrib), 'hojas': nombres}))
)py";

QJsonObject LeeLibro(const QString &archivo) {
  QProcess p;
  p.start(QStandardPaths::findExecutable(u"python3"_s),
          {u"-c"_s, QString::fromUtf8(lectorLibro), archivo});
  if (!p.waitForFinished(60000) || p.exitCode() != 0)
    qWarning() << p.readAllStandardError();
  return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

} // namespace

class TstExportaExcel : public QObject {
  Q_OBJECT

  TKvnMemTable datos;
  ContenidoCatalogo contenido;

private Q_SLOTS:
  void init() {
    datos.Close();
    datos.DefineCampos({{u"ID"_s, TipoCampo::Entero},
                        {u"Nombre"_s, TipoCampo::Texto, 50},
                        {u"Alta"_s, TipoCampo::Fecha},
                        {u"Cuota"_s, TipoCampo::Flotante}});
    datos.Open();
    const struct {
      int id;
      QString nombre;
      FechaHora alta;
      double cuota;
    } filas[] = {{1, u"Radio Uno"_s, FechaHora::de(2024, 3, 15), 1500.5},
                 {2, u"Cabina oculta por la búsqueda"_s, FechaHora::de(2024, 1, 1), 1},
                 {3, u"La Estación de Música Ranchera"_s, FechaHora::de(2023, 12, 31), 0}};
    for (const auto &f : filas) {
      datos.Append();
      datos.FieldByName(u"ID"_s)->SetValue(f.id);
      datos.FieldByName(u"Nombre"_s)->SetValue(f.nombre);
      datos.FieldByName(u"Alta"_s)->SetValue(QVariant::fromValue(f.alta));
      datos.FieldByName(u"Cuota"_s)->SetValue(f.cuota);
      datos.Post();
    }
    contenido = {};
    contenido.datos = &datos;
    // In view order, the key column hidden; the grid shows rows 0 and 2.
    contenido.columnas = {{1, u"Estación"_s, TipoColumna::Texto},
                          {2, u"Alta"_s, TipoColumna::Fecha},
                          {3, u"Cuota"_s, TipoColumna::Moneda}};
    contenido.filas = {0, 2};
  }

  void libroLeidoDeVuelta() {
    QTemporaryDir dir;
    const QString archivo = dir.filePath(u"estaciones.xlsx"_s);
    ExportaExcel(contenido, archivo, u"Estaciones"_s);
    const QJsonObject libro = LeeLibro(archivo);
    QCOMPARE(libro[u"hojas"_s].toArray(), QJsonArray{u"Estaciones"_s});
    const QJsonObject c = libro[u"celdas"_s].toObject();
    // Header: captions in bold.
    QCOMPARE(c[u"A1"_s][u"valor"_s].toString(), u"Estación"_s);
    QCOMPARE(c[u"B1"_s][u"valor"_s].toString(), u"Alta"_s);
    QCOMPARE(c[u"C1"_s][u"valor"_s].toString(), u"Cuota"_s);
    for (const char *r : {"A1", "B1", "C1"})
      QVERIFY(c[QLatin1String(r)][u"negrita"_s].toBool());
    // The rows shown, in order; the hidden one is absent.
    QCOMPARE(c[u"A2"_s][u"valor"_s].toString(), u"Radio Uno"_s);
    QCOMPARE(c[u"A3"_s][u"valor"_s].toString(), u"La Estación de Música Ranchera"_s);
    QVERIFY(!c.contains(u"A4"_s));
    QVERIFY(!c[u"A2"_s][u"negrita"_s].toBool());
    // A date is a serial day number with a date format.
    QCOMPARE(c[u"B2"_s][u"valor"_s].toString().toDouble(), FechaHora::de(2024, 3, 15).dias());
    QCOMPARE(c[u"B2"_s][u"formato"_s].toString(), u"dd/mm/yyyy"_s);
    QCOMPARE(c[u"C2"_s][u"valor"_s].toString().toDouble(), 1500.5);
    QCOMPARE(c[u"C2"_s][u"formato"_s].toString(), u"$#,##0.00"_s);
    // Widths follow the longest text of each column.
    const QJsonArray columnas = libro[u"columnas"_s].toArray();
    QCOMPARE(columnas.size(), 3);
    const double anchoNombres = columnas.at(0)[u"ancho"_s].toDouble();
    QVERIFY2(anchoNombres >= QStringLiteral("La Estación de Música Ranchera").size(),
             qPrintable(QString::number(anchoNombres)));
    QVERIFY(columnas.at(1)[u"ancho"_s].toDouble() < anchoNombres);
    // The header row stays in view.
    const QJsonObject panel = libro[u"panel"_s].toObject();
    QCOMPARE(panel[u"ySplit"_s].toString(), u"1"_s);
    QCOMPARE(panel[u"state"_s].toString(), u"frozen"_s);
    // Nothing else is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{u"estaciones.xlsx"_s}); // Readable by all and writable by its owner, as
                                                 // the affidavits written beside the clips.
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(archivo).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0644));
  }

  void reemplazaUnLibroAnterior() {
    QTemporaryDir dir;
    const QString archivo = dir.filePath(u"estaciones.xlsx"_s);
    {
      QFile f(archivo);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("viejo");
    }
    ExportaExcel(contenido, archivo, u"Estaciones"_s);
    QCOMPARE(LeeLibro(archivo)[u"celdas"_s][u"A2"_s][u"valor"_s].toString(), u"Radio Uno"_s);
  }

  void carpetaInexistente() {
    QTemporaryDir dir;
    const QString archivo = dir.filePath(u"no/existe/estaciones.xlsx"_s);
    QVERIFY_THROWS_EXCEPTION(EKvnError, ExportaExcel(contenido, archivo, u"Estaciones"_s));
    QVERIFY(!QFile::exists(archivo));
  }
};

QTEST_GUILESS_MAIN(TstExportaExcel)
#include "tst_exportaexcel.moc"
