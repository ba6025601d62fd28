/*
 * Holds the fixed text of the HTML page as three byte strings, to be joined in the order cabecera,
 * cuerpo, guion with the page's own data put between them. The title's text goes after the first,
 * and an element with id "datos-paquete" holding the JSON has to stand before the third, because
 * the script parses it as soon as it runs. From that JSON the script makes one record per clip,
 * and the day strips, the advertisers' tables and the file check all work from those records. Ids,
 * class names and data attributes tie the script to the styles, so a rename must be made in both.
 */
#include "pagina/PlantillaPagina.h"

// clang-format off
namespace PlantillaPagina {

// Stops just inside the title element, which cuerpo closes, so whatever is appended next is read
// as title text and must already be escaped for HTML. The content policy starts from 'none' and
// opens only what one self-contained file needs: inline script and style, data: images, and media
// beside the page or from file: and blob: for the clip players. A font, script or request to
// another place would be blocked until the policy names it. The charset comes first because the
// later pieces hold accented letters and signs such as ✔. The PLANTILLA delimiter lets the text
// contain a parenthesis followed by a quote.
const QByteArray cabecera = R"PLANTILLA(<!DOCTYPE html>
<html lang="es-MX">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; media-src 'self' file: blob:; img-src data:; base-uri 'none'; form-action 'none'">
<meta name="generator" content="Fedatos">
<title>)PLANTILLA";

// Begins by closing the title and ends with the empty main element, which must exist before guion
// runs because the script looks it up by id and appends every section to it. Colours in the check
// column follow data-estado: intacto, alterado and falta have one, while pendiente and comprobando
// keep the plain text colour. Below 760px the header row is hidden and each cell shows its
// data-etiqueta instead, so a cell without it would lose its label. Print drops the players, the
// buttons and the check column. A strip mark is 6px wide with a -3px margin, which centres it on
// its time.
const QByteArray cuerpo = R"PLANTILLA(</title>
<style>
:root { --tinta: #1b1f24; --suave: #59626d; --linea: #d5dae0; --fondo: #f6f7f9; --bien: #17703a; --mal: #b3261e; --neutro: #6b5d00; --acento: #0b57a4; }
* { box-sizing: border-box; }
html { -webkit-text-size-adjust: 100%; }
body { margin: 0; font: 15px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "DejaVu Sans", Arial, sans-serif; color: var(--tinta); background: #fff; }
main { max-width: 1180px; margin: 0 auto; padding: 16px; }
h1 { font-size: 1.5em; margin: 0.2em 0 0.4em; line-height: 1.2; }
h2 { font-size: 1.2em; margin: 1.6em 0 0.5em; border-bottom: 2px solid var(--linea); padding-bottom: 0.2em; }
h3 { font-size: 1em; margin: 1em 0 0.3em; }
p { margin: 0.4em 0 0.8em; }
.explica { background: var(--fondo); border-left: 4px solid var(--acento); padding: 10px 14px; }
.datos { display: grid; grid-template-columns: max-content 1fr; gap: 4px 16px; margin: 0.5em 0; }
.datos dt { color: var(--suave); }
.datos dd { margin: 0; min-width: 0; }
.hash, .mono { font-family: "DejaVu Sans Mono", Menlo, Consolas, monospace; font-size: 0.85em; overflow-wrap: anywhere; word-break: break-all; }
.bien { color: var(--bien); }
.mal { color: var(--mal); }
.neutro { color: var(--neutro); }
.marca { font-weight: bold; }
.cuentas { font-weight: 600; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; vertical-align: top; padding: 6px 8px; border-bottom: 1px solid var(--linea); }
th { font-size: 0.85em; color: var(--suave); font-weight: 600; }
td { min-width: 0; overflow-wrap: anywhere; }
audio { width: 100%; min-width: 180px; max-width: 320px; height: 36px; display: block; }
.pequeno { font-size: 0.85em; color: var(--suave); }
.c-fecha, .c-hora, .c-clave, .c-duracion, .c-escuchada { white-space: nowrap; }
.c-comprobacion[data-estado="intacto"] { color: var(--bien); font-weight: 600; }
.c-comprobacion[data-estado="alterado"], .c-comprobacion[data-estado="falta"] { color: var(--mal); font-weight: 600; }
.franjas { margin: 0.5em 0 1em; }
.dia { display: grid; grid-template-columns: 7.5em 1fr; gap: 8px; align-items: center; margin: 6px 0; }
.franja { position: relative; height: 26px; background: var(--fondo); border: 1px solid var(--linea); border-radius: 3px; }
.franja .hora { position: absolute; top: 0; bottom: 0; border-left: 1px solid var(--linea); font-size: 10px; color: var(--suave); padding-left: 2px; }
.franja a.punto { position: absolute; top: 3px; width: 6px; height: 18px; margin-left: -3px; border-radius: 2px; background: var(--neutro); }
.franja a.punto.bien { background: var(--bien); }
.franja a.punto.mal { background: var(--mal); }
.boton { display: inline-block; margin: 4px 8px 4px 0; padding: 8px 14px; border: 1px solid var(--acento); border-radius: 4px; color: var(--acento); cursor: pointer; background: #fff; font: inherit; }
.boton input { display: block; margin-top: 4px; max-width: 100%; font-size: 0.8em; }
#comprobar { border: 1px solid var(--linea); border-radius: 6px; padding: 4px 14px 10px; }
#comprobar.encima { border-color: var(--acento); background: #eef4fb; }
details { margin: 1em 0; }
summary { cursor: pointer; font-weight: 600; }
pre { white-space: pre-wrap; overflow-wrap: anywhere; background: var(--fondo); padding: 10px; font-size: 0.85em; }
footer { margin-top: 2em; font-size: 0.85em; color: var(--suave); }
@media screen and (max-width: 760px) {
  main { padding: 10px; }
  .datos { grid-template-columns: 7.2em 1fr; gap: 3px 8px; }
  table, thead, tbody, tr, td { display: block; width: 100%; }
  thead { display: none; }
  tr { border: 1px solid var(--linea); border-radius: 6px; margin: 0 0 10px; padding: 6px 8px; }
  td { border: 0; padding: 3px 0; display: grid; grid-template-columns: 7.2em 1fr; gap: 8px; }
  td::before { content: attr(data-etiqueta); color: var(--suave); font-size: 0.85em; }
  td > * { min-width: 0; }
  audio { max-width: 100%; min-width: 0; }
  .dia { grid-template-columns: 1fr; gap: 2px; }
}
@media print {
  @page { size: letter; margin: 12mm; }
  body { font-size: 9pt; }
  main { max-width: none; padding: 0; }
  audio, .boton, .no-imprimir { display: none !important; }
  h2 { break-after: avoid; }
  tr, .dia { break-inside: avoid; }
  a { color: inherit; text-decoration: none; }
  details > summary { display: none; }
  .col-comprobacion { display: none; }
  .c-archivo { white-space: nowrap; }
  th, td { padding: 4px 5px; }
  .hash { font-size: 7pt; }
}
</style>
</head>
<body>
<noscript><p>Esta página necesita JavaScript para mostrar las transmisiones. Los mismos datos están en el manifiesto (manifiesto_*.json) y en las constancias en PDF de esta carpeta.</p></noscript>
<main id="pagina"></main>
)PLANTILLA";

// Times are read as if UTC, so days are always 86400000 ms and no viewer's time zone shifts them;
// 06:00 falls at 25.000% of a strip. A clip starting 10:29:50, logged 10:30:00 and verified with
// an offset of 400 was heard at 10:30:00.400, so its player opens at #t=10.400, held within the
// measured duration. In the check, a wrong size settles a file without hashing; the rest go
// through four chained workers, so at most four files are being hashed per round. Each new
// selection raises ronda, and results from an older round are dropped instead of overwriting newer
// marks.
const QByteArray guion = R"PLANTILLA(
<script>
"use strict";
(function () {
  var datos = JSON.parse(document.getElementById("datos-paquete").textContent);
  var m = datos.contenido || {};
  var fedatos = Array.isArray(m.fedatos) ? m.fedatos : [];
  var fallidos = Array.isArray(m.fallidos) ? m.fallidos : [];
  var raiz = document.getElementById("pagina");

  // Every text of the manifest goes into the page as a text node, never as markup.
  function el(etiqueta, atributos) {
    var e = document.createElement(etiqueta);
    var a = atributos || {};
    Object.keys(a).forEach(function (k) {
      if (k === "class") e.className = a[k];
      else e.setAttribute(k, a[k]);
    });
    for (var i = 2; i < arguments.length; i++) {
      var h = arguments[i];
      if (h === null || h === undefined) continue;
      e.appendChild(typeof h === "string" || typeof h === "number" ? document.createTextNode(String(h)) : h);
    }
    return e;
  }
  function texto(v) { return typeof v === "string" ? v : (v === null || v === undefined ? "" : String(v)); }
  function dos(n) { return (n < 10 ? "0" : "") + n; }
  function tres(n) { return n < 10 ? "00" + n : n < 100 ? "0" + n : String(n); }

  // Wall-clock times as the manifest writes them ("2024-03-15T10:30:00.400"), on a plain
  // millisecond line: no time zone is applied.
  function leeFecha(iso) {
    var r = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,3}))?/.exec(texto(iso));
    if (!r) return null;
    var ms = r[7] ? Number((r[7] + "00").slice(0, 3)) : 0;
    return Date.UTC(+r[1], +r[2] - 1, +r[3], +r[4], +r[5], +r[6], ms);
  }
  function fecha(t) { var d = new Date(t); return dos(d.getUTCDate()) + "/" + dos(d.getUTCMonth() + 1) + "/" + d.getUTCFullYear(); }
  function hora(t, conMs) {
    var d = new Date(t);
    var h = dos(d.getUTCHours()) + ":" + dos(d.getUTCMinutes()) + ":" + dos(d.getUTCSeconds());
    return conMs && d.getUTCMilliseconds() ? h + "." + tres(d.getUTCMilliseconds()) : h;
  }
  function desfase(ms) {
    var a = Math.abs(ms);
    return (ms < 0 ? "−" : "+") + Math.floor(a / 1000) + "." + tres(a % 1000) + " s";
  }
  function segundos(s) {
    var n = Number(s) || 0;
    return (Math.round(n) === n ? String(n) : n.toFixed(1)) + " s";
  }
  function cuantos(n, uno, varios) { return n + " " + (n === 1 ? uno : varios); }

  // The audio check's states in words; a state this page does not know is shown by its name
  // and is never taken for verified.
  var estados = {
    verificado: { palabras: "Verificado", marca: "✔", clase: "bien" },
    incompleto: { palabras: "Incompleto", marca: "◐", clase: "mal" },
    otra_version: { palabras: "Otra versión", marca: "≠", clase: "mal" },
    no_coincide: { palabras: "No coincide", marca: "✖", clase: "mal" },
    sin_audio: { palabras: "Sin audio", marca: "–", clase: "neutro" },
    error: { palabras: "Con error", marca: "!", clase: "mal" }
  };
  function estadoDe(f) {
    var codigo = texto(f.audio_estado);
    if (!codigo) return { codigo: "", palabras: "Sin verificación por audio", marca: "–", clase: "neutro" };
    var e = Object.prototype.hasOwnProperty.call(estados, codigo) ? estados[codigo] : null;
    if (!e) return { codigo: codigo, palabras: "Estado «" + codigo + "»", marca: "?", clase: "mal" };
    return { codigo: codigo, palabras: e.palabras, marca: e.marca, clase: e.clase };
  }

  // One value per clip: what its row, its player and its check need.
  var filas = fedatos.map(function (f, i) {
    var ev = f.evento || {};
    var inicio = leeFecha(ev.inicio);
    var estado = estadoDe(f);
    var verificado = estado.codigo === "verificado" && typeof f.audio_desfase_ms === "number";
    var oido = inicio !== null && verificado ? inicio + f.audio_desfase_ms : null;
    // The spot's start inside the clip: where it was heard (or logged) from the clip's start.
    var inicioClip = leeFecha(f.inicio);
    var duracion = Number(f.duracion_medida) || 0;
    var salto = Number(f.margen) || 0;
    var desde = oido !== null ? oido : inicio;
    if (inicioClip !== null && desde !== null) salto = (desde - inicioClip) / 1000;
    salto = Math.max(0, duracion > 0 ? Math.min(salto, duracion) : salto);
    return { i: i, f: f, ev: ev, inicio: inicio, oido: oido, estado: estado, salto: salto };
  });

  function comercial(ev) { return ev.tipo_audio === 2 || ev.tipo_audio === 7; }
  // Advertisers are told apart by their description, ignoring case and the spaces around it,
  // as the affidavits do; the first spelling met is the one shown.
  var grupos = [];
  var porClave = {};
  var otros = [];
  filas.slice().sort(function (a, b) { return (a.inicio || 0) - (b.inicio || 0) || a.i - b.i; })
    .forEach(function (r) {
      if (!comercial(r.ev)) { otros.push(r); return; }
      var nombre = texto(r.ev.descripcion).trim();
      var clave = "k" + nombre.toLowerCase();
      if (!Object.prototype.hasOwnProperty.call(porClave, clave)) {
        porClave[clave] = { nombre: nombre || "(sin anunciante)", filas: [] };
        grupos.push(porClave[clave]);
      }
      porClave[clave].filas.push(r);
    });
  grupos.sort(function (a, b) { return a.nombre.localeCompare(b.nombre, "es"); });

  // ---- The heading and the batch's facts ------------------------------------------------------
  var estacion = texto((m.estacion || {}).nombre).trim();
  raiz.appendChild(el("h1", { id: "titulo" }, datos.titulo));
  raiz.appendChild(el("p", { class: "explica" },
    "Esta página muestra el manifiesto firmado por la estación, que es la prueba: cada transmisión con su hora en el registro de cabina, " +
    "su fedato (el audio grabado al aire, con unos segundos antes y después) y lo que encontró la verificación por audio. " +
    "Escuche cada fedato con su reproductor y, con «Comprobar los archivos», confirme en esta computadora que cada archivo es el que " +
    "nombra el manifiesto. La página no envía nada a ninguna parte. Si la página y el manifiesto no dijeran lo mismo, vale el manifiesto."));

  var cuentas = {};
  filas.forEach(function (r) { cuentas[r.estado.codigo] = (cuentas[r.estado.codigo] || 0) + 1; });
  var verificados = cuentas.verificado || 0;
  var noVerificados = Object.keys(cuentas).filter(function (k) { return k !== "verificado"; })
    .sort().map(function (k) { return cuantos(cuentas[k], estadoDe({ audio_estado: k }).palabras.toLowerCase(), estadoDe({ audio_estado: k }).palabras.toLowerCase()); });
  var resumen = cuantos(filas.length, "transmisión", "transmisiones") + ": " +
    cuantos(verificados, "verificada por audio", "verificadas por audio") +
    (filas.length - verificados > 0 ? "; " + cuantos(filas.length - verificados, "no verificada", "no verificadas") +
      " (" + noVerificados.join(", ") + ")" : "") +
    (fallidos.length ? "; " + cuantos(fallidos.length, "evento sin fedato", "eventos sin fedato") : "") + ".";

  var dl = el("dl", { class: "datos", id: "datos-lote" });
  function dato(titulo, valor, id) {
    dl.appendChild(el("dt", null, titulo));
    dl.appendChild(el("dd", id ? { id: id } : null, valor));
  }
  var generado = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}:\d{2}:\d{2})(.*)$/.exec(texto(m.generado));
  var programa = m.programa || {};
  dato("Estación", estacion, "dato-estacion");
  dato("Días", datos.dias, "dato-dias");
  dato("Hecho el", generado ? generado[3] + "/" + generado[2] + "/" + generado[1] + " " + generado[4] +
    (generado[5] ? " (UTC" + generado[5].replace("Z", "") + ")" : "") : texto(m.generado), "dato-generado");
  dato("En el equipo", texto(m.equipo), "dato-equipo");
  dato("Por el usuario", texto(m.usuario), "dato-usuario");
  dato("Con el programa", (texto(programa.nombre) + " " + texto(programa.version)).trim(), "dato-programa");
  if (typeof m.margen === "number" && m.margen >= 0)
    dato("Margen", m.margen + " s antes y después de cada evento", "dato-margen");
  dato("Transmisiones", el("span", { class: "cuentas" }, resumen), "dato-cuentas");
  if (m.cancelado) dato("Aviso", "El lote se canceló: sólo están los fedatos escritos hasta entonces.", "dato-cancelado");
  var man = datos.manifiesto || {};
  dato("Manifiesto", el("span", null, texto(man.archivo), el("br"), el("span", { class: "hash", id: "sha-manifiesto" }, "SHA-256 " + texto(man.sha256))));
  var firma = datos.firma || {};
  var sello = datos.sello || {};
  dato("Firma", firma.estado === "valida"
    ? el("span", null, el("span", { class: "bien marca" }, "✔ "), "Firmado por " + texto(firma.firmante) + " — certificado SHA-256 ", el("span", { class: "hash" }, texto(firma.huella)))
    : firma.estado === "invalida"
      ? el("span", { class: "mal" }, "✖ firma inválida" + (firma.huella ? " (certificado SHA-256 " + firma.huella + ")" : ""))
      : "sin firma", "dato-firma");
  dato("Sello de tiempo", sello.estado === "valida"
    ? el("span", null, el("span", { class: "bien marca" }, "✔ "), texto(sello.tiempo).replace("T", " ").replace("Z", " UTC"))
    : sello.estado === "invalida" ? el("span", { class: "mal" }, "✖ sello inválido") : "sin sello", "dato-sello");
  raiz.appendChild(dl);

  // ---- Checking the files -------------------------------------------------------------------
  var seccion = el("section", { id: "comprobar", class: "no-imprimir" });
  seccion.appendChild(el("h2", null, "Comprobar los archivos"));
  seccion.appendChild(el("p", null,
    "Elija la carpeta del paquete, o todos sus archivos, y la página calcula aquí mismo la huella SHA-256 de cada uno y la compara con la del manifiesto. " +
    "Los archivos no salen de esta computadora. También puede arrastrarlos a este recuadro."));
  var entradaCarpeta = el("input", { type: "file", id: "elegir-carpeta", webkitdirectory: "", directory: "" });
  var entradaArchivos = el("input", { type: "file", id: "elegir-archivos", multiple: "" });
  seccion.appendChild(el("label", { class: "boton" }, "Elegir la carpeta del paquete…", entradaCarpeta));
  seccion.appendChild(el("label", { class: "boton" }, "Elegir archivos…", entradaArchivos));
  var estadoManifiesto = el("span", { class: "c-comprobacion", "data-estado": "pendiente" }, "sin comprobar");
  seccion.appendChild(el("p", { id: "comprobacion-manifiesto", "data-archivo": texto(man.archivo) },
    "Manifiesto " + texto(man.archivo) + ": ", estadoManifiesto));
  var resultado = el("p", { id: "resultado-comprobacion", role: "status", "aria-live": "polite" });
  seccion.appendChild(resultado);
  raiz.appendChild(seccion);

  // ---- A strip per day ----------------------------------------------------------------------
  var desde = leeFecha(texto((m.periodo || {}).desde) + "T00:00:00");
  var hasta = leeFecha(texto((m.periodo || {}).hasta) + "T00:00:00");
  var dias = [];
  var diaMs = 86400000;
  if (desde !== null && hasta !== null && hasta >= desde && (hasta - desde) / diaMs < 62)
    for (var d = desde; d <= hasta; d += diaMs) dias.push(d);
  filas.forEach(function (r) {
    if (r.inicio === null) return;
    var d0 = r.inicio - (r.inicio % diaMs);
    if (dias.indexOf(d0) < 0) dias.push(d0);
  });
  dias.sort(function (a, b) { return a - b; });
  if (dias.length) {
    raiz.appendChild(el("h2", null, "Las transmisiones en cada día"));
    var franjas = el("div", { class: "franjas", id: "franjas" });
    var semana = ["dom", "lun", "mar", "mié", "jue", "vie", "sáb"];
    dias.forEach(function (d0) {
      var franja = el("div", { class: "franja", role: "img" });
      [0, 6, 12, 18].forEach(function (h) {
        franja.appendChild(el("span", { class: "hora", style: "left:" + (h / 24 * 100) + "%" }, h ? String(h) : ""));
      });
      var enElDia = filas.filter(function (r) { return r.inicio !== null && r.inicio >= d0 && r.inicio < d0 + diaMs; });
      enElDia.forEach(function (r) {
        var t = hora(r.inicio) + " " + texto(r.ev.clave) + " — " + texto(r.ev.descripcion).trim() + " — " + r.estado.palabras;
        franja.appendChild(el("a", { class: "punto " + r.estado.clase, href: "#fedato-" + r.i, title: t, "aria-label": t,
          style: "left:" + ((r.inicio - d0) / diaMs * 100).toFixed(3) + "%" }));
      });
      franja.setAttribute("aria-label", cuantos(enElDia.length, "transmisión", "transmisiones") + " el " + fecha(d0));
      franjas.appendChild(el("div", { class: "dia", "data-dia": fecha(d0) },
        el("span", null, semana[new Date(d0).getUTCDay()] + " " + fecha(d0)), franja));
    });
    raiz.appendChild(franjas);
  }

  // ---- A section per advertiser, a row per airing --------------------------------------------
  var celdasComprobacion = {};
  function enlaceClip(nombre) { return encodeURIComponent(nombre); }
  function fila(r) {
    var f = r.f;
    var tr = el("tr", { id: "fedato-" + r.i, class: "fedato", "data-indice": String(r.i), "data-archivo": texto(f.archivo) });
    function celda(etiqueta) {
      var td = el("td", { "data-etiqueta": etiqueta });
      for (var i = 1; i < arguments.length; i++) td.appendChild(arguments[i]);
      tr.appendChild(td);
      return td;
    }
    celda("Fecha", el("span", { class: "c-fecha" }, r.inicio !== null ? fecha(r.inicio) : texto(r.ev.inicio)));
    celda("Hora registrada", el("span", { class: "c-hora" }, r.inicio !== null ? hora(r.inicio, true) : "—"));
    celda("Se oyó", r.oido !== null
      ? el("span", null, el("span", { class: "c-escuchada" }, hora(r.oido, true)), " ", el("span", { class: "c-desfase pequeno" }, "(" + desfase(f.audio_desfase_ms) + ")"))
      : el("span", { class: "c-escuchada" }, "—"));
    celda("Clave", el("span", { class: "c-clave" }, texto(r.ev.clave)));
    celda("Título", el("span", { class: "c-titulo" }, texto(r.ev.titulo)));
    celda("Duración", el("span", { class: "c-duracion" }, segundos(r.ev.duracion)));
    var detalle = texto(f.audio_mensaje);
    if (r.estado.codigo === "otra_version" && f.audio_aire) detalle = "salió al aire: " + texto(f.audio_aire);
    // Played faster or slower than its master (the check finds it from 95 % to 105 %).
    if (typeof f.audio_escala === "number" && Math.abs(f.audio_escala - 1) >= 0.0005)
      detalle = (detalle ? detalle + "; " : "") + "al " + (f.audio_escala * 100).toFixed(1) + " % de la velocidad del original";
    celda("Audio", el("span", { class: "c-estado " + r.estado.clase, "data-estado": r.estado.codigo },
      el("span", { class: "marca" }, r.estado.marca), " ", r.estado.palabras,
      detalle ? el("span", { class: "pequeno" }, el("br"), detalle) : null));
    var reproductor = el("audio", { controls: "", preload: "metadata", class: "c-audio",
      src: enlaceClip(texto(f.archivo)) + "#t=" + r.salto.toFixed(3) });
    celda("Fedato", el("span", null, reproductor,
      el("span", { class: "c-archivo" }, texto(f.archivo)), el("br"),
      el("span", { class: "c-sha hash" }, texto(f.sha256))));
    var comprobacion = el("span", { class: "c-comprobacion", "data-estado": "pendiente" }, "sin comprobar");
    celdasComprobacion[r.i] = comprobacion;
    celda("Comprobación", comprobacion).className = "col-comprobacion";
    return tr;
  }
  function tabla(titulo, lista, id) {
    var s = el("section", { class: "anunciante", id: id });
    s.appendChild(el("h2", null, titulo));
    var v = lista.filter(function (r) { return r.estado.codigo === "verificado"; }).length;
    s.appendChild(el("p", { class: "pequeno" }, cuantos(lista.length, "transmisión", "transmisiones") + ", " +
      cuantos(v, "verificada por audio", "verificadas por audio") + "."));
    var t = el("table");
    var cabeza = el("tr");
    ["Fecha", "Hora registrada", "Se oyó", "Clave", "Título", "Duración", "Audio", "Fedato", "Comprobación"]
      .forEach(function (c) { cabeza.appendChild(el("th", { scope: "col", class: c === "Comprobación" ? "col-comprobacion" : "" }, c)); });
    t.appendChild(el("thead", null, cabeza));
    var cuerpo = el("tbody");
    lista.forEach(function (r) { cuerpo.appendChild(fila(r)); });
    t.appendChild(cuerpo);
    s.appendChild(t);
    raiz.appendChild(s);
  }
  grupos.forEach(function (g, n) { tabla(g.nombre, g.filas, "anunciante-" + n); });
  if (otros.length) tabla("Otros audios", otros, "otros-audios");

  if (fallidos.length) {
    var sf = el("section", { id: "sin-fedato" });
    sf.appendChild(el("h2", null, "Eventos sin fedato"));
    sf.appendChild(el("p", { class: "pequeno" }, "Filas elegidas cuyo fedato no se pudo hacer: no son transmisiones comprobadas."));
    var ul = el("ul");
    fallidos.forEach(function (x) {
      var ev = x.evento || {};
      var t = leeFecha(ev.inicio);
      ul.appendChild(el("li", { class: "fallido" }, (t !== null ? fecha(t) + " " + hora(t) : texto(ev.inicio)) + " " +
        texto(ev.clave) + " " + texto(ev.descripcion).trim() + ": " + texto(x.mensaje)));
    });
    sf.appendChild(ul);
    raiz.appendChild(sf);
  }

  // ---- For an auditor ------------------------------------------------------------------------
  var nombreManifiesto = texto(man.archivo);
  // The certificate file of the folder that checks this manifest's signature: another
  // station's, or a renewed one, is "estacion (2).crt"...
  var certificado = texto(firma.certificado) || "estacion.crt";
  function arg(n) { return /^[A-Za-z0-9._\/-]+$/.test(n) ? n : "'" + n.replace(/'/g, "'\\''") + "'"; }
  var auditor = el("details", { id: "auditor" });
  auditor.appendChild(el("summary", null, "Para un auditor: la firma y el sello con OpenSSL"));
  auditor.appendChild(el("p", null,
    "La firma (CMS, .p7s) prueba que la estación escribió este manifiesto byte por byte; el sello de tiempo (RFC 3161, .tsr) prueba que el manifiesto existía a la hora de la autoridad. " +
    "Con OpenSSL, en la carpeta del paquete (" + certificado + ": el certificado de la estación; tsa.pem: el certificado publicado de la autoridad de sellado):"));
  auditor.appendChild(el("pre", { class: "mono", id: "ordenes-openssl" },
    "openssl cms -verify -binary -inform DER -in " + arg(nombreManifiesto + ".p7s") + " \\\n" +
    "  -content " + arg(nombreManifiesto) + " -CAfile " + arg(certificado) + " -purpose any -out /dev/null\n" +
    "openssl ts -verify -data " + arg(nombreManifiesto) + " -in " + arg(nombreManifiesto + ".tsr") + " -CAfile tsa.pem"));
  auditor.appendChild(el("p", null, "Cada fedato se compara después con su SHA-256 en el manifiesto (sha256sum ARCHIVO)."));
  raiz.appendChild(auditor);
  raiz.appendChild(el("footer", null, "Página hecha por " + ((texto(programa.nombre) + " " + texto(programa.version)).trim() || "Fedatos") +
    " a partir de " + nombreManifiesto + "."));

  // ---- SHA-256 in the browser ----------------------------------------------------------------
  function hex(buf) {
    var b = new Uint8Array(buf), s = "";
    for (var i = 0; i < b.length; i++) s += (b[i] < 16 ? "0" : "") + b[i].toString(16);
    return s;
  }
  // For a browser without WebCrypto on local pages: the same digest in plain script.
  function sha256Propio(bytes) {
    var K = [0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
      0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
      0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
      0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
      0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
      0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
      0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2];
    var H = [0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19];
    var n = bytes.length, total = Math.ceil((n + 9) / 64) * 64;
    var p = new Uint8Array(total);
    p.set(bytes);
    p[n] = 0x80;
    var bits = n * 8;
    for (var i = 0; i < 8; i++) p[total - 1 - i] = Math.floor(bits / Math.pow(2, 8 * i)) & 0xff;
    var w = new Array(64);
    for (var o = 0; o < total; o += 64) {
      for (var t = 0; t < 16; t++) w[t] = (p[o + 4 * t] << 24) | (p[o + 4 * t + 1] << 16) | (p[o + 4 * t + 2] << 8) | p[o + 4 * t + 3];
      for (t = 16; t < 64; t++) {
        var x = w[t - 15], y = w[t - 2];
        var s0 = ((x >>> 7) | (x << 25)) ^ ((x >>> 18) | (x << 14)) ^ (x >>> 3);
        var s1 = ((y >>> 17) | (y << 15)) ^ ((y >>> 19) | (y << 13)) ^ (y >>> 10);
        w[t] = (w[t - 16] + s0 + w[t - 7] + s1) | 0;
      }
      var a = H[0], b = H[1], c = H[2], d = H[3], e = H[4], f = H[5], g = H[6], h = H[7];
      for (t = 0; t < 64; t++) {
        var S1 = ((e >>> 6) | (e << 26)) ^ ((e >>> 11) | (e << 21)) ^ ((e >>> 25) | (e << 7));
        var t1 = (h + S1 + ((e & f) ^ (~e & g)) + K[t] + w[t]) | 0;
        var S0 = ((a >>> 2) | (a << 30)) ^ ((a >>> 13) | (a << 19)) ^ ((a >>> 22) | (a << 10));
        var t2 = (S0 + ((a & b) ^ (a & c) ^ (b & c))) | 0;
        h = g; g = f; f = e; e = (d + t1) | 0; d = c; c = b; b = a; a = (t1 + t2) | 0;
      }
      H[0] = (H[0] + a) | 0; H[1] = (H[1] + b) | 0; H[2] = (H[2] + c) | 0; H[3] = (H[3] + d) | 0;
      H[4] = (H[4] + e) | 0; H[5] = (H[5] + f) | 0; H[6] = (H[6] + g) | 0; H[7] = (H[7] + h) | 0;
    }
    var r = new Uint8Array(32);
    for (i = 0; i < 8; i++) { r[4 * i] = H[i] >>> 24; r[4 * i + 1] = (H[i] >>> 16) & 0xff; r[4 * i + 2] = (H[i] >>> 8) & 0xff; r[4 * i + 3] = H[i] & 0xff; }
    return r.buffer;
  }
  function leeArchivo(archivo) {
    if (archivo.arrayBuffer) return archivo.arrayBuffer();
    return new Promise(function (bien, mal) {
      var l = new FileReader();
      l.onload = function () { bien(l.result); };
      l.onerror = function () { mal(l.error); };
      l.readAsArrayBuffer(archivo);
    });
  }
  function huella(archivo) {
    return leeArchivo(archivo).then(function (buf) {
      if (window.crypto && window.crypto.subtle && window.crypto.subtle.digest)
        return window.crypto.subtle.digest("SHA-256", buf).then(hex);
      return hex(sha256Propio(new Uint8Array(buf)));
    });
  }

  function marca(celda, estado, palabras) {
    celda.setAttribute("data-estado", estado);
    celda.textContent = palabras;
  }
  var ronda = 0;
  function comprueba(lista) {
    var esta = ++ronda;
    document.body.setAttribute("data-comprobacion", "en-curso");
    // The files picked by name; of a folder, the ones nearest its top win.
    var porNombre = {};
    Array.prototype.forEach.call(lista, function (a) {
      var ruta = a.webkitRelativePath || a.name;
      var hondo = ruta.split("/").length;
      var previo = porNombre["n" + a.name];
      if (!previo || hondo < previo.hondo) porNombre["n" + a.name] = { archivo: a, hondo: hondo };
    });
    var tareas = [];
    function tarea(nombre, sha, tamano, celda) {
      var elegido = porNombre["n" + nombre];
      if (!elegido) { marca(celda, "falta", "✖ falta"); return; }
      if (typeof tamano === "number" && tamano >= 0 && elegido.archivo.size !== tamano) {
        marca(celda, "alterado", "✖ alterado (su tamaño no es el del manifiesto)");
        return;
      }
      marca(celda, "comprobando", "comprobando…");
      tareas.push(function () {
        return huella(elegido.archivo).then(function (h) {
          if (esta !== ronda) return;
          if (h === texto(sha).toLowerCase()) marca(celda, "intacto", "✔ intacto");
          else marca(celda, "alterado", "✖ alterado (SHA-256 " + h + ")");
        }, function () {
          if (esta === ronda) marca(celda, "alterado", "✖ no se pudo leer");
        });
      });
    }
    tarea(texto(man.archivo), man.sha256, man.tamano, estadoManifiesto);
    filas.forEach(function (r) { tarea(texto(r.f.archivo), r.f.sha256, r.f.tamano, celdasComprobacion[r.i]); });
    resultado.textContent = "Comprobando " + cuantos(tareas.length, "archivo", "archivos") + "…";
    var siguiente = 0;
    function trabajador() {
      if (esta !== ronda || siguiente >= tareas.length) return Promise.resolve();
      return tareas[siguiente++]().then(trabajador);
    }
    var trabajadores = [];
    for (var k = 0; k < 4; k++) trabajadores.push(trabajador());
    Promise.all(trabajadores).then(function () {
      if (esta !== ronda) return;
      var c = { intacto: 0, alterado: 0, falta: 0 };
      filas.forEach(function (r) { var e = celdasComprobacion[r.i].getAttribute("data-estado"); c[e] = (c[e] || 0) + 1; });
      var em = estadoManifiesto.getAttribute("data-estado");
      resultado.textContent = (c.alterado || c.falta || em !== "intacto"
        ? "No todo es lo que dice el manifiesto: "
        : "Todos los archivos son los que nombra el manifiesto: ") +
        cuantos(c.intacto, "fedato intacto", "fedatos intactos") + ", " +
        cuantos(c.alterado, "alterado", "alterados") + ", " + cuantos(c.falta, "falta", "faltan") +
        "; el manifiesto " + (em === "intacto" ? "intacto" : em === "falta" ? "falta" : "alterado") + ".";
      resultado.className = c.alterado || c.falta || em !== "intacto" ? "mal cuentas" : "bien cuentas";
      document.body.setAttribute("data-comprobacion", "terminada");
    });
  }
  [entradaCarpeta, entradaArchivos].forEach(function (entrada) {
    entrada.addEventListener("change", function () { if (entrada.files && entrada.files.length) comprueba(entrada.files); });
  });
  seccion.addEventListener("dragover", function (e) { e.preventDefault(); seccion.classList.add("encima"); });
  seccion.addEventListener("dragleave", function () { seccion.classList.remove("encima"); });
  seccion.addEventListener("drop", function (e) {
    e.preventDefault();
    seccion.classList.remove("encima");
    if (e.dataTransfer && e.dataTransfer.files.length) comprueba(e.dataTransfer.files);
  });
  document.title = datos.titulo || document.title;
  document.body.setAttribute("data-lista", "si");
})();
</script>
</body>
</html>
)PLANTILLA";

} // namespace PlantillaPagina
// clang-format on
