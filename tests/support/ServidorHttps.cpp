/*
 * Runs a local HTTPS server for tests as a python3 child process, with certificates made on the
 * spot by openssl. The constructor does the whole start-up: certificates, script, child, then the
 * port read from the child's output; activo_ tells whether all of it worked. Afterwards both
 * processes work together through the folder dir_: files written under raiz are served from the
 * next request on, and the request log is read back from there. ActivaTsa adds time stamping by
 * leaving a configuration in that folder, and needs the CA that start-up made.
 */
#include "ServidorHttps.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <signal.h>
#include <sys/prctl.h>

namespace {

// The first path segment picks how a GET misbehaves; other paths are plain files under raiz.
// "corto" announces 1000 bytes more than it sends, "goteo" sends one byte every 0.2 s (100 bytes
// take about 20 s), "cortado" stops half-way through a chunk, and "enorme" announces 2^40 bytes
// but sends 1 GiB at most. "redirige-http" points plain http at this same TLS port. Each request
// has its own thread, so a slow reply does not hold up others. As a raw string, escapes such as
// \r\n reach Python untouched.
const char *const kServidorPy =
    R"PY(import http.server, os, socket, socketserver, ssl, subprocess, sys, threading, time

raiz, certificado, clave, registro = sys.argv[1:5]
bloqueo_tsa = threading.Lock()


class Manejador(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def responde(self, codigo, cuerpo=b"", cabeceras=(), largo=None):
        self.send_response(codigo)
        for nombre, valor in cabeceras:
            self.send_header(nombre, valor)
        self.send_header("Content-Length", str(len(cuerpo) if largo is None else largo))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(cuerpo)
        self.close_connection = True

    def archivo(self, partes):
        ruta = os.path.realpath(os.path.join(raiz, *partes))
        if not ruta.startswith(os.path.realpath(raiz) + os.sep) or not os.path.isfile(ruta):
            return None
        with open(ruta, "rb") as f:
            return f.read()

    def do_GET(self):
        with open(registro, "a", encoding="utf-8") as f:
            f.write(self.path + "\n")
        partes = [p for p in self.path.split("?", 1)[0].split("/") if p]
        primero = partes[0] if partes else ""
        resto = "/".join(partes[1:])
        if primero == "redirige":
            self.responde(302, cabeceras=[("Location", "/" + resto)])
        elif primero == "redirige-http":
            destino = "http://127.0.0.1:%d/%s" % (self.server.server_port, resto)
            self.responde(302, cabeceras=[("Location", destino)])
        elif primero == "estado":
            self.responde(int(partes[1]), b"fallo del servidor\n")
        elif primero == "corto":
            datos = self.archivo(partes[1:]) or b""
            self.responde(200, datos, largo=len(datos) + 1000)
        elif primero == "goteo":
            datos = self.archivo(partes[1:]) or b"x" * 100
            self.send_response(200)
            self.send_header("Content-Length", str(len(datos)))
            self.send_header("Connection", "close")
            self.end_headers()
            try:
                for i in range(len(datos)):
                    self.wfile.write(datos[i:i + 1])
                    self.wfile.flush()
                    time.sleep(0.2)
            except OSError:
                pass
            self.close_connection = True
        elif primero == "cortado":
            datos = self.archivo(partes[1:]) or b""
            mitad = datos[:len(datos) // 2]
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(b"%x\r\n" % len(datos) + mitad)
            self.wfile.flush()
            self.close_connection = True
        elif primero in ("sinlargo", "sinlargo-entero"):
            # No length announced: the body ends where the connection does, dropped without
            # TLS's close notice. "sinlargo" stops half-way.
            datos = self.archivo(partes[1:]) or b""
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(datos if primero == "sinlargo-entero" else datos[:len(datos) // 2])
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
            self.close_connection = True
        elif primero == "enorme":
            self.send_response(200)
            self.send_header("Content-Length", str(1 << 40))
            self.send_header("Connection", "close")
            self.end_headers()
            bloque = bytes(65536)
            try:
                for _ in range(16384):
                    self.wfile.write(bloque)
            except OSError:
                pass
            self.close_connection = True
        else:
            datos = self.archivo(partes)
            if datos is None:
                self.responde(404, b"no existe\n")
            else:
                self.responde(200, datos)


    def do_POST(self):
        with open(registro, "a", encoding="utf-8") as f:
            f.write(self.path + "\n")
        cuerpo = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        primero = ([p for p in self.path.split("?", 1)[0].split("/") if p] or [""])[0]
        carpeta = os.path.dirname(registro)
        configuracion = os.path.join(carpeta, "tsa.cnf")
        if primero == "tsa" and os.path.isfile(configuracion):
            # One reply at a time: openssl ts keeps its serial number in a file.
            with bloqueo_tsa:
                consulta = os.path.join(carpeta, "consulta.tsq")
                respuesta = os.path.join(carpeta, "respuesta.tsr")
                with open(consulta, "wb") as f:
                    f.write(cuerpo)
                hecho = subprocess.run(["openssl", "ts", "-reply", "-config", configuracion,
                                        "-queryfile", consulta, "-out", respuesta],
                                       capture_output=True)
                datos = open(respuesta, "rb").read() if hecho.returncode == 0 else None
            if datos is None:
                self.responde(500, hecho.stderr)
            else:
                self.responde(200, datos, [("Content-Type", "application/timestamp-reply")])
        elif primero == "basura":
            self.responde(200, b"esto no es un sello de tiempo\n",
                          [("Content-Type", "application/timestamp-reply")])
        else:
            self.responde(404, b"no existe\n")


class Servidor(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass


contexto = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
contexto.minimum_version = ssl.TLSVersion.TLSv1_2
contexto.load_cert_chain(certificado, clave)
servidor = Servidor(("127.0.0.1", 0), Manejador)
servidor.socket = contexto.wrap_socket(servidor.socket, server_side=True)
print(servidor.server_port, flush=True)
servidor.serve_forever()
)PY";

} // namespace

// An invalid temporary folder short-circuits the start, so no command runs without a place for its
// files.
ServidorHttps::ServidorHttps(const QStringList &nombres) {
  activo_ = dir_.isValid() && Inicia(nombres);
}

// serve_forever does not return by itself, so the child is killed. Waiting for its end happens
// before dir_ is destroyed, while the folder it serves still exists. proceso_ is null when
// start-up stopped at the certificates.
ServidorHttps::~ServidorHttps() {
  if (proceso_) {
    proceso_->kill();
    proceso_->waitForFinished(5000);
  }
}

QString ServidorHttps::url(const QString &ruta) const {
  return QStringLiteral("https://127.0.0.1:%1/").arg(puerto_) + ruta;
}

// Only this subfolder is served: the keys, the script and the request log sit one level up, where
// the script's path check refuses to go. The final slash lets callers append a relative path
// directly.
QString ServidorHttps::carpeta() const {
  return dir_.filePath(QStringLiteral("raiz")) + u'/';
}

// A client has to trust this certificate to accept the server's, which it signs directly.
QString ServidorHttps::archivoCA() const {
  return dir_.filePath(QStringLiteral("ca.pem"));
}

// Missing folders in `ruta` are created and earlier content is replaced. The script opens the file
// anew for each GET, so a change needs no restart.
void ServidorHttps::EscribeArchivo(const QString &ruta, const QByteArray &contenido) const {
  const QString destino = carpeta() + ruta;
  QDir().mkpath(QFileInfo(destino).absolutePath());
  QFile f(destino);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    f.write(contenido);
}

// The .php name is only a path here: the script returns the JSON as a static file and runs
// nothing. It drops the query string before looking for the file, so parameters do not alter the
// answer.
void ServidorHttps::RespondeActualizaciones(const QByteArray &json) const {
  EscribeArchivo(QStringLiteral("api/actualizaciones/actualizaciones.php"), json);
}

// One entry per GET or POST in the order logged, as the path with its query but without the
// method: "/estado/500", for example. The script logs before it answers, so a client that has its
// reply will find its request here. Until the first request there is no log, which gives an empty
// list.
QStringList ServidorHttps::peticiones() const {
  QFile f(dir_.filePath(QStringLiteral("peticiones.txt")));
  if (!f.open(QIODevice::ReadOnly))
    return {};
  return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Exists once ActivaTsa has succeeded; the CA in archivoCA() signs it.
QString ServidorHttps::archivoCertificadoTsa() const {
  return dir_.filePath(QStringLiteral("tsa.pem"));
}

// Can be called while the server runs: the script looks for tsa.cnf beside its log on each POST to
// /tsa, and answers 404 as long as there is none. Call it only after a successful start, since
// signing uses the ca.pem and ca.key that Inicia left.
bool ServidorHttps::ActivaTsa() {
  const QString carpeta = dir_.path();
  {
    // The inner block closes the file, which flushes it to disk before openssl reads it below.
    QFile ext(dir_.filePath(QStringLiteral("tsa.ext")));
    if (!ext.open(QIODevice::WriteOnly))
      return false;
    // Time stamping must be the certificate's only extended use and marked critical, or openssl ts
    // refuses it as a signer.
    ext.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
              "extendedKeyUsage=critical,timeStamping\n");
  }
  {
    QFile cnf(dir_.filePath(QStringLiteral("tsa.cnf")));
    QFile serie(dir_.filePath(QStringLiteral("tsaserial")));
    if (!cnf.open(QIODevice::WriteOnly) || !serie.open(QIODevice::WriteOnly))
      return false;
    // openssl rewrites this number with each reply, which is why the script handles one stamp at a
    // time.
    serie.write("01\n");
    // The folder is written into each of the four file entries because the openssl that answers
    // requests is started by python, which keeps the test's working directory, unlike the commands
    // run through Openssl().
    cnf.write(QStringLiteral("[ tsa ]\ndefault_tsa = tsa_prueba\n[ tsa_prueba ]\n"
                             "serial = %1/tsaserial\nsigner_cert = %1/tsa.pem\n"
                             "certs = %1/ca.pem\nsigner_key = %1/tsa.key\n"
                             "signer_digest = sha256\ndefault_policy = 1.3.6.1.4.1.99999.1\n"
                             "digests = sha256, sha384, sha512\naccuracy = secs:1\n"
                             "ordering = yes\ntsa_name = yes\ness_cert_id_chain = no\n"
                             "ess_cert_id_alg = sha256\n")
                  .arg(carpeta)
                  .toUtf8());
  }
  // The order matters: the first command makes the key and the request that the second has the CA
  // sign. The relative names work because Openssl() runs inside dir_.
  for (const QStringList &orden :
       {QStringList{QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                    QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                    QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("tsa.key"),
                    QStringLiteral("-out"), QStringLiteral("tsa.csr"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=Sellos de prueba Fedatos")},
        QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    QStringLiteral("tsa.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                    QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                    QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                    QStringLiteral("tsa.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                    QStringLiteral("-extfile"), QStringLiteral("tsa.ext")}}) {
    error_ = Openssl(orden);
    if (!error_.isEmpty())
      return false;
  }
  return true;
}

// Returns an empty string on success, so callers can store the result in error_ and test it. On
// failure it gives the command line followed by what openssl printed.
QString ServidorHttps::Openssl(const QStringList &argumentos) {
  QProcess p;
  p.setWorkingDirectory(dir_.path());
  // openssl reports its errors on stderr; merging the channels lets readAll() below pick them up.
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral("openssl"), argumentos);
  // The exit status and code mean something only once the process has ended, so the wait comes
  // first. A timeout after 60 s counts as a failure too.
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return QStringLiteral("openssl ") + argumentos.join(u' ') + QStringLiteral(": ") +
           QString::fromLocal8Bit(p.readAll());
  return {};
}

// Each step uses files from the one before: certificates, then the script, then the child, whose
// printed port completes the start. The first step found to fail returns false with its reason in
// error_.
bool ServidorHttps::Inicia(const QStringList &nombres) {
  QDir(dir_.path()).mkpath(QStringLiteral("raiz"));
  // Shared by the CA and the server: a new P-256 key, left unencrypted by -nodes because nobody is
  // there to type a passphrase.
  const QStringList claveEc{
      QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
      QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
  {
    QFile ext(dir_.filePath(QStringLiteral("servidor.ext")));
    ext.open(QIODevice::WriteOnly);
    ext.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
              "extendedKeyUsage=serverAuth\nsubjectAltName=");
    ext.write(nombres.join(u',').toUtf8());
    ext.write("\n");
  }
  // First the self-signed CA, then the server's key and request, then the CA's signature on that
  // request. The last command also creates the CA's serial file if there is none, which
  // ActivaTsa's signing can reuse. Two days of validity outlast a test run.
  for (const QStringList &orden :
       {QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + claveEc +
            QStringList{
                QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                QStringLiteral("-subj"), QStringLiteral("/CN=Autoridad de prueba Fedatos"),
                QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
        QStringList{QStringLiteral("req")} + claveEc +
            QStringList{QStringLiteral("-keyout"), QStringLiteral("servidor.key"),
                        QStringLiteral("-out"), QStringLiteral("servidor.csr"),
                        QStringLiteral("-subj"), QStringLiteral("/CN=servidor de prueba")},
        QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    QStringLiteral("servidor.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                    QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                    QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                    QStringLiteral("servidor.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                    QStringLiteral("-extfile"), QStringLiteral("servidor.ext")}}) {
    error_ = Openssl(orden);
    if (!error_.isEmpty())
      return false;
  }
  {
    QFile py(dir_.filePath(QStringLiteral("servidor.py")));
    py.open(QIODevice::WriteOnly);
    py.write(kServidorPy);
  }
  proceso_ = std::make_unique<QProcess>();
  // Only stderr goes through to the test's own output, where Python's errors can be read; stdout
  // stays captured because the port arrives on it.
  proceso_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // Linux kills the server if the test dies without running the destructor. This runs in the child
  // before python3 replaces it, and the setting survives that change. It is tied to the thread
  // that starts the process, so that thread must outlive the server's use.
  proceso_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
  // The order must match the script's sys.argv[1:5]: root, certificate, key, log. The log's folder
  // is also where the script looks for tsa.cnf.
  proceso_->start(QStringLiteral("python3"),
                  {dir_.filePath(QStringLiteral("servidor.py")), carpeta(),
                   dir_.filePath(QStringLiteral("servidor.pem")),
                   dir_.filePath(QStringLiteral("servidor.key")),
                   dir_.filePath(QStringLiteral("peticiones.txt"))});
  // Tells a python3 that cannot be launched apart from a script that launches but gives no port,
  // which is caught further down.
  if (!proceso_->waitForStarted(10000)) {
    error_ = QStringLiteral("python3 no arrancó: ") + proceso_->errorString();
    return false;
  }
  // The server prints its port once it listens.
  QDeadlineTimer limite(20000);
  // Waits in slices of at most 1 s, so that a script that exits early, or the 20 s limit, ends the
  // loop. Asking for a whole line avoids reading a port number cut in two.
  while (!proceso_->canReadLine() && proceso_->state() == QProcess::Running && !limite.hasExpired())
    proceso_->waitForReadyRead(1000);
  // The script binds to port 0, so the system picks a free one and parallel tests do not collide.
  // "43817\n" gives 43817; no line, or text that is not a number, gives 0 and fails below.
  puerto_ = QString::fromLatin1(proceso_->readLine()).trimmed().toInt();
  if (puerto_ <= 0) {
    error_ = QStringLiteral("el servidor HTTPS de prueba no arrancó");
    return false;
  }
  return true;
}
