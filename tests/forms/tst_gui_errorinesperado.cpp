// An error that no code caught reaches the program's general error box: its message and what to
// do, never our class name, which stays in the activity log.
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include "common/Errores.h"
#include "forms/ui/ReporteErrores.h"
#include "registro/kvnDebugUtils.h"
#include "support/DialogosGuionados.h"
#include "support/ProgramaTemporal.h"

using namespace Qt::StringLiterals;

namespace {

// Returns the whole activity log of the current day. A log that cannot be opened gives an empty
// string, so the check that looks for the entry fails instead of stopping here.
QString Log() {
  QFile f(ArchivoLogDelDia(FechaHora::deQDateTime(QDateTime::currentDateTime())));
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestErrorInesperado : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void botonQueFalla() {
    ProgramaTemporal programa;
    DialogosGuionados dialogos;
    QPushButton boton(u"Mostrar"_s);
    // The log entry names the control whose click failed, so the button needs an object name: it
    // comes back below as "Error no atendido en btnMostrar".
    boton.setObjectName(u"btnMostrar"_s);
    connect(&boton, &QPushButton::clicked,
            [] { throw EKvnError(u"EZSQLException"_s, u"No hay tabla del mes en la cabina"_s); });
    boton.show();
    // The click is delivered before mouseClick returns, so the scripted dialogs can be asked for
    // the error box on the next line.
    QTest::mouseClick(&boton, Qt::LeftButton);
    const QStringList errores = dialogos.mensajes(IconoDialogo::Error);
    QCOMPARE(errores.size(), 1);
    QVERIFY2(errores[0].startsWith(u"Ocurrió un error inesperado:\n\nNo hay tabla del mes en la "
                                   "cabina\n\nSi se repite, avise a soporte técnico"_s),
             qPrintable(errores[0]));
    QVERIFY2(!errores[0].contains(u"EZSQLException"_s), qPrintable(errores[0]));
    QVERIFY2(Log().contains(u"Error no atendido en btnMostrar: EZSQLException: No hay tabla"_s),
             qPrintable(Log()));
  }
};

int main(int argc, char **argv) {
  // QTEST_MAIN would build a plain QApplication, so main is written by hand to run the test under
  // AplicacionFedatos.
  AplicacionFedatos app(argc, argv);
  TestErrorInesperado prueba;
  return QTest::qExec(&prueba, argc, argv);
}
#include "tst_gui_errorinesperado.moc"
