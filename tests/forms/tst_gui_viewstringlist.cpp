// The text viewer and the error notice: what is asked, what is shown, what is returned.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "forms/NotificaErrores.h"
#include "forms/ui/ViewStringListFrm.h"
#include "support/DialogosGuionados.h"

class TestGuiViewStringList : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Text made of blanks and line ends counts as no errors, the same as an empty list: the result
  // is 0 and the user is not asked.
  void soloBlancos() {
    DialogosGuionados d;
    QCOMPARE(NotificaErrores(QStringLiteral("  \r\n "), QStringLiteral("¿Ver?"), {}, {}, false), 0);
    QCOMPARE(NotificaErroresLista({}, QStringLiteral("¿Ver?"), {}, {}, false), 0);
    QVERIFY(d.llamadas().isEmpty());
  }

  // The result tells the outcomes apart: 0 with nothing to show, 1 when the errors were shown, 2
  // when the user declined. Here the question is the single dialog recorded.
  void elUsuarioNoQuiereVerlos() {
    DialogosGuionados d;
    d.ResponderPregunta(false);
    QCOMPARE(NotificaErroresLista({QStringLiteral("- Uno.")}, QStringLiteral("¿Desea verlos?"),
                                  QStringLiteral("Ver errores..."), QStringLiteral("Errores:"),
                                  false),
             2);
    QCOMPARE(d.llamadas().size(), 1);
    QCOMPARE(d.llamadas().first().tipo, DialogosGuionados::Tipo::Pregunta);
  }

  void laVentanaMuestraLasLineas() {
    // Puts the real window in place as viewer; the empty one installed after the call undoes it,
    // so later cases do not inherit it.
    InstalaVisorVentana();
    QString titulo, prompt, texto;
    bool cancelarVisible = true, aceptarVisible = false;
    // Queued before the blocking call, it runs inside the viewer's own event loop, when that
    // window is the active modal one. Triggering actOK closes it and lets NotificaErroresLista
    // return.
    QTimer::singleShot(0, qApp, [&] {
      auto *f = qobject_cast<TFrmViewStringList *>(QApplication::activeModalWidget());
      QVERIFY(f);
      titulo = f->windowTitle();
      prompt = f->lblPrompt()->text();
      texto = f->MemStrings()->toPlainText();
      cancelarVisible = f->btnCancelar()->isVisible();
      aceptarVisible = f->btnAceptar()->isVisible();
      f->actOK()->trigger();
    });
    DialogosGuionados d;
    d.ResponderPregunta(true);
    const int r =
        NotificaErroresLista({QStringLiteral("- Uno."), QStringLiteral("- Dos.")},
                             QStringLiteral("¿Desea verlos?"), QStringLiteral("Ver errores..."),
                             QStringLiteral("Se produjeron los siguientes errores:"), false);
    InstalaVisorTexto({});
    QCOMPARE(r, 1);
    QCOMPARE(titulo, QStringLiteral("Ver errores..."));
    QCOMPARE(prompt, QStringLiteral("Se produjeron los siguientes errores:"));
    // The lines are joined with a line break between them and none at the end.
    QCOMPARE(texto, QStringLiteral("- Uno.\n- Dos."));
    QVERIFY(!cancelarVisible); // a single button
    QVERIFY(aceptarVisible);
  }
};

QTEST_MAIN(TestGuiViewStringList)
#include "tst_gui_viewstringlist.moc"
