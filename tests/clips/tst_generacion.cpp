// The batch of clips without a window: the real extractor and clip tool over generated hourly
// recordings; every early stop with its message, failures that do not stop the batch, cancel
// in the middle, missing month folders, safe and distinct clip names.
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "clips/FedatosUtils.h"
#include "clips/GeneracionLote.h"
#include "clips/MP4BoxParams.h"
#include "clips/ManifiestoLote.h"
#include "clips/VerificacionPaquete.h"
#include "common/CarpetaPrograma.h"
#include "common/Parametros.h"
#include "firma/IdentidadFirma.h"
#include "forms/ConfiguracionEstaciones.h"
#include "hilos/KvnProgreso.h"
#include "hilos/TrabajoEnHilo.h"
#include "registro/kvnDebugUtils.h"
#include "support/ArchivoArrendado.h"
#include "support/DialogosGuionados.h"
#include "support/DiscoPequeno.h"
#include "support/FechasMp4.h"
#include "support/GeneradorGrabaciones.h"
#include "support/ProgramaTemporal.h"
#include "support/ProgresoGrabado.h"
#include "support/ServidorHttps.h"
#include "texto/Formatos.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

FechaHora F(int mes, int d, int h, int n, int s) {
  return FechaHora::de(2024, mes, d, h, n, s);
}

QString Log() {
  QFile f(ArchivoLogDelDia(FechaHora::deQDateTime(QDateTime::currentDateTime())));
  if (!f.open(QIODevice::ReadOnly))
    return {};
  return QString::fromUtf8(f.readAll());
}

QByteArray Contenido(const QString &archivo) {
  QFile f(archivo);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

FilaLote Fila(FechaHora inicio, int segundos = 10, bool marcada = true) {
  FilaLote f{marcada, {}};
  f.evento.fecha = inicio;
  f.evento.duracionMs = qint64(segundos) * 1000;
  return f;
}

// Presses Cancelar from the progress bookkeeping once the first clip is counted, so that the
// press lands while the clip tool cuts the second one (it lets events run meanwhile).
// Runs `accion` once, when the batch counts its first clip: something that happens between two
// clips, at a point of the batch fixed by its own bookkeeping.
class TrasElPrimero : public InterfazProgreso {
public:
  std::function<void()> accion;
  int hechas = 0;
  void Abre(const EstadoProgreso &) override {}
  void Actualiza(const EstadoProgreso &e, int indice) override {
    if (indice == 0 && e.barras.value(0).posicion == 1 && hechas == 0) {
      ++hechas;
      accion();
    }
  }
  void Cierra() override {}
  void CursorOcupado(bool) override {}
};

QString Sha256(const QString &archivo) {
  return QString::fromLatin1(
      QCryptographicHash::hash(Contenido(archivo), QCryptographicHash::Sha256).toHex());
}

QJsonObject LeeJson(const QString &archivo) {
  return QJsonDocument::fromJson(Contenido(archivo)).object();
}

// Every file of a folder tree, with its bytes.
QMap<QString, QByteArray> Arbol(const QString &raiz) {
  QMap<QString, QByteArray> archivos;
  QDirIterator it(raiz, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString ruta = it.next();
    archivos.insert(ruta, QFileInfo(ruta).isFile() ? Contenido(ruta) : QByteArray());
  }
  return archivos;
}

} // namespace

class TestGeneracion : public QObject {
  Q_OBJECT

  std::unique_ptr<ProgramaTemporal> programa_;
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<DialogosGuionados> dialogos_;
  QString grabaciones_;
  QString salida_;
  QStringList guardadas_;
  std::unique_ptr<ProgresoGrabado> progreso_;

  // An hour-long recording starting at the hour of `hora`, in its month folder.
  void Hora(FechaHora hora) {
    const QString carpeta =
        grabaciones_ + Formatos::FormateaFechaHora(QStringLiteral("yyyy mm"), hora);
    QDir().mkpath(carpeta);
    OpcionesGrabacion o;
    o.segundos = 3600;
    o.contenido = ContenidoGrabacion::Tono;
    GeneradorGrabaciones::EscribeGrabacion(carpeta, hora, o);
  }

  PeticionLote Peticion(const QList<FilaLote> &filas, const QString &estacion = u"Estereo Uno"_s) {
    PeticionLote p;
    p.filasDataSet = int(filas.size());
    p.filas = filas;
    p.rutaGrabalia = grabaciones_;
    p.nombreEstacion = estacion;
    p.margen = [] { return 2; };
    p.guardaRutaGuardar = [this](const QString &c) { guardadas_ << c; };
    return p;
  }

  // The clips in the output folder (the batch's manifests beside them are not clips).
  QStringList Clips() const {
    return QDir(salida_).entryList({QStringLiteral("*.m4a")}, QDir::Files, QDir::Name);
  }
  // The manifest's line and, the program folder having no signing identity, that it is unsigned.
  static QString LineaManifiesto(const ResultadoLote &r) {
    return u"\n\nManifiesto: "_s + QFileInfo(r.manifiesto).fileName() +
           u"\nEl paquete no está firmado: la estación no tiene identidad de firma (créela en la "
           "página «Firma» del editor de la estación o con fedatos-cli firma crear --estacion "
           "ID).\nVerificación por audio: no se hizo; no se ha indicado la carpeta de "
           "audios de la cabina."_s;
  }

private Q_SLOTS:
  void init() {
    programa_ = std::make_unique<ProgramaTemporal>();
    dir_ = std::make_unique<QTemporaryDir>();
    grabaciones_ = dir_->path() + QStringLiteral("/grabalia/");
    salida_ = dir_->path() + QStringLiteral("/fedatos/");
    QDir().mkpath(grabaciones_);
    QDir().mkpath(salida_);
    OlvidaParametrosMP4Box();
    AsignaParametros({QStringLiteral("MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box")});
    AsignaModoDebug(false);
    dialogos_ = std::make_unique<DialogosGuionados>();
    guardadas_.clear();
    progreso_ = std::make_unique<ProgresoGrabado>();
  }
  void cleanup() {
    progreso_.reset();
    dialogos_.reset();
    AsignaParametros({});
    OlvidaParametrosMP4Box();
    programa_.reset();
    dir_.reset();
  }

  void tresFilasFallaLaSegunda() {
    Hora(F(3, 15, 10, 0, 0));
    dialogos_->ResponderTexto(salida_);
    // The second event has no aired length.
    const ResultadoLote r = GeneraFedatos(Peticion(
        {Fila(F(3, 15, 10, 10, 0)), Fila(F(3, 15, 10, 20, 0), 0), Fila(F(3, 15, 10, 40, 0))}));
    QCOMPARE(Clips(), QStringList({u"Estereo Uno_20240315_101000.m4a"_s,
                                   u"Estereo Uno_20240315_104000.m4a"_s}));
    QCOMPARE(r.errores, QStringList{u"- La duración del audio es inválida."_s});
    QCOMPARE(r.Generados(), 2);
    QCOMPARE(r.marcados, 3);
    QCOMPARE(r.fallidos, 1);
    QVERIFY(!r.Completo());
    QCOMPARE(r.Resumen(), u"2 de 3 fedatos generados en la carpeta:\n"_s + salida_ +
                              LineaManifiesto(r) + u"\n\nOcurrieron los siguientes errores:\n\n"_s +
                              r.errores[0]);
    MuestraResumenLote(r);
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Error), QStringList{r.Resumen()});
    // The batch's line in the activity log, with its counts.
    QVERIFY(
        Log().contains(u"GeneracionLote.GeneraFedatos Estereo Uno: 2 de 3 fedatos generados en "_s +
                       salida_ + u", 1 con error"_s));
    QCOMPARE(r.carpeta, salida_);
    QCOMPARE(guardadas_, QStringList{salida_});
    const auto prompts = dialogos_->llamadasDe(DialogosGuionados::Tipo::PideCarpeta);
    QCOMPARE(prompts.size(), 1);
    QCOMPARE(prompts[0].titulo,
             QStringLiteral("Seleccione la carpeta donde se guardarán los fedatos"));
    // One bar for the three ticked rows, advanced once per ticked row, and removed.
    QCOMPARE(progreso_->abiertas, 1);
    QCOMPARE(progreso_->MasBarras(), 1);
    QCOMPARE(progreso_->Maximos(0), QList<int>{3});
    QCOMPARE(progreso_->Posiciones(0), (QList<int>{0, 1, 2, 3}));
    QCOMPARE(r.archivos.size(), 2);
    QCOMPARE(progreso_->cerradas, 1);
    QVERIFY(!ProgresoEstado().ventana);
    // The clip holds the event and the margin: 10 s + 2 s before and after.
    QString error;
    QVERIFY(qAbs(DuracionArchivo(r.archivos.value(0), error) - 14.0) < 0.2);
  }

  void comercialNoVerificado_data() {
    QTest::addColumn<QList<int>>("estados"); // EstadoAudio of each commercial, in order
    QTest::addColumn<int>("noVerificados");
    QTest::newRow("uno no coincide")
        << QList<int>{int(EstadoAudio::Verificado), int(EstadoAudio::NoCoincide)} << 1;
    QTest::newRow("todos verificados")
        << QList<int>{int(EstadoAudio::Verificado), int(EstadoAudio::Verificado)} << 0;
  }

  // Every clip cut, but a commercial whose audio was not found: the closing message says so
  // with a warning, not as a plain success; a song is not counted.
  void comercialNoVerificado() {
    QFETCH(QList<int>, estados);
    QFETCH(int, noVerificados);
    Hora(F(3, 15, 10, 0, 0));
    dialogos_->ResponderTexto(salida_);
    QList<FilaLote> filas;
    for (qsizetype i = 0; i < estados.size(); ++i) {
      filas << Fila(F(3, 15, 10, int(10 + 10 * i), 0));
      filas.last().evento.id = int(i) + 1; // a logged row
      filas.last().evento.tipoAudio = 2;
    }
    filas << Fila(F(3, 15, 10, 50, 0)); // a song, its audio not verified
    filas.last().evento.tipoAudio = 1;
    PeticionLote p = Peticion(filas);
    p.verificaAudio = [estados](const QList<EventoReporte> &eventos,
                                const std::function<void(int)> &) {
      QList<ResultadoAudio> r;
      for (qsizetype i = 0; i < eventos.size(); ++i) {
        ResultadoAudio a;
        a.estado = EstadoAudio(estados.value(i, int(EstadoAudio::SinAudio)));
        a.desfaseMs = 0;
        r << a;
      }
      return r;
    };
    const ResultadoLote r = GeneraFedatos(p);
    QVERIFY(r.Completo());
    QCOMPARE(r.ComercialesNoVerificados(), noVerificados);
    const QString aviso = u"Atención: 1 de 2 comerciales no se verificó por audio"_s;
    QCOMPARE(r.Resumen().contains(aviso), noVerificados > 0);
    MuestraResumenLote(r);
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Advertencia).size(), noVerificados > 0 ? 1 : 0);
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Informacion).size(), noVerificados > 0 ? 0 : 1);
  }

  // Nothing ticked: said before any folder is asked for.
  void sinFilasMarcadas() {
    Hora(F(3, 15, 10, 0, 0));
    dialogos_->ResponderTexto(salida_);
    const ResultadoLote r = GeneraFedatos(Peticion({Fila(F(3, 15, 10, 10, 0), 10, false)}));
    QVERIFY(dialogos_->llamadasDe(DialogosGuionados::Tipo::PideCarpeta).isEmpty());
    QVERIFY(Clips().isEmpty());
    QCOMPARE(r.errores, QStringList{u"- No hay eventos seleccionados para generar."_s});
    QVERIFY(!r.Completo());
    QVERIFY(guardadas_.isEmpty());
    MuestraResumenLote(r);
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Error),
             QStringList{u"Ocurrieron los siguientes errores:\n\n"
                         "- No hay eventos seleccionados para generar."_s});
  }

  // Two rows failing with the same message: one line in the list, both counted as not made.
  void mismoErrorDosVeces() {
    Hora(F(3, 15, 10, 0, 0));
    dialogos_->ResponderTexto(salida_);
    const ResultadoLote r = GeneraFedatos(Peticion(
        {Fila(F(3, 15, 10, 10, 0), 0), Fila(F(3, 15, 10, 20, 0)), Fila(F(3, 15, 10, 30, 0), 0)}));
    QCOMPARE(r.errores, QStringList{u"- La duración del audio es inválida."_s});
    QCOMPARE(r.Generados(), 1);
    QCOMPARE(r.fallidos, 2);
    QVERIFY(r.Resumen().startsWith(u"1 de 3 fedatos generados en la carpeta:\n"_s));
    QCOMPARE(Clips(), QStringList{u"Estereo Uno_20240315_102000.m4a"_s});
  }

  void todoGenerado() {
    Hora(F(3, 15, 10, 0, 0));
    dialogos_->ResponderTexto(salida_);
    const ResultadoLote r =
        GeneraFedatos(Peticion({Fila(F(3, 15, 10, 10, 0)), Fila(F(3, 15, 10, 20, 0), 10, false)}));
    QVERIFY(r.Completo());
    QVERIFY(QFileInfo(r.manifiesto).isFile());
    QCOMPARE(QFileInfo(r.manifiesto).absolutePath() + u'/', salida_);
    QCOMPARE(r.Resumen(),
             u"1 de 1 fedato generado en la carpeta:\n"_s + salida_ + LineaManifiesto(r));
    // The message, then the offer to open the folder: answered "Sí", the folder is opened.
    dialogos_->ResponderPregunta(true);
    MuestraResumenLote(r);
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Informacion), QStringList{r.Resumen()});
    const auto preguntas = dialogos_->llamadasDe(DialogosGuionados::Tipo::Pregunta);
    QCOMPARE(preguntas.size(), 1);
    QCOMPARE(preguntas[0].texto, u"¿Desea abrir la carpeta de los fedatos?"_s);
    // No title of its own: the box takes the application's, as every other box does.
    QVERIFY(preguntas[0].titulo.isEmpty());
    const auto abiertas = dialogos_->llamadasDe(DialogosGuionados::Tipo::AbreCarpeta);
    QCOMPARE(abiertas.size(), 1);
    QCOMPARE(abiertas[0].texto, salida_);
  }

  // A clip of an earlier batch is never replaced: the new one takes the next free name.
  void noSobrescribe() {
    Hora(F(3, 15, 10, 0, 0));
    const QString viejo = salida_ + u"Estereo Uno_20240315_101000.m4a"_s;
    QFile f(viejo);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("clip de otro lote");
    f.close();
    dialogos_->ResponderTexto(salida_);
    const ResultadoLote r = GeneraFedatos(Peticion({Fila(F(3, 15, 10, 10, 0))}));
    QVERIFY2(r.Completo(), qPrintable(r.Resumen()));
    QCOMPARE(r.archivos, QStringList{salida_ + u"Estereo Uno_20240315_101000 (2).m4a"_s});
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("clip de otro lote"));
  }

  // A Config.db that another program holds locked: the folder is not stored, the batch runs
  // and the log says why.
  void configBloqueada() {
    Hora(F(3, 15, 10, 0, 0));
    const int id = programa_->AgregaEstacion(u"Estereo Uno"_s);
    QSqlDatabase otra = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"bloqueo"_s);
    otra.setDatabaseName(programa_->archivoConfigDb());
    QVERIFY(otra.open());
    {
      ConfiguracionEstaciones config;
      QVERIFY(QSqlQuery(otra).exec(u"BEGIN EXCLUSIVE"_s));
      PeticionLote p = Peticion({Fila(F(3, 15, 10, 10, 0))});
      p.guardaRutaGuardar = [&config, id](const QString &c) { config.GuardaRutaGuardar(id, c); };
      dialogos_->ResponderTexto(salida_);
      const ResultadoLote r = GeneraFedatos(p);
      QVERIFY2(r.Completo(), qPrintable(r.Resumen()));
      QCOMPARE(Clips().size(), 1);
    }
    QSqlQuery(otra).exec(u"ROLLBACK"_s);
    otra.close();
    otra = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"bloqueo"_s);
    QVERIFY(Log().contains(u"GeneracionLote.GeneraFedatos No se guardó la carpeta "_s + salida_));
  }

  // Five rows, Cancelar pressed while the second is being made, the batch running on its
  // worker as the window runs it. The second row's recording is held by a lease, so the batch
  // is inside that row when Cancelar is pressed (`dentroDelSegundo`).
  // `interfaz` records the progress the user watched.
  ResultadoLote CancelaEnElSegundoDeCinco(bool &dentroDelSegundo, ProgresoGrabado &interfaz,
                                          int idEstacion = 0) {
    Hora(F(3, 15, 10, 0, 0));
    Hora(F(3, 15, 11, 0, 0));
    Hora(F(3, 15, 12, 0, 0));
    dialogos_->ResponderTexto(salida_);
    InstalaInterfazProgreso(&interfaz);
    QList<FilaLote> filas{Fila(F(3, 15, 10, 10, 0))};
    for (int i = 0; i < 4; ++i)
      filas << Fila(F(3, 15, 12, 10 + i, 0));
    const QString segunda =
        grabaciones_ + u"2024 03/"_s + GeneradorGrabaciones::NombreGrabacion(F(3, 15, 12, 0, 0));
    auto arrendado = std::make_unique<ArchivoArrendado>(segunda);
    dentroDelSegundo = false;
    if (!arrendado->activo())
      return {};

    // As the window does: the batch on its worker, Cancelar asking the worker to stop.
    ResultadoLote r;
    bool terminado = false;
    TrabajoEnHilo trabajo;
    ProgresoAlCancelar([&trabajo] { trabajo.Cancela(); });
    PeticionLote peticion = Peticion(filas);
    peticion.idEstacion = idEstacion;
    trabajo.Inicia([&r, &terminado, peticion]() -> TrabajoEnHilo::Aplicacion {
      auto hecho = std::make_shared<ResultadoLote>(GeneraFedatos(peticion));
      return [&r, &terminado, hecho] {
        r = *hecho;
        terminado = true;
      };
    });
    // The batch waits on the second row's recording: the first clip is written by then.
    const bool esperando =
        QTest::qWaitFor([&] { return arrendado->Esperado() || terminado; }, 120000);
    dentroDelSegundo = esperando && !terminado;
    ProgresoPulsaCancelar();
    arrendado.reset();
    const bool acabo = QTest::qWaitFor([&] { return terminado; }, 300000);
    ProgresoAlCancelar(nullptr);
    InstalaInterfazProgreso(nullptr);
    dentroDelSegundo = dentroDelSegundo && acabo;
    return r;
  }

  // Cancelar in the second row: the row stops there, the first clip stays, nothing else is
  // started and nothing half-written is left.
  void cancelaEnElSegundoDeCinco() {
    bool dentroDelSegundo = false;
    ProgresoGrabado interfaz;
    const ResultadoLote r = CancelaEnElSegundoDeCinco(dentroDelSegundo, interfaz);
    QVERIFY(dentroDelSegundo);
    QVERIFY(r.cancelado);
    // The bar the user watched: "Generando fedatos…", its ellipsis joined to the word.
    QVERIFY(!interfaz.vistos.isEmpty());
    QCOMPARE(interfaz.vistos.first().barras.value(0).etiqueta, u"Generando fedatos…"_s);
    QCOMPARE(QDir(salida_)
                 .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
                 .filter(u".m4a"_s),
             QStringList{u"Estereo Uno_20240315_101000.m4a"_s});
    QString error;
    QVERIFY(qAbs(DuracionArchivo(salida_ + Clips()[0], error) - 14.0) < 0.2);
    // No box during the batch; the closing message says what was written before the cancel.
    QVERIFY(dialogos_->mensajes(IconoDialogo::Error).isEmpty());
    QVERIFY(!r.HayErrores());
    QCOMPARE(r.Resumen(), u"Se canceló la generación de fedatos.\n\n1 de 5 fedatos generados "
                          "en la carpeta:\n"_s +
                              salida_ + LineaManifiesto(r));
    // A cancelled batch is incomplete: a warning, not information.
    MuestraResumenLote(r);
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Informacion), QStringList());
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Advertencia), QStringList{r.Resumen()});
    QVERIFY(Log().contains(u"1 de 5 fedatos generados en "_s + salida_ +
                           u", 0 con errores, cancelado"_s));
    QVERIFY(!ProgresoEstado().ventana);
  }

  // A cancelled batch with a signing identity and a time-stamp authority: the package is
  // signed, no stamp is asked for, and the closing message says the cancel is why, not the
  // authority.
  void canceladoNoCulpaAlSello() {
    ServidorHttps https;
    QVERIFY2(https.activo() && https.ActivaTsa(), qPrintable(https.error()));
    QString error;
    QVERIFY2(!CreaIdentidadEstacion(1, u"Estereo Uno"_s, error).isEmpty(), qPrintable(error));
    programa_->EscribeIni(u"FIRMA"_s, u"TSA"_s, https.url(u"tsa"_s));
    programa_->EscribeIni(u"FIRMA"_s, u"TSA_CA"_s, https.archivoCA());
    bool dentroDelSegundo = false;
    // Signed with the identity of the batch's own station.
    ProgresoGrabado interfaz;
    const ResultadoLote r = CancelaEnElSegundoDeCinco(dentroDelSegundo, interfaz, 1);
    QVERIFY(dentroDelSegundo);
    QVERIFY(r.cancelado);
    const QString resumen = r.Resumen();
    QVERIFY2(resumen.contains(u"El paquete quedó sin sello de tiempo: se canceló la generación "
                              "antes de pedirlo. Séllelo después con «fedatos-cli sellar "_s),
             qPrintable(resumen));
    QVERIFY2(!resumen.contains(u"autoridad de sellado"_s) && !resumen.contains(u"ECancelado"_s),
             qPrintable(resumen));
    QVERIFY2(resumen.contains(u"Manifiesto firmado por la estación"_s), qPrintable(resumen));
    QCOMPARE(https.peticiones().count(u"/tsa"_s), 0);
  }

  // A named pipe where an hour's recording should be (a hung share holds open() the same way):
  // it is never opened, the batch ends, says what the file is, and the other row has its clip.
  void grabacionQueNoEsArchivo() {
    Hora(F(3, 15, 10, 0, 0));
    const QString tuberia =
        grabaciones_ + u"2024 03/"_s + GeneradorGrabaciones::NombreGrabacion(F(3, 15, 11, 0, 0));
    QCOMPARE(::mkfifo(QFile::encodeName(tuberia).constData(), 0600), 0);
    dialogos_->ResponderTexto(salida_);
    const ResultadoLote r =
        GeneraFedatos(Peticion({Fila(F(3, 15, 10, 10, 0)), Fila(F(3, 15, 11, 10, 0))}));
    QCOMPARE(Clips(), QStringList{u"Estereo Uno_20240315_101000.m4a"_s});
    QCOMPARE(r.fallidos, 1);
    QVERIFY(!r.cancelado);
    QCOMPARE(r.errores,
             QStringList{u"- Ocurrió el siguiente error al obtener la duración del archivo de "
                         "grabalia:\r\n  "_s +
                         tuberia +
                         u".\r\n  No es un archivo común (es una tubería con nombre)."_s});
  }

  // The disk fills up once the clip is written: the manifest cannot be, and the message gives
  // the system's reason in Spanish (the C library's English only in the log); nothing
  // half-written stays.
  void discoLlenoEnElManifiesto() {
    Hora(F(3, 15, 10, 0, 0));
    const QString salida = dir_->path() + u"/disco lleno/"_s;
    DiscoPequeno disco(salida, 8 * 1024 * 1024);
    if (!disco.activo())
      QSKIP(qPrintable(disco.error()));
    TrasElPrimero interfaz;
    bool lleno = false;
    interfaz.accion = [&] { lleno = disco.Llena(0); };
    InstalaInterfazProgreso(&interfaz);
    dialogos_->ResponderTexto(salida);
    const ResultadoLote r = GeneraFedatos(Peticion({Fila(F(3, 15, 10, 10, 0))}));
    InstalaInterfazProgreso(nullptr);
    QVERIFY(lleno);
    QCOMPARE(r.archivos, QStringList{salida + u"Estereo Uno_20240315_101000.m4a"_s});
    QVERIFY(r.manifiesto.isEmpty());
    // The system's reason, as the list writes it (its sentences take their own case).
    const QString esperado = u"- No se pudo escribir el manifiesto en la carpeta \""_s + salida +
                             u"\" (el disco está lleno; libere espacio e inténtelo de nuevo)."_s;
    QCOMPARE(r.errores.size(), 1);
    QVERIFY2(r.errores[0].compare(esperado, Qt::CaseInsensitive) == 0, qPrintable(r.errores[0]));
    QVERIFY2(Log().contains(u"(ENOSPC): No space left on device"_s), qPrintable(Log()));
    QCOMPARE(
        QDir(salida).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
        QStringList({u".relleno"_s, u"Estereo Uno_20240315_101000.m4a"_s}));
  }

  // The disk is full before the clip: the clip tool's error reaches the list with FFmpeg's
  // English ("No space left on device") in Spanish, the original in the log.
  void discoLlenoEnElFedato() {
    Hora(F(3, 15, 10, 0, 0));
    const QString salida = dir_->path() + u"/disco lleno/"_s;
    DiscoPequeno disco(salida, 8 * 1024 * 1024);
    if (!disco.activo())
      QSKIP(qPrintable(disco.error()));
    QVERIFY(disco.Llena(4096));
    dialogos_->ResponderTexto(salida);
    const ResultadoLote r = GeneraFedatos(Peticion({Fila(F(3, 15, 10, 10, 0))}));
    QCOMPARE(r.Generados(), 0);
    QVERIFY(r.HayErrores());
    const QString lista = r.errores.join(u'\n');
    QVERIFY2(lista.contains(u"el disco está lleno"_s, Qt::CaseInsensitive), qPrintable(lista));
    QVERIFY2(!lista.contains(u"No space left on device"_s, Qt::CaseInsensitive), qPrintable(lista));
    QVERIFY2(Log().contains(u"No space left on device"_s), qPrintable(Log()));
  }

  // What the recordings give is read once per batch: for five clips from two hours (one across
  // the hour) one walk of the month folder, and one measure and one index read of each
  // recording; the clips are byte for byte those that the same rows give cut one at a time
  // (without the proof package, whose tags a clip cut on its own does not carry).
  void grabacionesLeidasUnaVez() {
    Hora(F(3, 15, 10, 0, 0));
    Hora(F(3, 15, 11, 0, 0));
    const QList<FilaLote> filas = {Fila(F(3, 15, 10, 10, 0)), Fila(F(3, 15, 10, 20, 0)),
                                   Fila(F(3, 15, 10, 59, 55)), Fila(F(3, 15, 11, 5, 0)),
                                   Fila(F(3, 15, 11, 30, 0))};
    dialogos_->ResponderTexto(salida_);
    PeticionLote p = Peticion(filas);
    p.paquete = false;
    const ResultadoLote r = GeneraFedatos(p);
    QVERIFY2(r.Completo(), qPrintable(r.Resumen()));
    QCOMPARE(r.carpetasLeidas, 1);
    QCOMPARE(r.grabacionesMedidas, 2);
    // Each recording's index is read once, by its measure, and reused by every cut from it, the
    // clip across the hour too (cut from both, with no join to read).
    QCOMPARE(r.indicesLeidos, 2);

    const QString sueltos = dir_->path() + u"/sueltos/"_s;
    QVERIFY(QDir().mkpath(sueltos));
    for (qsizetype i = 0; i < filas.size(); ++i) {
      QString archivo = sueltos + QFileInfo(r.archivos.at(i)).fileName();
      QStringList errores;
      QVERIFY2(ObtenerFedatoGrabalia(grabaciones_, archivo, 2, errores, filas[i].evento.duracionMs,
                                     filas[i].evento.fecha),
               qPrintable(errores.join(u'\n')));
      // All but the time each was cut.
      const QByteArray suelto = BytesSinFechas(archivo);
      QVERIFY(suelto.size() > 1000);
      QVERIFY2(suelto == BytesSinFechas(r.archivos.at(i)), qPrintable(archivo));
    }
  }

  // A clip of an earlier run under the same name is not reported as written when this run
  // failed for that row.
  void clipAnteriorNoCuenta() {
    Hora(F(3, 15, 10, 0, 0));
    QFile viejo(salida_ + QStringLiteral("Estereo Uno_20240315_102000.m4a"));
    QVERIFY(viejo.open(QIODevice::WriteOnly));
    viejo.close();
    dialogos_->ResponderTexto(salida_);
    const ResultadoLote r = GeneraFedatos(Peticion({Fila(F(3, 15, 10, 20, 0), 0)}));
    QCOMPARE(r.errores.size(), 1);
    QVERIFY(r.archivos.isEmpty());
    QCOMPARE(r.fallidos, 1);
  }

  void carpetaDeMesFaltante() {
    Hora(F(3, 1, 10, 0, 0));
    QDir().mkpath(grabaciones_ + QStringLiteral("2024 01"));
    const ResultadoLote r = GeneraFedatos(
        Peticion({Fila(F(1, 31, 10, 0, 0)), Fila(F(2, 29, 23, 0, 0)), Fila(F(3, 1, 10, 5, 0))}));
    // The quoted path keeps its case.
    QCOMPARE(r.errores, QStringList{QStringLiteral("- No existe el directorio \"") + grabaciones_ +
                                    QStringLiteral("2024 02\".")});
    QVERIFY(dialogos_->llamadasDe(DialogosGuionados::Tipo::PideCarpeta).isEmpty());
    QCOMPARE(progreso_->abiertas, 0);
  }

  void paradasTempranas_data() {
    QTest::addColumn<int>("caso");
    QTest::addColumn<QString>("mensaje");
    QTest::addColumn<bool>("pregunta");
    QTest::newRow("lista vacia") << 0 << "- La lista de eventos se encuentra vacía." << false;
    QTest::newRow("sin ruta grabalia")
        << 1 << "- No se encuentra la ruta de los archivos de grabalia." << false;
    QTest::newRow("ruta grabalia inexistente")
        << 2 << "- No se encuentra la ruta de los archivos de grabalia." << false;
    QTest::newRow("filtro oculta todo")
        << 3 << "- No hay eventos que cumplan con los filtros seleccionados." << false;
    QTest::newRow("carpeta cancelada") << 4 << "- Se canceló la generación de archivos." << true;
  }
  void paradasTempranas() {
    QFETCH(int, caso);
    QFETCH(QString, mensaje);
    QFETCH(bool, pregunta);
    Hora(F(3, 15, 10, 0, 0));
    PeticionLote p = Peticion({Fila(F(3, 15, 10, 10, 0))});
    if (caso == 0) {
      p.filasDataSet = 0;
      p.filas.clear();
    } else if (caso == 1) {
      p.rutaGrabalia.clear();
    } else if (caso == 2) {
      p.rutaGrabalia = dir_->path() + QStringLiteral("/no/existe");
    } else if (caso == 3) {
      p.filas.clear();
    }
    const ResultadoLote r = GeneraFedatos(p);
    QCOMPARE(r.errores, QStringList{mensaje});
    QCOMPARE(dialogos_->llamadasDe(DialogosGuionados::Tipo::PideCarpeta).size(), pregunta ? 1 : 0);
    QVERIFY(guardadas_.isEmpty());
    QVERIFY(Clips().isEmpty());
    MuestraResumenLote(r);
    QCOMPARE(dialogos_->mensajes(IconoDialogo::Error),
             QStringList{QStringLiteral("Ocurrieron los siguientes errores:\n\n") + mensaje});
  }

  void carpetaInicialDelPrompt() {
    Hora(F(3, 15, 10, 0, 0));
    PeticionLote p = Peticion({Fila(F(3, 15, 10, 10, 0))});
    p.rutaGuardar = salida_;
    dialogos_->ResponderTexto(salida_);
    GeneraFedatos(p);
    p.rutaGuardar = dir_->path() + QStringLiteral("/ya no existe/");
    dialogos_->ResponderTexto(std::nullopt);
    GeneraFedatos(p);
    const auto prompts = dialogos_->llamadasDe(DialogosGuionados::Tipo::PideCarpeta);
    QCOMPARE(prompts.size(), 2);
    QCOMPARE(prompts[0].texto, salida_);
    QCOMPARE(prompts[1].texto, QString());
  }

  // A file that appears in the folder while the batch runs (here between its first and second
  // clip) is neither replaced nor removed: the clip takes the next free name, and the manifest
  // records that name with the hash of the clip's own bytes.
  void archivoQueApareceEnElLote() {
    Hora(F(3, 15, 10, 0, 0));
    const QString ajeno = salida_ + u"Estereo Uno_20240315_102000.m4a"_s;
    TrasElPrimero interfaz;
    interfaz.accion = [&] {
      QFile f(ajeno);
      QVERIFY(f.open(QIODevice::NewOnly));
      f.write("de otro programa");
    };
    InstalaInterfazProgreso(&interfaz);
    PeticionLote p = Peticion({Fila(F(3, 15, 10, 10, 0)), Fila(F(3, 15, 10, 20, 0))});
    p.pideCarpeta = [this](const QString &, const QString &) { return std::optional(salida_); };
    const ResultadoLote r = GeneraFedatos(p);
    InstalaInterfazProgreso(nullptr);
    QCOMPARE(interfaz.hechas, 1);
    QVERIFY2(r.Completo(), qPrintable(r.Resumen()));
    QCOMPARE(Contenido(ajeno), QByteArray("de otro programa"));
    const QString segundo = salida_ + u"Estereo Uno_20240315_102000 (2).m4a"_s;
    QCOMPARE(r.archivos, QStringList({salida_ + u"Estereo Uno_20240315_101000.m4a"_s, segundo}));
    const QJsonObject o = LeeJson(r.manifiesto).value(u"fedatos"_s).toArray().at(1).toObject();
    QCOMPARE(o.value(u"archivo"_s).toString(), QFileInfo(segundo).fileName());
    QCOMPARE(o.value(u"sha256"_s).toString(), Sha256(segundo));
    QString error;
    QVERIFY(qAbs(DuracionArchivo(segundo, error) - 14.0) < 0.2);
    // Only the clips, the manifest, its page and the file that appeared: no temporary file is
    // left.
    QCOMPARE(QDir(salida_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
             2 + 2 + 1 + 1);
  }

  // Two batches into one folder meet: the second (margin 9) runs whole between the first's
  // (margin 5) first and second clip, over the same events. Every clip of both stays, no name
  // is shared, each manifest names its own clips with their own bytes' hashes, and the folder
  // checks out.
  void dosLotesEnUnaCarpeta() {
    Hora(F(3, 15, 10, 0, 0));
    const QList<FilaLote> filas = {Fila(F(3, 15, 10, 10, 0)), Fila(F(3, 15, 10, 20, 0)),
                                   Fila(F(3, 15, 10, 30, 0))};
    const auto peticion = [&](int margen) {
      PeticionLote p = Peticion(filas);
      p.margen = [margen] { return margen; };
      p.pideCarpeta = [this](const QString &, const QString &) { return std::optional(salida_); };
      return p;
    };
    ResultadoLote segundo;
    TrasElPrimero interfaz;
    interfaz.accion = [&] { segundo = GeneraFedatos(peticion(9)); };
    InstalaInterfazProgreso(&interfaz);
    const ResultadoLote primero = GeneraFedatos(peticion(5));
    InstalaInterfazProgreso(nullptr);
    QCOMPARE(interfaz.hechas, 1);
    QVERIFY2(primero.Completo(), qPrintable(primero.Resumen()));
    QVERIFY2(segundo.Completo(), qPrintable(segundo.Resumen()));
    QVERIFY(primero.Resumen().startsWith(u"3 de 3 fedatos generados"_s));
    QVERIFY(segundo.Resumen().startsWith(u"3 de 3 fedatos generados"_s));
    const QString base = salida_ + u"Estereo Uno_20240315_10"_s;
    QCOMPARE(primero.archivos, QStringList({base + u"1000.m4a"_s, base + u"2000 (2).m4a"_s,
                                            base + u"3000 (2).m4a"_s}));
    QCOMPARE(segundo.archivos,
             QStringList({base + u"1000 (2).m4a"_s, base + u"2000.m4a"_s, base + u"3000.m4a"_s}));
    QCOMPARE(Clips().size(), 6);
    QVERIFY(primero.manifiesto != segundo.manifiesto);
    for (const ResultadoLote *r : {&primero, &std::as_const(segundo)}) {
      const QJsonArray fedatos = LeeJson(r->manifiesto).value(u"fedatos"_s).toArray();
      QCOMPARE(fedatos.size(), 3);
      const int margen = r == &primero ? 5 : 9;
      for (qsizetype i = 0; i < fedatos.size(); ++i) {
        const QJsonObject o = fedatos[i].toObject();
        QCOMPARE(salida_ + o.value(u"archivo"_s).toString(), r->archivos[i]);
        QCOMPARE(o.value(u"sha256"_s).toString(), Sha256(r->archivos[i]));
        QCOMPARE(o.value(u"margen"_s).toInt(), margen);
        // The clip under that name is this batch's cut: 10 s and its margin on each side.
        QString error;
        QVERIFY(qAbs(DuracionArchivo(r->archivos[i], error) - (10 + 2 * margen)) < 0.2);
      }
    }
    const ResultadoVerificacion v = VerificaCarpeta(salida_);
    QCOMPARE(v.manifiestos, 2);
    QCOMPARE(v.fedatos.size(), 6);
    QVERIFY(v.Correcto());
  }

  // Manifests of one second never replace one another: each takes the first stamp whose JSON
  // and CSV names are both free ("_2", "_3"...), claimed whole; a stray CSV of a stamp keeps
  // that stamp from being used.
  void manifiestosDelMismoSegundo() {
    const QDateTime generado(QDate(2024, 3, 15), QTime(10, 30, 0));
    QFile suelto(salida_ + u"manifiesto_20240315_103000_2.csv"_s);
    QVERIFY(suelto.open(QIODevice::NewOnly));
    suelto.write("de otro");
    suelto.close();
    QStringList escritos;
    for (int i = 0; i < 2; ++i) {
      QString error;
      escritos << EscribeManifiesto(
          salida_, {{u"formato"_s, u"fedatos-manifiesto/1"_s}, {u"lote"_s, i}}, generado, error);
      QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    QCOMPARE(escritos, QStringList({salida_ + u"manifiesto_20240315_103000.json"_s,
                                    salida_ + u"manifiesto_20240315_103000_3.json"_s}));
    for (int i = 0; i < 2; ++i) {
      QCOMPARE(LeeJson(escritos[i]).value(u"lote"_s).toInt(-1), i);
      QVERIFY(QFileInfo(QString(escritos[i]).replace(u".json"_s, u".csv"_s)).isFile());
    }
    QCOMPARE(Contenido(suelto.fileName()), QByteArray("de otro"));
    QCOMPARE(
        QDir(salida_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList({u"manifiesto_20240315_103000.csv"_s, u"manifiesto_20240315_103000.json"_s,
                     u"manifiesto_20240315_103000_2.csv"_s, u"manifiesto_20240315_103000_3.csv"_s,
                     u"manifiesto_20240315_103000_3.json"_s}));
  }

  // An output folder among the recordings (the folder itself, a month folder, one still to be
  // made, a link into them) is refused before anything is made, cut or stored.
  void carpetaEnLasGrabaciones_data() {
    QTest::addColumn<QString>("carpeta");
    QTest::newRow("la misma") << "G";
    QTest::newRow("carpeta del mes") << "G2024 03/";
    QTest::newRow("nueva dentro") << "G2024 03/fedatos/nuevos";
    QTest::newRow("enlace") << "Eenlace/fedatos";
  }
  void carpetaEnLasGrabaciones() {
    QFETCH(QString, carpeta);
    Hora(F(3, 15, 10, 0, 0));
    const QString enlace = dir_->path() + u"/enlace"_s;
    QVERIFY(QFile::link(grabaciones_, enlace));
    carpeta.replace(0, 1, carpeta.startsWith(u'G') ? grabaciones_ : dir_->path() + u'/');
    const QMap<QString, QByteArray> antes = Arbol(grabaciones_);
    PeticionLote p = Peticion({Fila(F(3, 15, 10, 10, 0))});
    p.creaCarpeta = true;
    p.pideCarpeta = [&carpeta](const QString &, const QString &) { return std::optional(carpeta); };
    const ResultadoLote r = GeneraFedatos(p);
    QCOMPARE(r.errores,
             QStringList{
                 u"- Los fedatos no pueden guardarse en la carpeta de las grabaciones:\r\n  \""_s +
                 ConSeparadorFinal(carpeta) + u"\"."_s});
    QVERIFY(r.carpeta.isEmpty());
    QVERIFY(r.manifiesto.isEmpty());
    QVERIFY(guardadas_.isEmpty());
    QCOMPARE(progreso_->abiertas, 0);
    QCOMPARE(Arbol(grabaciones_), antes);
  }

  // The command line's folder is made by the batch, once the folder passed the checks.
  void creaLaCarpeta() {
    Hora(F(3, 15, 10, 0, 0));
    const QString nueva = dir_->path() + u"/otra/nueva/"_s;
    PeticionLote p = Peticion({Fila(F(3, 15, 10, 10, 0))});
    p.creaCarpeta = true;
    p.pideCarpeta = [&nueva](const QString &, const QString &) { return std::optional(nueva); };
    const ResultadoLote r = GeneraFedatos(p);
    QVERIFY2(r.Completo(), qPrintable(r.Resumen()));
    QCOMPARE(r.archivos, QStringList{nueva + u"Estereo Uno_20240315_101000.m4a"_s});
    QCOMPARE(guardadas_, QStringList{nueva});
  }

  void nombreSeguro_data() {
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("seguro");
    QTest::newRow("punto") << "Radio 98.5"
                           << "Radio 98.5";
    QTest::newRow("acentos") << "Estéreo Año"
                             << "Estéreo Año";
    QTest::newRow("barra") << "AM/FM"
                           << "AM_FM";
    QTest::newRow("invertida") << "AM\\FM"
                               << "AM_FM";
    QTest::newRow("subir") << "../../etc"
                           << "____etc";
    QTest::newRow("solo puntos") << ".."
                                 << "_";
    QTest::newRow("control") << QStringLiteral("A\tB\nC") << "A_B_C";
    QTest::newRow("oculto") << ".Radio"
                            << "_Radio";
    QTest::newRow("marcador") << "%RUTA_TEMP%"
                              << "%RUTA_TEMP%";
    QTest::newRow("windows") << "a:b*c?\"<>|"
                             << "a_b_c_____";
    QTest::newRow("bidireccional")
        << QStringLiteral("Acme\u202Egnp.exe\u2066x\u2069\u200F") << "Acmegnp.exex";
  }
  void nombreSeguro() {
    QFETCH(QString, nombre);
    QFETCH(QString, seguro);
    QCOMPARE(NombreSeguroArchivo(nombre), seguro);
  }

  // A station named like a placeholder of the clip tool's templates stays a name.
  void estacionConNombreDeMarcador() {
    Hora(F(3, 15, 10, 0, 0));
    dialogos_->ResponderTexto(salida_);
    const ResultadoLote r = GeneraFedatos(Peticion({Fila(F(3, 15, 10, 10, 0))}, u"%RUTA_TEMP%"_s));
    QVERIFY2(r.Completo(), qPrintable(r.Resumen()));
    QCOMPARE(Clips(), QStringList{u"%RUTA_TEMP%_20240315_101000.m4a"_s});
  }

  // Station names that would leave the folder, and two events of the same second.
  void nombresDeClips() {
    Hora(F(3, 15, 10, 0, 0));
    dialogos_->ResponderTexto(salida_);
    const ResultadoLote r = GeneraFedatos(Peticion(
        {Fila(F(3, 15, 10, 10, 0)), Fila(F(3, 15, 10, 10, 0), 5), Fila(F(3, 15, 10, 20, 0))},
        QStringLiteral("../Radio 98.5/x")));
    QVERIFY2(!r.HayErrores(), qPrintable(r.Resumen()));
    QCOMPARE(Clips(), QStringList({u"__Radio 98.5_x_20240315_101000 (2).m4a"_s,
                                   u"__Radio 98.5_x_20240315_101000.m4a"_s,
                                   u"__Radio 98.5_x_20240315_102000.m4a"_s}));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList());
    QString error;
    QVERIFY(qAbs(DuracionArchivo(salida_ + Clips()[0], error) - 9.0) < 0.2);
  }
};

QTEST_GUILESS_MAIN(TestGeneracion)
#include "tst_generacion.moc"
