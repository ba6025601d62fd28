// fedatos-cli verificar-audio: for every event that `reporte` lists, whether its own audio (the
// master named by the log's `Archivo`, from the booth's audio library) is in the air recordings
// at the logged time.
#include <QHash>
#include <QTextStream>
#include <QThread>

#include "app/cli/ArgumentosReporte.h"
#include "app/cli/Ordenes.h"
#include "common/Errores.h"
#include "datos/TKvnMemTable.h"
#include "forms/ConfiguracionEstaciones.h"
#include "reportdb/ConexionCabina.h"
#include "reportdb/EventoReporte.h"
#include "texto/Formatos.h"
#include "verificacionaudio/ArchivosCabina.h"
#include "verificacionaudio/VerificacionAudio.h"

namespace {

const char *const descripcion = "Comprueba con el audio de cada evento (su archivo en la "
                                "carpeta de audios de la cabina) que salió al aire.";

// One row stays one line.
QString Celda(QString texto) {
  // The backslash must go first: replaced after the tab, it would double the one just inserted. In
  // this order a tab becomes one backslash and a t, while a backslash followed by a t in the text
  // becomes two backslashes and a t, so the two stay distinct.
  texto.replace(u'\\', QStringLiteral("\\\\"))
      .replace(u'\t', QStringLiteral("\\t"))
      .replace(u'\n', QStringLiteral("\\n"))
      .replace(u'\r', QStringLiteral("\\r"));
  return texto;
}

// Keeps a row's key and code beside the event handed to the verifier, because the output needs
// them again once the results are back.
struct Fila {
  LlaveEvento llave;
  QString clave;
  // Filled in two steps: start and duration from the report, then archivo from the booth's
  // database.
  EventoAudio evento;
};

// Gathers the commercial rows of the report, looks up each one's file in the booth, compares them
// all and prints one tab-separated line per row, with the totals on standard error. The printing
// starts after the try block, so a failure before that leaves no partial list.
int VerificarAudio(const QStringList &argumentos) {
  QTextStream err(stderr);
  OpcionesOrden opciones(QStringLiteral("verificar-audio"), QString::fromUtf8(descripcion));
  AgregaOpcionesReporte(opciones);
  opciones.Agrega(QStringLiteral("audios"),
                  QStringLiteral("Carpeta de audios de la cabina, en lugar de la de la estación."),
                  QStringLiteral("CARPETA"));
  opciones.Agrega(QStringLiteral("hilos"),
                  QStringLiteral("Hilos que decodifican y comparan, de 1 a 64 (por omisión, uno "
                                 "por núcleo)."),
                  QStringLiteral("N"));
  if (const auto fin = opciones.Lee(argumentos))
    return *fin;
  QString error;
  const auto a = LeeArgumentosReporte(opciones, error);
  if (!a)
    return opciones.ErrorDeUso(error);
  // Zero means that the option was not given and leaves the number of threads to the verifier; a
  // given value is from 1 to 64.
  int hilos = 0;
  if (opciones.Tiene(QStringLiteral("hilos"))) {
    const auto n = opciones.Entero(QStringLiteral("hilos"), 1, 64, error);
    if (!n)
      return opciones.ErrorDeUso(error);
    hilos = *n;
  }

  QList<Fila> filas;
  QList<ResultadoAudio> resultados;
  int noComerciales = 0;
  try {
    ConfiguracionEstaciones config;
    TKvnMemTable memReporte;
    memReporte.setObjectName(QStringLiteral("memReporte"));
    if (!CargaReporte(*a, config, memReporte))
      return 1;
    // With a table that is not active, filas stays empty: the booth is not contacted, no row is
    // printed and the exit code is 0.
    if (memReporte.Active()) {
      TField *id = memReporte.FieldByName(QStringLiteral("ID"));
      TField *fecha = memReporte.FieldByName(QStringLiteral("Fecha"));
      TField *dur = memReporte.FieldByName(QStringLiteral("DurAire"));
      // These two columns may be missing, hence FindField and the pointer tests below. Without
      // TipoAudio no row is filtered by type; without Clave the code is left empty.
      TField *clave = memReporte.FindField(QStringLiteral("Clave"));
      TField *tipo = memReporte.FindField(QStringLiteral("TipoAudio"));
      for (memReporte.First(); !memReporte.Eof(); memReporte.Next()) {
        // Gap rows (ID -1) have no audio of their own; songs and promos no master to compare.
        if (id->IsNull() || id->AsInteger() < 0)
          continue;
        // A null type is classified as type 0, not skipped outright.
        if (tipo && ClaseTipoAudio(tipo->IsNull() ? 0 : int(tipo->AsInteger())) !=
                        QStringLiteral("Comerciales")) {
          ++noComerciales;
          continue;
        }
        Fila f;
        f.llave = {fecha->AsFechaHora(), id->AsInteger()};
        f.clave = clave && !clave->IsNull() ? clave->AsString() : QString();
        f.evento.inicio = f.llave.fecha;
        // A null duration becomes 0 ms, and the row is still verified.
        f.evento.duracionMs = dur->IsNull() ? 0 : dur->AsFechaHora().ms();
        filas.append(f);
      }
    }
    // The booth is contacted only when there are rows to look up, and conexion goes out of scope
    // before the comparison begins.
    if (!filas.isEmpty()) {
      const QString estacion = config.ObtenerCampoEstacion(a->idEstacion, QStringLiteral("Nombre"));
      const auto conexion = ConectaServer(estacion, a->idEstacion, [&config](int id) {
        return config.ObtenerCampoEstacion(id, QStringLiteral("CabinaIP"));
      });
      if (!conexion)
        return 1;
      QList<LlaveEvento> llaves;
      for (const Fila &f : filas)
        llaves.append(f.llave);
      const QHash<QString, QString> archivos = LeeArchivosCabina(conexion->db(), llaves);
      // A key absent from the hash gives an empty archivo; the row is kept, so it still gets its
      // result line.
      for (Fila &f : filas)
        f.evento.archivo = archivos.value(ClaveArchivo(f.llave));
    }
    const QString carpetaAudios =
        opciones.Tiene(QStringLiteral("audios"))
            ? opciones.Valor(QStringLiteral("audios"))
            : config.ObtenerCampoEstacion(a->idEstacion, ColumnaAudiosCabina());
    VerificadorAudio verificador(
        config.ObtenerCampoEstacion(a->idEstacion, QStringLiteral("RutaGrabalia")),
        BibliotecaAudios(carpetaAudios));
    // Built in the order of filas: the results are matched to their rows by index alone, so
    // neither list may be filtered or sorted in between.
    QList<EventoAudio> eventos;
    for (const Fila &f : filas)
      eventos.append(f.evento);
    resultados = verificador.Verifica(eventos, hilos);
  } catch (const std::exception &e) {
    err << MensajeDeError(e) << '\n';
    return 1;
  }

  QTextStream out(stdout);
  QHash<EstadoAudio, int> cuenta;
  for (qsizetype i = 0; i < filas.size(); ++i) {
    const Fila &f = filas[i];
    const ResultadoAudio &r = resultados[i];
    ++cuenta[r.estado];
    // SinAudio and Error have no score to show, and NoCoincide has a score but no offset. The
    // unused cells are left empty with their tabs in place, so each line keeps its seven columns.
    const bool comparado = r.estado != EstadoAudio::SinAudio && r.estado != EstadoAudio::Error;
    // Where it began: the logged master's onset, or the one that aired instead.
    const bool oido = comparado && r.estado != EstadoAudio::NoCoincide;
    out << f.llave.id << '\t'
        << Formatos::FormateaFechaHora(QStringLiteral("yyyy-mm-dd hh:nn:ss"), f.llave.fecha) << '\t'
        << Celda(f.clave) << '\t' << TextoEstado(r.estado) << '\t'
        << (oido ? QString::number(r.desfaseMs) : QString()) << '\t'
        << (comparado ? QString::number(r.puntaje, 'f', 3) : QString()) << '\t' << Celda(r.mensaje)
        << '\n';
  }
  // Sends the rows out before the summary, so that the two streams come in order when they share a
  // terminal.
  out.flush();
  int verificados = 0;
  // The call also sets verificados, the count the summary opens with; the median is shown only
  // when that count is above zero.
  const qint64 mediana = MedianaDesfase(resultados, &verificados);
  err << "Verificados: " << verificados << " de " << filas.size();
  if (const int n = cuenta.value(EstadoAudio::Incompleto); n > 0)
    err << "; incompletos: " << n;
  if (const int n = cuenta.value(EstadoAudio::OtraVersion); n > 0)
    err << "; de otra versión: " << n;
  err << "; no coinciden: " << cuenta.value(EstadoAudio::NoCoincide)
      << "; sin audio: " << cuenta.value(EstadoAudio::SinAudio)
      << "; con error: " << cuenta.value(EstadoAudio::Error) << '.';
  if (verificados > 0)
    err << " Mediana del desfase: " << mediana << " ms.";
  if (const QString centrado = TextoCentrado(resultados); !centrado.isEmpty())
    err << ' ' << centrado;
  if (noComerciales > 0)
    err << ' '
        << (noComerciales == 1
                ? QStringLiteral("1 evento no es comercial y no se verificó.")
                : QString::number(noComerciales) +
                      QStringLiteral(" eventos no son comerciales y no se verificaron."));
  err << '\n';
  // A commercial that did not air whole as logged, or one that could not be checked, is a
  // failure.
  int fallidos = 0;
  // SinAudio is not among these states: it appears in the summary without changing the exit code.
  // With 7 verified, 2 SinAudio and 1 Incompleto, fallidos is 1 and the command returns 1; without
  // the Incompleto it returns 0.
  for (const EstadoAudio e : {EstadoAudio::NoCoincide, EstadoAudio::Incompleto,
                              EstadoAudio::OtraVersion, EstadoAudio::Error})
    fallidos += cuenta.value(e);
  return fallidos > 0 ? 1 : 0;
}

RegistraOrden registro("verificar-audio", descripcion, VerificarAudio);

} // namespace
