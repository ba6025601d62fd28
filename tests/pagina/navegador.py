#!/usr/bin/python3
"""Opens a package's page in Debian's headless Chromium (through chromium-driver) and reports
what a visitor meets there, as one JSON object on standard output: the rows as shown, each
player's clip as loaded, the marks of "Comprobar los archivos" after each pick of files, every
request the browser made (its own performance log), the widths at 390 px, and a PDF printed by
Chromium. It judges nothing: the test that runs it compares all of it with the manifest.

navegador.py PAGINA [--elegir CARPETA | --elegir-carpeta CARPETA ...] [--pdf ARCHIVO]
             [--captura-escritorio PNG] [--captura-telefono PNG] [--medir]
"""
import argparse
import base64
import json
import os
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.print_page_options import PrintOptions


def navegador(perfil):
    o = webdriver.ChromeOptions()
    o.binary_location = "/usr/bin/chromium"
    for a in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
              "--disable-background-networking", "--disable-component-update", "--disable-sync",
              "--disable-dev-shm-usage", "--user-data-dir=" + perfil, "--window-size=1280,1000"):
        o.add_argument(a)
    if os.geteuid() == 0:
        o.add_argument("--no-sandbox")
    o.set_capability("goog:loggingPrefs", {"performance": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=o)


def espera(d, js, plazo=120):
    fin = time.monotonic() + plazo
    while time.monotonic() < fin:
        if d.execute_script(js):
            return True
        time.sleep(0.02)
    return False


FILAS = """
return Array.from(document.querySelectorAll("tr.fedato")).map(function (tr) {
  function t(c) { var e = tr.querySelector("." + c); return e ? e.textContent : null; }
  var a = tr.querySelector("audio");
  var s = tr.querySelector(".c-estado");
  return { indice: Number(tr.getAttribute("data-indice")), archivo: t("c-archivo"), fecha: t("c-fecha"),
    hora: t("c-hora"), escuchada: t("c-escuchada"), desfase: t("c-desfase"), clave: t("c-clave"),
    titulo: t("c-titulo"), duracion: t("c-duracion"), estado: s ? s.getAttribute("data-estado") : null,
    estado_texto: s ? s.textContent : null, sha256: t("c-sha"), src: a ? a.getAttribute("src") : null,
    seccion: tr.closest("section").querySelector("h2").textContent };
});
"""

DATOS = """
function t(id) { var e = document.getElementById(id); return e ? e.textContent : null; }
return { titulo: document.title, h1: t("titulo"), estacion: t("dato-estacion"), dias: t("dato-dias"),
  cuentas: t("dato-cuentas"), firma: t("dato-firma"), sello: t("dato-sello"), sha_manifiesto: t("sha-manifiesto"),
  ordenes: t("ordenes-openssl"), secciones: Array.from(document.querySelectorAll("section.anunciante h2")).map(function (h) { return h.textContent; }),
  puntos: document.querySelectorAll(".franja a.punto").length, scripts: document.scripts.length };
"""

REPRODUCTORES = """
return Array.from(document.querySelectorAll("tr.fedato")).map(function (tr) {
  var a = tr.querySelector("audio");
  return { indice: Number(tr.getAttribute("data-indice")), listo: a.readyState, duracion: a.duration,
    posicion: a.currentTime, error: a.error ? a.error.code : null };
});
"""

MARCAS = """
var r = { manifiesto: document.querySelector("#comprobacion-manifiesto .c-comprobacion").getAttribute("data-estado"),
  resultado: document.getElementById("resultado-comprobacion").textContent, filas: {} };
document.querySelectorAll("tr.fedato").forEach(function (tr) {
  r.filas[tr.getAttribute("data-indice")] = tr.querySelector(".c-comprobacion").getAttribute("data-estado");
});
return r;
"""


def elige(d, como, carpeta):
    """Picks the folder's files through "Elegir archivos…", or the folder itself through
    "Elegir la carpeta del paquete…"."""
    carpeta = os.path.abspath(carpeta)
    archivos = sorted(os.path.join(carpeta, n) for n in os.listdir(carpeta)
                      if os.path.isfile(os.path.join(carpeta, n)))
    entrada = "elegir-carpeta" if como == "carpeta" else "elegir-archivos"
    d.execute_script('document.body.removeAttribute("data-comprobacion");'
                     'document.getElementById("elegir-archivos").value = "";'
                     'document.getElementById("elegir-carpeta").value = "";')
    inicio = time.monotonic()
    d.find_element(By.ID, entrada).send_keys(carpeta if como == "carpeta" else "\n".join(archivos))
    if not espera(d, 'return document.body.getAttribute("data-comprobacion") === "terminada";'):
        raise SystemExit("la comprobación no terminó")
    marcas = d.execute_script(MARCAS)
    marcas["segundos"] = time.monotonic() - inicio
    return marcas


def main():
    p = argparse.ArgumentParser()
    p.add_argument("pagina")
    p.add_argument("--elegir", action="append", dest="elegir", default=[],
                   type=lambda c: ("archivos", c))
    p.add_argument("--elegir-carpeta", action="append", dest="elegir", type=lambda c: ("carpeta", c))
    p.add_argument("--pdf")
    p.add_argument("--captura-escritorio")
    p.add_argument("--captura-telefono")
    p.add_argument("--medir", action="store_true", help="only the opening and the checks")
    a = p.parse_args()
    r = {}
    with tempfile.TemporaryDirectory(prefix="perfil-chromium-") as perfil:
        d = navegador(perfil)
        try:
            inicio = time.monotonic()
            d.get("file://" + os.path.abspath(a.pagina))
            if not espera(d, 'return document.body && document.body.getAttribute("data-lista") === "si";'):
                raise SystemExit("la página no se dibujó")
            r["abrir_segundos"] = time.monotonic() - inicio
            r["comprobaciones"] = [elige(d, como, c) for como, c in a.elegir]
            if a.medir:
                print(json.dumps(r))
                return
            r["datos"] = d.execute_script(DATOS)
            r["filas"] = d.execute_script(FILAS)
            espera(d, 'return Array.from(document.querySelectorAll("audio")).every(function (a) {'
                      ' return a.readyState >= 1 || a.error; });')
            r["reproductores"] = d.execute_script(REPRODUCTORES)
            if a.captura_escritorio:
                d.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                  {"width": 1280, "height": 1400, "deviceScaleFactor": 1, "mobile": False})
                d.save_screenshot(a.captura_escritorio)
            d.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                              {"width": 390, "height": 844, "deviceScaleFactor": 2, "mobile": True})
            time.sleep(0.3)
            r["telefono"] = d.execute_script(
                "return { ancho: window.innerWidth, documento: document.documentElement.scrollWidth,"
                " cuerpo: document.body.scrollWidth, desplazable: document.documentElement.scrollWidth > window.innerWidth,"
                " mas_ancho: Array.from(document.querySelectorAll('main *')).filter(function (e) {"
                "   var b = e.getBoundingClientRect(); return b.width > 0 && b.right > window.innerWidth + 0.5; })"
                "   .slice(0, 5).map(function (e) { return e.tagName + '.' + e.className; }) };")
            if a.captura_telefono:
                d.execute_script('document.getElementById("anunciante-0").scrollIntoView();')
                time.sleep(0.2)
                d.save_screenshot(a.captura_telefono)
            d.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
            if a.pdf:
                o = PrintOptions()
                o.page_width = 21.59
                o.page_height = 27.94
                with open(a.pdf, "wb") as f:
                    f.write(base64.b64decode(d.print_page(o)))
            peticiones = []
            for entrada in d.get_log("performance"):
                mensaje = json.loads(entrada["message"])["message"]
                if mensaje.get("method") == "Network.requestWillBeSent":
                    peticiones.append(mensaje["params"]["request"]["url"])
            r["peticiones"] = peticiones
            r["recursos"] = d.execute_script(
                "return performance.getEntriesByType('resource').map(function (e) { return e.name; });")
        finally:
            d.quit()
    print(json.dumps(r))


if __name__ == "__main__":
    sys.exit(main())
