#!/usr/bin/env python3
"""Prepares and serves the demo program folder of Fedatos.

  demo_datos.py preparar CARPETA BIN   builds (or reuses) the demo folder and starts its booth server
  demo_datos.py detener CARPETA        stops the demo booth server

The demo folder holds what a station's computer holds: a private MariaDB server on a loopback
port with the automation system's report tables for the demo day (and for an event across
midnight at the last month's end), the logger's hourly .m4a recordings of those hours, with
spoken spot keys for commercials and tones for songs, the booth's audio library (the spots'
masters, named in the log's Archivo column as the booth computer's Windows paths), Config.db
with two stations, the booth account file cabina.cnf and the program's ini file.

The recordings carry what went on the air through a broadcast chain made with sox (compression,
equalisation, a level change, light noise). As on a real day, not everything aired as logged:
Pizzería Napoli's spot never played (silence instead) and Mueblería Roble's went out 2.4 s after
its logged time; `fedatos-cli verificar-audio` finds both.

The day before the demo day shows the archive's health (Estado de las grabaciones, `fedatos-cli
grabaciones`): from 12:00 to 16:00 it was logged as music with commercials, but the 13:00
recording stops at 13:48, 14:00 was never recorded and from 15:20 to 15:23 the air was dead
(silence), each with commercials logged in it.

The demo day is the day the data was prepared; when the script runs on a later day, the
events and recordings of the new day are made, so that the program's default dates (today)
show them at once.
"""

import array
import datetime as dt
import getpass
import json
import math
import os
import secrets
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time

RATE = 16000  # recordings: AAC, 16 kHz mono, as a logger of speech-grade air checks would keep
HORAS_DEL_DIA = (9, 10, 11)  # the demo day's recorded hours
VERSION_AUDIO = 2  # recordings made before the air chain and the audio library are made again
ARCHIVOS_CABINA = "C:\\Voxeta\\Comerciales\\"  # where the booth's automation keeps the spots
NO_SALIO = "PZ8008"  # logged, never aired
DESFASE_AIRE = {"TX5005": 2.4}  # aired this many seconds after its logged time
# The day before: the hours recorded (14:00 is missing), the one that stops short and the dead air.
HORAS_SALUD = (12, 13, 15)
SEGUNDOS_CORTA = {13: 2880}  # 13:00 stops at 13:48
AIRE_MUERTO = (dt.time(15, 20), dt.time(15, 23))
ESTACIONES = (
    (1, "Estéreo Uno"),
    (2, "Radio 98.5"),
)


def paso(texto):
    print(f"[demo] {texto}", flush=True)


# ----------------------------------------------------------------------------------------------
# The broadcast log of a day: every aired event with its time, length, kind and sound.


class Evento:
    def __init__(self, inicio, segundos, tipo_audio, titulo, interprete="", clave="",
                 fuente="VOXETA", tipo=1, sonido=None, sin_fecha_fin=False, archivo=None):
        self.inicio = inicio
        self.segundos = segundos
        self.tipo_audio = tipo_audio
        self.titulo = titulo
        self.interprete = interprete
        self.clave = clave
        self.fuente = fuente
        self.tipo = tipo
        self.sonido = sonido  # ("voz", texto) | ("cancion", frecuencia) | ("cortinilla",) | None
        self.sin_fecha_fin = sin_fecha_fin
        self.archivo = archivo  # the file the automation played, as the log names it
        # What the air recording holds: None when nothing aired, else the delay in seconds.
        self.aire = None if clave == NO_SALIO else DESFASE_AIRE.get(clave, 0.0)

    @property
    def fin(self):
        return self.inicio + dt.timedelta(seconds=self.segundos)


def deletrea(clave):
    digitos = "cero uno dos tres cuatro cinco seis siete ocho nueve".split()
    partes = []
    for c in clave:
        if c.isdigit():
            partes.append(digitos[int(c)])
        elif c.isalpha():
            partes.append(c.upper())
    return " ".join(partes)


def spot(inicio, clave, anunciante, segundos=20, tipo_audio=2):
    texto = f"Comercial de {anunciante}. Clave {deletrea(clave)}."
    return Evento(inicio, segundos, tipo_audio, f"{anunciante} {segundos}s", anunciante, clave,
                  sonido=("voz", texto), archivo=f"{ARCHIVOS_CABINA}{clave}.mp3")


def cancion(inicio, segundos, titulo, interprete, frecuencia, tipo_audio=1, **kw):
    return Evento(inicio, segundos, tipo_audio, titulo, interprete, sonido=("cancion", frecuencia),
                  **kw)


def eventos_del_dia(dia):
    """The demo day's log from 10:00 to about 11:20, with gaps, blocks and a cross-hour spot."""
    ev = [cancion(dt.datetime.combine(dia, dt.time(9, 57, 0)), 180, "Amanecer", "Trío Sol", 440)]
    t = dt.datetime.combine(dia, dt.time(10, 0, 0))

    def agrega(e, pausa=0):
        nonlocal t
        ev.append(e)
        t = e.fin + dt.timedelta(seconds=pausa)

    agrega(Evento(t, 60, 6, "Noticias de las diez", "Redacción", "NOT10",
                  sonido=("voz", "Noticias de las diez. Buenos días.")), pausa=7)
    for clave, anunciante in (("CC1001", "Cafetería Central"), ("BM2002", "Banco Mercantil"),
                              ("TL3003", "Telefonía del Norte"), ("FS4004", "Farmacias Salud")):
        agrega(spot(t, clave, anunciante))
    t += dt.timedelta(seconds=3)  # a 3 s pause is not an announcer gap
    agrega(cancion(t, 180, "Luna de octubre", "Los Viajeros", 392), pausa=0)
    agrega(Evento(t, 15, 4, "Identificación", "Locutor", "VT01",
                  sonido=("voz", "Estás escuchando Estéreo Uno, la música de tu ciudad.")), pausa=10)
    # A cart-wall play: left out when announcer gaps are sought, so the 24 s around it is one gap.
    agrega(Evento(t, 4, 3, "Cortinilla", "Estación", "CORT1", fuente="BOTONES",
                  sonido=("cortinilla",), sin_fecha_fin=True), pausa=10)
    agrega(cancion(t, 200, "Camino al mar", "Marea Alta", 440))
    agrega(spot(t, "TX5005", "Mueblería Roble", segundos=25, tipo_audio=7), pausa=6)
    agrega(cancion(t, 210, "Noche clara", "Ana Ríos", 330, tipo_audio=5))
    agrega(cancion(t, 195, "Ciudad de papel", "Los Viajeros", 494, tipo_audio=8))
    # Songs until the spot that crosses the hour at 10:59:50.
    cruce = dt.datetime.combine(dia, dt.time(10, 59, 50))
    frecuencias = (349, 392, 440, 523, 587)
    n = 0
    while (cruce - t).total_seconds() > 420:
        agrega(cancion(t, 220, f"Canción {n + 1}", "Varios", frecuencias[n % len(frecuencias)]))
        n += 1
    restante = int((cruce - t).total_seconds())
    agrega(cancion(t, restante - 200, f"Canción {n + 1}", "Varios", 349))
    agrega(cancion(t, 200, "Mañanitas de radio", "Trío Sol", 370))
    agrega(spot(t, "HR6006", "Hotel Real"), pausa=5)  # 10:59:50 to 11:00:10, across the hour
    agrega(cancion(t, 185, "Regreso", "Marea Alta", 415))
    agrega(Evento(t, 0, 0, "Comando de cambio de pauta", tipo=2, fuente="VOXETA"))
    agrega(spot(t, "AG7007", "Agencia Automotriz Sur"))
    agrega(spot(t, "PZ8008", "Pizzería Napoli"))
    agrega(spot(t, "CC1001", "Cafetería Central"), pausa=8)
    agrega(cancion(t, 240, "Final de mañana", "Ana Ríos", 466))
    return ev


def eventos_salud(dia):
    """The day before the demo day from 12:00 to 16:00: songs, with commercials at fixed times; what
    was logged in the dead air did not go out."""
    en = lambda h, m, s=0: dt.datetime.combine(dia, dt.time(h, m, s))
    spots = {en(12, 30): ("OV1101", "Óptica Visión"), en(13, 52): ("LV1202", "Lavandería Express"),
             en(14, 15): ("GS1303", "Gasolinera del Sur"), en(14, 40): ("OV1101", "Óptica Visión"),
             en(15, 21): ("PN1404", "Panadería Norte")}
    muerto = tuple(dt.datetime.combine(dia, h) for h in AIRE_MUERTO)
    fin = en(16, 0)
    cortes = sorted(set(spots) | set(muerto) | {fin})
    frecuencias = (349, 392, 440, 523, 587)
    ev = []
    t = en(12, 0)
    n = 0
    while t < fin:
        if t in spots:
            e = spot(t, *spots[t])
        else:
            siguiente = min(c for c in cortes if c > t)
            e = cancion(t, int(min(200, (siguiente - t).total_seconds())), f"Tarde {n + 1}",
                        "Varios", frecuencias[n % len(frecuencias)])
            n += 1
        if muerto[0] <= e.inicio < muerto[1]:
            e.aire = None
        ev.append(e)
        t = e.fin
    return ev


def eventos_fin_de_mes(dia):
    """An event across midnight at the end of the month before the demo day."""
    primero = dia.replace(day=1)
    ultimo = primero - dt.timedelta(days=1)
    t = dt.datetime.combine(ultimo, dt.time(23, 55, 0))
    return [
        cancion(t, 270, "Última del mes", "Trío Sol", 440),
        spot(dt.datetime.combine(ultimo, dt.time(23, 59, 40)), "NC9009", "Noche Clara Bebidas",
             segundos=40),
        Evento(dt.datetime.combine(primero, dt.time(0, 0, 30)), 45, 6, "Noticias de medianoche",
               "Redacción", "NOT00", sonido=("voz", "Noticias de la medianoche.")),
    ]


# ----------------------------------------------------------------------------------------------
# Sound


def tono(frecuencia, segundos, amplitud=0.25):
    n = int(segundos * RATE)
    un_segundo = array.array("h", (int(amplitud * 32767 * math.sin(2 * math.pi * frecuencia * i / RATE))
                                   for i in range(RATE)))
    a = array.array("h")
    while len(a) < n:
        a.extend(un_segundo)
    del a[n:]
    return a


def melodia(frecuencia, segundos):
    """Two notes a fifth apart, half a second each: heard as music, told apart by pitch."""
    medio = RATE // 2
    notas = [tono(frecuencia, 0.5, 0.22), tono(round(frecuencia * 1.5), 0.5, 0.18)]
    a = array.array("h")
    n = int(segundos * RATE)
    i = 0
    while len(a) < n:
        a.extend(notas[i % 2][:medio])
        i += 1
    del a[n:]
    return a


def voz(texto, cache):
    if texto not in cache:
        with tempfile.TemporaryDirectory() as tmp:
            wav = os.path.join(tmp, "voz.wav")
            subprocess.run(["espeak-ng", "-v", "es-419", "-s", "145", "-w", wav, texto], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            crudo = subprocess.run(["ffmpeg", "-v", "error", "-i", wav, "-f", "s16le", "-ac", "1",
                                    "-ar", str(RATE), "-"], check=True, capture_output=True).stdout
        a = array.array("h")
        a.frombytes(crudo)
        cache[texto] = a
    return cache[texto]


def sonido_de(evento, cache):
    n = int(evento.segundos * RATE)
    if evento.sonido is None or n == 0:
        return None
    clase = evento.sonido[0]
    if clase == "cancion":
        return melodia(evento.sonido[1], evento.segundos)
    if clase == "cortinilla":
        a = array.array("h")
        for f in (523, 659, 784, 1046):
            a.extend(tono(f, evento.segundos / 4, 0.3))
        del a[n:]
        return a
    # Speech repeated over a soft bed, so that any stretch of a commercial names its key.
    habla = voz(evento.sonido[1], cache)
    a = tono(220, evento.segundos, 0.03)
    pos = int(0.3 * RATE)
    while pos < n:
        for i, s in enumerate(habla[: max(0, n - pos)]):
            a[pos + i] = max(-32768, min(32767, a[pos + i] + s))
        pos += len(habla) + int(1.2 * RATE)
    return a


def escribe_hora(inicio_hora, eventos, destino, cache, segundos=3600):
    """One hourly recording: the events' sound placed at their seconds, silence elsewhere; a
    recording that stopped early lasts `segundos`."""
    total = segundos * RATE
    pcm = array.array("h", bytes(2 * total))
    fin_hora = inicio_hora + dt.timedelta(seconds=segundos)
    for e in eventos:
        if e.aire is None:
            continue
        inicio = e.inicio + dt.timedelta(seconds=e.aire)
        if inicio + dt.timedelta(seconds=e.segundos) <= inicio_hora or inicio >= fin_hora:
            continue
        s = sonido_de(e, cache)
        if s is None:
            continue
        desde = int(round((inicio - inicio_hora).total_seconds() * RATE))
        a, b = max(0, desde), min(total, desde + len(s))
        pcm[a:b] = s[a - desde:b - desde]
    os.makedirs(os.path.dirname(destino), exist_ok=True)
    tmp = destino + ".tmp.m4a"
    crudo = ["-t", "raw", "-r", str(RATE), "-e", "signed", "-b", "16", "-c", "1"]
    with tempfile.TemporaryDirectory() as carpeta:
        cadena = os.path.join(carpeta, "cadena.raw")
        # The air chain: a compressor without look-ahead (no delay), a broadcast curve, a
        # brighter top and a fuller bottom, a level change.
        subprocess.run(["sox"] + crudo + ["-"] + crudo + [cadena, "compand", "0.005,0.2",
                        "6:-70,-70,-40,-28,-20,-14,0,-8", "-2", "-90", "0", "equalizer", "120",
                        "1.0q", "+5", "equalizer", "2800", "1.2q", "+3", "gain", "-4"],
                       input=pcm.tobytes(), check=True)
        # Light hiss on top, as a transmitter and a receiver add it.
        ruido = f"|sox -n {' '.join(crudo)} - synth {segundos} whitenoise vol 0.003"
        aire = subprocess.run(["sox", "-m", "-v", "1"] + crudo + [cadena, "-v", "1"] + crudo
                              + [ruido] + crudo + ["-"], check=True, capture_output=True).stdout
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "s16le", "-ar", str(RATE), "-ac", "1",
                    "-i", "-", "-c:a", "aac", "-b:a", "48k", "-movflags", "+faststart", tmp],
                   input=aire, check=True)
    os.replace(tmp, destino)


def escribe_audios_cabina(eventos, carpeta, cache):
    """The booth's audio library: each spot's master, as its Archivo names it, in MP3."""
    for e in eventos:
        if not e.archivo:
            continue
        destino = os.path.join(carpeta, "Comerciales", e.archivo.rsplit("\\", 1)[-1])
        if os.path.exists(destino):
            continue
        os.makedirs(os.path.dirname(destino), exist_ok=True)
        tmp = destino + ".tmp.mp3"
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "s16le", "-ar", str(RATE), "-ac", "1",
                        "-i", "-", "-c:a", "libmp3lame", "-b:a", "96k", tmp],
                       input=sonido_de(e, cache).tobytes(), check=True)
        os.replace(tmp, destino)


def nombre_grabacion(carpeta, inicio_hora):
    return os.path.join(carpeta, inicio_hora.strftime("%Y %m"), inicio_hora.strftime("%Y%m%d_%H%M%S.m4a"))


# ----------------------------------------------------------------------------------------------
# Booth server


def puerto_libre():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def programa(*nombres):
    for n in nombres:
        for d in ("", "/usr/sbin/", "/usr/bin/"):
            r = shutil.which(d + n) if d == "" else (d + n if os.path.exists(d + n) else None)
            if r:
                return r
    raise SystemExit(f"No se encuentra {nombres[0]}; ejecute scripts/install-deps.")


class Servidor:
    def __init__(self, carpeta):
        self.datos = os.path.join(carpeta, "servidor")
        self.socket = os.path.join(self.datos, "mariadb.sock")
        self.pid = os.path.join(self.datos, "mariadb.pid")
        self.usuario = getpass.getuser()

    def existe(self):
        return os.path.isdir(os.path.join(self.datos, "datos", "mysql"))

    def corriendo(self):
        try:
            with open(self.pid) as f:
                os.kill(int(f.read().strip()), 0)
            return True
        except (OSError, ValueError):
            return False

    def instala(self):
        paso("Creando el servidor de cabina de la demostración (MariaDB) ...")
        os.makedirs(self.datos, exist_ok=True)
        subprocess.run([programa("mariadb-install-db", "mysql_install_db"), "--no-defaults",
                        f"--datadir={os.path.join(self.datos, 'datos')}", f"--user={self.usuario}",
                        "--auth-root-authentication-method=socket", "--skip-test-db"],
                       check=True, stdout=subprocess.DEVNULL)

    def arranca(self, puerto):
        if self.corriendo():
            return
        paso(f"Arrancando el servidor de cabina en 127.0.0.1:{puerto} ...")
        args = [programa("mariadbd", "mysqld"), "--no-defaults",
                f"--datadir={os.path.join(self.datos, 'datos')}", f"--socket={self.socket}",
                f"--pid-file={self.pid}", f"--port={puerto}", "--bind-address=127.0.0.1",
                f"--log-error={os.path.join(self.datos, 'error.log')}"]
        if os.geteuid() == 0:
            args.append("--user=root")
        subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         start_new_session=True)
        for _ in range(300):
            if os.path.exists(self.socket) and self.sql("SELECT 1", silencioso=True):
                return
            time.sleep(0.1)
        raise SystemExit("El servidor de cabina de la demostración no arrancó; vea "
                         + os.path.join(self.datos, "error.log"))

    def sql(self, texto, silencioso=False):
        r = subprocess.run([programa("mariadb", "mysql"), "--no-defaults", f"--socket={self.socket}",
                            "-u", self.usuario, "--batch"], input=texto.encode(),
                           capture_output=True)
        if r.returncode != 0 and not silencioso:
            raise SystemExit("Error de SQL en la demostración: " + r.stderr.decode(errors="replace"))
        return r.returncode == 0

    def detiene(self):
        try:
            with open(self.pid) as f:
                pid = int(f.read().strip())
            os.kill(pid, signal.SIGTERM)
            for _ in range(300):
                os.kill(pid, 0)
                time.sleep(0.1)
        except (OSError, ValueError):
            pass


def esquema_tabla(tabla):
    """The monthly report table, from the definition the tests use too."""
    ruta = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support",
                        "tabla_reporte.sql")
    with open(ruta, encoding="utf-8") as f:
        cuerpo = "".join(l for l in f if not l.startswith("--")).strip()
    return f"CREATE TABLE IF NOT EXISTS {tabla} {cuerpo};"


def literal(v):
    if v is None:
        return "NULL"
    if isinstance(v, (int, float)):
        return repr(v)
    if isinstance(v, dt.datetime):
        return "'" + v.strftime("%Y-%m-%d %H:%M:%S") + "'"
    return "'" + str(v).replace("\\", "\\\\").replace("'", "\\'") + "'"


def sql_de_eventos(eventos):
    partes = ["SET NAMES utf8;"]
    tablas = set()
    for e in eventos:
        tabla = f"REPORTES_VOXETA_{e.inicio.year}.R{e.inicio.month:02d}"
        if tabla not in tablas:
            tablas.add(tabla)
            partes.append(f"CREATE DATABASE IF NOT EXISTS REPORTES_VOXETA_{e.inicio.year};")
            partes.append(esquema_tabla(tabla))
            # A day's rows are made anew each time, so a rerun never doubles them.
        partes.append(
            f"DELETE FROM {tabla} WHERE Fecha = {literal(e.inicio)} AND "
            f"Titulo = {literal(e.titulo)};")
        valores = [e.inicio, e.tipo, e.clave or None, e.interprete or None, e.titulo,
                   None if e.sin_fecha_fin else e.fin, float(e.segundos), e.tipo_audio, e.fuente,
                   "Error de reproducción" if e.tipo == 4 else None,
                   e.titulo if e.tipo not in (1, 4, 6) else None, "demo", "5.0", e.archivo]
        partes.append(
            f"INSERT INTO {tabla} (Fecha, Tipo, Clave, Interprete, Titulo, FechaFin, Duracion, "
            f"TipoAudio, Fuente, Error, Comando, Usuario, VersionVoxeta, Archivo) VALUES ("
            + ", ".join(literal(v) for v in valores) + ");")
    return "\n".join(partes)


# ----------------------------------------------------------------------------------------------


def lee_estado(carpeta):
    try:
        with open(os.path.join(carpeta, "demo.json")) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def guarda_estado(carpeta, estado):
    with open(os.path.join(carpeta, "demo.json"), "w") as f:
        json.dump(estado, f, indent=2)


def escribe_config(carpeta, grabaciones, salida, binarios, audios):
    db = os.path.join(carpeta, "Config.db")
    if not os.path.exists(db):
        paso("Creando Config.db con dos estaciones ...")
        con = sqlite3.connect(db)
        con.execute("CREATE TABLE Estaciones (ID INTEGER PRIMARY KEY, Nombre VARCHAR(50), "
                    "CabinaIP VARCHAR(100), RutaGrabalia VARCHAR(255), RutaGuardar VARCHAR(255), "
                    "Extra TEXT, Borrado INTEGER DEFAULT 0, TS TIMESTAMP, "
                    "RutaAudiosCabina VARCHAR(255))")
        for ident, nombre in ESTACIONES:
            con.execute("INSERT INTO Estaciones (ID, Nombre, CabinaIP, RutaGrabalia, RutaGuardar, "
                        "Extra, Borrado) VALUES (?, ?, ?, ?, ?, ?, 0)",
                        (ident, nombre, "127.0.0.1", grabaciones + "/", salida + "/",
                         "Estación de demostración"))
        con.commit()
        con.close()
    # A demo folder made before the audio library gets its column (as the program would add it)
    # and the library's folder, unless a user set another.
    con = sqlite3.connect(db)
    columnas = [c[1].lower() for c in con.execute("PRAGMA table_info(Estaciones)")]
    if "rutaaudioscabina" not in columnas:
        con.execute("ALTER TABLE Estaciones ADD COLUMN RutaAudiosCabina VARCHAR(255)")
    con.execute("UPDATE Estaciones SET RutaAudiosCabina = ? WHERE RutaAudiosCabina IS NULL OR "
                "RutaAudiosCabina = ''", (audios + "/",))
    con.commit()
    con.close()
    ini = os.path.join(carpeta, "fedatos.ini")
    if not os.path.exists(ini):
        with open(ini, "w") as f:
            f.write("[CONFIG]\nSegundos=5\n\n[MP4BOX]\n")
            f.write(f"EXEPATH={os.path.join(binarios, 'mp4box')}\n")


def escribe_cuenta(carpeta, servidor, puerto, estado):
    cnf = os.path.join(carpeta, "cabina.cnf")
    if "contrasena" not in estado:
        estado["contrasena"] = secrets.token_urlsafe(18)
    servidor.sql(
        "CREATE USER IF NOT EXISTS 'korvan'@'127.0.0.1' IDENTIFIED BY " + literal(estado["contrasena"])
        + ";\nCREATE USER IF NOT EXISTS 'korvan'@'localhost' IDENTIFIED BY "
        + literal(estado["contrasena"]) + ";\n"
        "GRANT SELECT ON *.* TO 'korvan'@'127.0.0.1';\nGRANT SELECT ON *.* TO 'korvan'@'localhost';\n")
    fd = os.open(cnf, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w") as f:
        f.write(f"[cabina]\nuser=korvan\npassword={estado['contrasena']}\nport={puerto}\n")
    os.chmod(cnf, 0o600)


def preparar(carpeta, binarios):
    carpeta = os.path.abspath(carpeta)
    os.makedirs(carpeta, exist_ok=True)
    estado = lee_estado(carpeta)
    grabaciones = os.path.join(carpeta, "grabaciones")
    audios = os.path.join(carpeta, "audios_cabina")
    salida = os.path.join(carpeta, "fedatos")
    os.makedirs(salida, exist_ok=True)

    servidor = Servidor(carpeta)
    if not servidor.existe():
        servidor.instala()
        estado.pop("dia", None)
        estado.pop("salud", None)
    puerto = estado.get("puerto") or puerto_libre()
    try:
        servidor.arranca(puerto)
    except SystemExit:
        puerto = puerto_libre()  # the port was taken since the last run
        servidor.arranca(puerto)
    estado["puerto"] = puerto
    escribe_cuenta(carpeta, servidor, puerto, estado)
    escribe_config(carpeta, grabaciones, salida, binarios, audios)

    hoy = dt.date.today()
    if estado.get("version_audio") != VERSION_AUDIO:
        # Recordings without the air chain, a log without Archivo: all made again.
        shutil.rmtree(grabaciones, ignore_errors=True)
        estado.pop("dia", None)
        estado.pop("salud", None)
    if estado.get("dia") != hoy.isoformat():
        dia = eventos_del_dia(hoy)
        mes = eventos_fin_de_mes(hoy)
        paso(f"Escribiendo la bitácora del {hoy:%d/%m/%Y} y del cambio de mes en el servidor ...")
        servidor.sql(sql_de_eventos(dia + mes))
        cache = {}
        horas = [dt.datetime.combine(hoy, dt.time(h)) for h in HORAS_DEL_DIA]
        ultimo = hoy.replace(day=1) - dt.timedelta(days=1)
        horas_mes = [dt.datetime.combine(ultimo, dt.time(23)),
                     dt.datetime.combine(hoy.replace(day=1), dt.time(0))]
        for i, h in enumerate(horas + horas_mes, 1):
            destino = nombre_grabacion(grabaciones, h)
            if os.path.exists(destino):
                continue
            paso(f"Grabación {i}/{len(horas) + len(horas_mes)}: {os.path.relpath(destino, carpeta)} ...")
            escribe_hora(h, dia if h in horas else mes, destino, cache)
        paso(f"Audios de la cabina en {os.path.relpath(audios, carpeta)} ...")
        escribe_audios_cabina(dia + mes, audios, cache)
        estado["dia"] = hoy.isoformat()
        estado["version_audio"] = VERSION_AUDIO
    ayer = hoy - dt.timedelta(days=1)
    if estado.get("salud") != ayer.isoformat():
        eventos = eventos_salud(ayer)
        paso(f"Escribiendo la bitácora del {ayer:%d/%m/%Y} de 12:00 a 16:00 (estado de las "
             "grabaciones) ...")
        servidor.sql(sql_de_eventos(eventos))
        cache = {}
        for h in HORAS_SALUD:
            inicio = dt.datetime.combine(ayer, dt.time(h))
            destino = nombre_grabacion(grabaciones, inicio)
            if os.path.exists(destino):
                continue
            paso(f"Grabación del {ayer:%d/%m/%Y}: {os.path.relpath(destino, carpeta)} ...")
            escribe_hora(inicio, eventos, destino, cache, SEGUNDOS_CORTA.get(h, 3600))
        escribe_audios_cabina(eventos, audios, cache)
        estado["salud"] = ayer.isoformat()
    guarda_estado(carpeta, estado)
    paso(f"Demostración lista en {carpeta}")


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "preparar":
        preparar(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else "")
    elif len(sys.argv) == 3 and sys.argv[1] == "detener":
        Servidor(os.path.abspath(sys.argv[2])).detiene()
    else:
        print(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
