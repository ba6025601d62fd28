// The station editor's "Firma" page on a real program folder: a station without an identity
// makes one there, sees the fingerprint openssl computes for FIRMA/<ID>/estacion.crt, and
// replaces it (after a question that defaults to no) with the old certificate kept; a new
// station must be saved first. FEDATOS_CAPTURA_FIRMA=ARCHIVO.png saves the page as the README
// shows it.
#include <QDate>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSqlDatabase>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "firma/ui/PaginaFirma.h"
#include "forms/ConfiguracionEstaciones.h"
#include "forms/Modales.h"
#include "forms/ui/EstacionFrm.h"
#include "sql/KvnDBUtils.h"
#include "support/DialogosGuionados.h"
#include "support/ProgramaTemporal.h"

using namespace Qt::StringLiterals;

namespace {

// Asks the openssl program for the fingerprint, so the page is compared with a result it did not
// compute. The output has the form "name=AA:BB:..." and section() keeps what follows the first
// '='. If openssl is missing or cannot read the file, stdout is empty and so is the result.
QString HuellaOpenssl(const QString &certificado) {
  QProcess p;
  p.start(u"openssl"_s,
          {u"x509"_s, u"-noout"_s, u"-fingerprint"_s, u"-sha256"_s, u"-in"_s, certificado});
  p.waitForFinished(60000);
  return QString::fromLatin1(p.readAllStandardOutput()).trimmed().section(u'=', 1);
}

// Finds the page by object name and brings its tab to the front, so that clicks and the screenshot
// act on the visible page. Returns null when the form has no such page, which callers must check
// before going on.
PaginaFirma *Pagina(TfrmEstacion *e) {
  auto *p = e->findChild<PaginaFirma *>(u"tsFirma"_s);
  if (p)
    e->PageControl()->setCurrentWidget(p);
  return p;
}

// The label may break the fingerprint over lines; without the breaks it can be compared with
// openssl's single line.
QString Huella(PaginaFirma *p) {
  return p->lblHuellaFirma()->text().remove(u'\n');
}

} // namespace

// The tests share the temporary settings folder and the global connection; program folder,
// configuration and scripted dialogs are built anew in each one.
class TestGuiPaginaFirma : public QObject {
  Q_OBJECT

  QTemporaryDir preferencias_;

private Q_SLOTS:
  // The settings path goes first because it only affects QSettings objects created afterwards. The
  // page is installed once, before either test opens a station form.
  void initTestCase() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, preferencias_.path());
    InstalaPaginaFirma();
  }
  // Qt Test calls this after each test, failed ones included, so the next one does not start with
  // a connection to a deleted folder.
  void cleanup() { AsignaConexionGlobal(QSqlDatabase()); }

  void creaYReemplaza() {
    ProgramaTemporal programa;
    const int id = programa.AgregaEstacion(u"Radio 98.5"_s, u"cabina"_s, u"/srv/grabalia/"_s);
    ConfiguracionEstaciones config(programa.archivoConfigDb());
    AsignaConexionGlobal(config.conexion());
    DialogosGuionados dialogos;
    const QString carpeta = programa.carpeta() + u"FIRMA/"_s + QString::number(id) + u'/';
    // Registered before Edita opens the form, because the checks have to run while it is open. A
    // QVERIFY that fails in here returns from the lambda only.
    auto hecho = AlAparecer<TfrmEstacion>([&](TfrmEstacion *e) {
      PaginaFirma *p = Pagina(e);
      QVERIFY(p);
      QCOMPARE(e->PageControl()->tabText(e->PageControl()->indexOf(p)), u"Firma"_s);
      QCOMPARE(p->lblEstadoFirma()->text(),
               u"La estación no tiene identidad de firma: sus paquetes no se firman."_s);
      QVERIFY(p->btnCrearFirma()->isEnabled());
      QVERIFY(!p->btnReemplazarFirma()->isEnabled());
      p->btnCrearFirma()->click();
      const QString huella = HuellaOpenssl(carpeta + u"estacion.crt"_s);
      // A SHA-256 has 32 bytes: 64 hex digits and 31 colons make 95. This also stops an empty
      // openssl result from matching an empty label.
      QCOMPARE(huella.size(), 95);
      QCOMPARE(Huella(p), huella);
      QVERIFY(p->edVigenciaFirma()->text().startsWith(
          u"del "_s + QDate::currentDate().toString(u"dd/MM/yyyy"_s) + u" al "_s));
      QCOMPARE(p->edSujetoFirma()->text(),
               u"OU=Estación "_s + QString::number(id) + u",CN=Radio 98.5"_s);
      QVERIFY2(p->lblEstadoFirma()->text().startsWith(u"Los paquetes de esta estación se firman "
                                                      "con su propia identidad"_s),
               qPrintable(p->lblEstadoFirma()->text()));
      QVERIFY(!p->btnCrearFirma()->isEnabled());
      QVERIFY(p->btnReemplazarFirma()->isEnabled());
      // Taken before the replacement, so the image shows a station with its first identity.
      if (const QByteArray captura = qgetenv("FEDATOS_CAPTURA_FIRMA"); !captura.isEmpty()) {
        // The page's layout follows the new texts on the next turn of the event loop.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(e->grab().save(QString::fromLocal8Bit(captura)));
      }

      // Answered no, nothing changes.
      dialogos.ResponderPregunta(false);
      p->btnReemplazarFirma()->click();
      QCOMPARE(Huella(p), huella);
      dialogos.ResponderPregunta(true);
      p->btnReemplazarFirma()->click();
      QVERIFY(Huella(p) != huella);
      QCOMPARE(Huella(p), HuellaOpenssl(carpeta + u"estacion.crt"_s));
      QCOMPARE(p->lblAnterioresFirma()->text(), u"1 certificado reemplazado"_s);
      const QStringList anteriores =
          QDir(carpeta + u"anteriores"_s).entryList({u"*.crt"_s}, QDir::Files);
      QCOMPARE(anteriores.size(), 1);
      // The kept file still has the first fingerprint, so it is the old certificate and not a copy
      // of the new one.
      QCOMPARE(HuellaOpenssl(carpeta + u"anteriores/"_s + anteriores[0]), huella);
      // The identity files were already read from disk above, so they do not depend on the form
      // being accepted.
      e->btnCancelar()->click();
    });
    int editado = id;
    TFrmItem::Edita(ClaseEstacion(), editado);
    QVERIFY(*hecho);
    const auto preguntas = dialogos.llamadasDe(DialogosGuionados::Tipo::Pregunta);
    // One question for each click on replace, the refused one included; creating the identity
    // asked nothing.
    QCOMPARE(preguntas.size(), 2);
    QCOMPARE(preguntas[0].titulo, u"Reemplazar identidad de firma"_s);
    QVERIFY(dialogos.llamadasDe(DialogosGuionados::Tipo::Mensaje).isEmpty());
  }

  void estacionNueva() {
    ProgramaTemporal programa;
    ConfiguracionEstaciones config(programa.archivoConfigDb());
    AsignaConexionGlobal(config.conexion());
    DialogosGuionados dialogos;
    auto hecho = AlAparecer<TfrmEstacion>([](TfrmEstacion *e) {
      PaginaFirma *p = Pagina(e);
      QVERIFY(p);
      QCOMPARE(p->lblEstadoFirma()->text(),
               u"Guarde la estación para crear su identidad de firma."_s);
      QVERIFY(!p->btnCrearFirma()->isEnabled());
      QVERIFY(!p->btnReemplazarFirma()->isEnabled());
      e->btnCancelar()->click();
    });
    TFrmItem::Nuevo(ClaseEstacion());
    // If the form never appeared, none of the checks in the lambda would have run.
    QVERIFY(*hecho);
    // Merely showing the page for an unsaved station must not create the folder.
    QVERIFY(!QDir(programa.carpeta() + u"FIRMA"_s).exists());
  }
};

QTEST_MAIN(TestGuiPaginaFirma)
#include "tst_gui_paginafirma.moc"
