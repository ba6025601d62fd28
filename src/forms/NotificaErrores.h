#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Shows a text in the read-only text viewer (TFrmViewStringList): window caption, prompt line,
// the text and whether a Cancel button shows. Returns the dialog's result (1 accepted, 0
// cancelled). The desktop program installs the viewer window; without one the text goes to
// the installed user dialogs' text viewer, so the command line and tests see it.
int MuestraTexto(const QString &caption, const QString &prompt, const QString &texto,
                 bool muestraCancelar);
using VisorTexto = std::function<int(const QString &caption, const QString &prompt,
                                     const QString &texto, bool muestraCancelar)>;
// Installs the viewer (empty: back to the user dialogs).
void InstalaVisorTexto(VisorTexto visor);

// Offers the user a list of errors: nothing for blank text (0); with a question, asks it and
// returns 2 when the answer is not yes; otherwise shows the errors in the viewer and returns
// its result. Each notice leaves a line in the activity record (failures there are ignored).
int NotificaErrores(const QString &errores, const QString &pregunta, const QString &caption,
                    const QString &prompt, bool muestraCancelar);
// The same for a list; 0 without asking when it is empty.
int NotificaErroresLista(const QStringList &errores, const QString &pregunta,
                         const QString &caption, const QString &prompt, bool muestraCancelar);
