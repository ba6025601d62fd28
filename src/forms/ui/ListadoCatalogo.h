#pragma once

#include "forms/ui/SalidasCatalogo.h"

class QPrinter;

// The printer of the catalogue listings: letter paper, 12.7 mm margins, footers 6.35 mm from
// the bottom edge.
void ConfiguraImpresoraListado(QPrinter &printer);

// Paints the listing: the title on the first page, then the table (captions repeated on every
// page, shrunk as a whole when it is wider than the page), and on every page the footers: the
// site text, the print date and "Página n de m".
void PintaListado(QPrinter &printer, const ContenidoCatalogo &contenido,
                  const TextosListado &textos);
