#pragma once

#include <QByteArray>

// The fixed parts of a package's page, around its title and its data block:
//   cabecera + TITLE + cuerpo + <script type="application/json" …>DATA</script> + guion
// The script draws the whole page from the data block, with text nodes only (no text of the
// manifest is ever parsed as markup), and fetches nothing: the page's own policy allows no
// request but the clips of its folder.
namespace PlantillaPagina {
extern const QByteArray cabecera;
extern const QByteArray cuerpo;
extern const QByteArray guion;
} // namespace PlantillaPagina
