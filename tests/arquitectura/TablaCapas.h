#pragma once

// The README's architecture table, as the build reads it (cmake/FedatosCapas.cmake): the
// folders of src/ from the bottom layer up.
#include <QSet>
#include <QString>
#include <QStringList>

// The folders named in the first column of the table under "## Architecture", in order.
QStringList CapasDelReadme(const QString &readme);

// The folders of `capas` that the files under `raiz` include ("folder/..." and, as
// "folder/ui", "folder/ui/..."): with `ui`, only the files under a ui/ sub-folder, otherwise
// only those outside one. Sub-folders named in `fuera` (relative to `raiz`) are left out.
QSet<QString> CarpetasIncluidas(const QString &raiz, const QStringList &capas, bool ui,
                                const QStringList &fuera = {});
