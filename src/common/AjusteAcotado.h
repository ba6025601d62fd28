#pragma once

#include <QString>

#include <functional>

class QSettings;

// A time or size setting of the ini, checked when it is read. A key that is absent or empty
// gives `omision` quietly; one that is not a number, not finite ("inf", "nan") or outside
// [minimo, maximo] gives `omision` too, and a line for the activity log says which key, what
// it held and what is used instead: a setting never removes a deadline or a cap.
double LeeAjusteAcotado(const QSettings &ini, const QString &clave, double omision, double minimo,
                        double maximo);

// Where the lines about settings out of range go (the program's log installs itself here when
// it starts); without one they are dropped.
void AsignaAvisoAjustes(std::function<void(const QString &)> aviso);
