#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

#include "firma/FirmaPaquete.h"

// The page an advertiser opens with a double-click: index.html in the package folder, one
// self-contained file (inline style and script, nothing fetched) made from a batch's manifest.
// It shows the airings by advertiser with their players and audio states, and checks the
// package's files' SHA-256 in the browser. The manifest stays the proof: the page carries the
// manifest's own JSON, its SHA-256 and the signature's and stamp's facts as one data block,
// from which its script draws everything it shows, so `verificar` can tell whether the page
// still says what the manifest says.

// The data block's "formato": the page's layout and script as this program writes them.
inline const QString formatoPagina = QStringLiteral("fedatos-pagina/1");

// Manifests and pages of ours are far smaller: anything larger is not read.
constexpr qint64 kLimitePagina = 64 * 1024 * 1024;

// The page's data for the manifest `nombre` of `carpeta`, whose bytes are `bytes`: its JSON,
// name, size and SHA-256, the page's title, and the signature's fingerprint and the stamp's
// time as the folder's .p7s and .tsr give them. Nothing, with `error` set, when `bytes` is not
// a manifest. The signature and stamp are checked with `opciones` (a page is written with the
// defaults; `verificar` compares it with what its own options find).
std::optional<QJsonObject> DatosPagina(const QString &carpeta, const QString &nombre,
                                       const QByteArray &bytes, QString &error,
                                       const OpcionesRevisionFirma &opciones = {});

// The page's bytes for its data. The same data always gives the same bytes.
QByteArray Pagina(const QJsonObject &datos);

// The data block of a page's bytes; nothing when it has none that reads as JSON.
std::optional<QJsonObject> DatosDePagina(const QByteArray &pagina);

// The bytes of `ruta` when it is a regular file of its folder (a link is not followed) of at
// most kLimitePagina bytes; nothing, with `motivo` set, otherwise.
std::optional<QByteArray> LeeArchivoDelPaquete(const QString &ruta, QString &motivo);

// The pages of a folder: index.html, "index (2).html"... in name order.
QStringList PaginasDeCarpeta(const QString &carpeta);

// The page of the manifest just written by a batch, under the first free name of index.html,
// "index (2).html"... of its folder, written whole or not at all. Empty when written; otherwise
// what failed, for the batch's closing message.
QString EscribePaginaPaquete(const QString &manifiesto);

// The page of every manifest of `carpeta` made anew (`fedatos-cli pagina`, and `sellar` once a
// stamp is added): a page of the folder that belongs to that manifest is replaced in one step
// by the new one; a manifest without one gets a new name. One line per manifest in `lineas`
// ("pagina NOMBRE: MANIFIESTO", or "sin pagina MANIFIESTO: MOTIVO"); false when some manifest
// got none.
bool EscribePaginasCarpeta(const QString &carpeta, QStringList &lineas);
