/*
 * Takes the ticked commercials among the rows given, runs them through the audio engine day by
 * day, and words the outcome for the grid and for the closing summary. Each row passes through
 * parallel lists: its position in the request, its event (completed from the booth where the file
 * is lacking) and its result, so indices must stay aligned all the way. The request is checked
 * first, then the booth is asked, and only then is audio decoded. The text functions work on
 * finished results alone and touch neither disk nor booth.
 */
#include "verificacionaudio/VerificacionFilas.h"

#include <QFileInfo>
#include <QMap>

#include <algorithm>

#include "clips/FedatosUtils.h"
#include "hilos/Cancelacion.h"
#include "hilos/KvnProgreso.h"
#include "sql/KvnDBUtils.h"
#include "texto/Plural.h"
#include "verificacionaudio/ArchivosCabina.h"

namespace {

// What the engine answers for the events it did not reach once it was asked to stop.
bool NoAlcanzado(const ResultadoAudio &r) {
  // The state alone is not enough, since an event that really failed is Error too. The text has to
  // match the engine's letter for letter, or events not reached would be reported as failures.
  return r.estado == EstadoAudio::Error &&
         r.mensaje == QStringLiteral("La verificación se interrumpió.");
}

// The Cancel button of the progress window, or the cancellation of the thread's work (which the
// engine honours too).
bool Detener() {
  return ProgresoCancelado() || DebeDetenerse();
}

// What the error list says when the station has no audio library set.
QString TextoEstacionSinCarpetaAudios() {
  // The field's name on a line of its own, indented, so that the error list keeps its case.
  return QStringLiteral("La estación no tiene indicada su carpeta de audios de la cabina, donde "
                        "están los audios de los comerciales:\n  Indíquela en «Carpeta de audios "
                        "de la cabina:» del editor de estaciones (botón «Manejo de estaciones»)");
}

} // namespace

ResultadoVerificacionAudio VerificaFilas(const PeticionVerificacion &p) {
  ResultadoVerificacionAudio r;
  QList<int> porVerificar;
  // Positions are kept, not rows, so that each result can name its row. With rows ticked
  // commercial, unticked, ticked non-commercial, ticked commercial, `marcados` is 3,
  // `noComerciales` 1 and `porVerificar` {0, 3}.
  for (int i = 0; i < p.filas.size(); ++i) {
    const FilaLote &f = p.filas[i];
    if (!f.seleccionado)
      continue;
    ++r.marcados;
    if (EsComercial(f.evento))
      porVerificar.append(i);
    else
      ++r.noComerciales;
  }
  r.comerciales = int(porVerificar.size());
  // Called before each return below, refusals included, so a caller waiting for it is told even
  // when nothing was checked.
  const auto termina = [&p] {
    if (p.filasTerminadas)
      p.filasTerminadas();
  };
  // The same order of checks as the batch's, so that both say the same of the same grid.
  if (p.filasDataSet <= 0)
    AgregaError(QStringLiteral("La lista de eventos se encuentra vacía."), r.errores);
  else if (p.filas.isEmpty())
    AgregaError(QStringLiteral("No hay eventos que cumplan con los filtros seleccionados"),
                r.errores);
  else if (r.marcados == 0)
    AgregaError(QStringLiteral("No hay eventos seleccionados para verificar."), r.errores);
  else if (r.comerciales == 0)
    AgregaError(QStringLiteral("Ninguno de los eventos seleccionados es un comercial: solo los "
                               "comerciales se verifican con su audio"),
                r.errores);
  else if (p.carpetaAudios.trimmed().isEmpty())
    AgregaError(TextoEstacionSinCarpetaAudios(), r.errores);
  else if (!QFileInfo(p.carpetaAudios).isDir())
    AgregaError(QStringLiteral("No se encuentra la carpeta de audios de la cabina:\n  \"") +
                    p.carpetaAudios + QStringLiteral("\""),
                r.errores);
  else if (p.rutaGrabalia.isEmpty() || !QFileInfo(p.rutaGrabalia).isDir())
    AgregaError(QStringLiteral("No se encuentra la ruta de los archivos de grabalia."), r.errores);
  // The checks are one else-if chain, so at most one error is reported: the first that applies.
  if (!r.errores.isEmpty()) {
    termina();
    return r;
  }

  ProgresoEnAlcance progreso(r.comerciales, QStringLiteral("Verificando el audio…"), 3,
                             QStringLiteral("Por favor espere…"), true);
  // The log's display leaves out the file each event played: it is read from the booth.
  QList<EventoReporte> eventos;
  // From here `eventos[k]` belongs to row `porVerificar[k]`. Anything that fills in `eventos` must
  // keep its order and size.
  for (const int i : porVerificar)
    eventos.append(p.filas[i].evento);
  // The booth is contacted only if some event lacks its file. The connection ends with this block,
  // so it is not held open during the decoding.
  if (std::any_of(eventos.cbegin(), eventos.cend(), FaltaArchivo)) {
    AvisoUsuario aviso;
    const std::unique_ptr<TKvnConexion> conexion = p.conecta ? p.conecta(&aviso) : nullptr;
    if (!conexion) {
      // Covers both a request without `conecta` and a failed connection that left no text, so the
      // user never gets an empty notice.
      if (aviso.texto.isEmpty())
        aviso.texto = QStringLiteral("No fue posible conectarse con la cabina.");
      // It goes to `mensajes`, not `errores`: Ejecutada() turns false, but Resumen() does not
      // mention it.
      r.mensajes.append(aviso);
      termina();
      return r;
    }
    CompletaArchivosCabina(conexion->db(), eventos);
  }

  // One day at a time: the window shows each day as it ends, and a stop asked for between
  // days leaves the days not begun untouched.
  QMap<QDate, QList<int>> dias; // positions in `eventos`
  // QMap iterates by date, and `k` rises within each day. Events dated 16, 15, 16 give 15: {1} and
  // 16: {0, 2}, so results come out by date and `fila` is what ties them to the grid.
  for (int k = 0; k < eventos.size(); ++k)
    dias[eventos[k].fecha.fecha()].append(k);
  // One verifier serves all the days, because the library's fingerprints are loaded once per
  // verifier.
  VerificadorAudio verificador(p.rutaGrabalia, BibliotecaAudios(p.carpetaAudios));
  int hechos = 0;
  for (auto it = dias.cbegin(); it != dias.cend(); ++it) {
    if (Detener()) {
      r.cancelado = true;
      break;
    }
    QList<EventoAudio> delDia;
    for (const int k : it.value())
      delDia.append({eventos[k].fecha, eventos[k].duracionMs, eventos[k].archivo});
    // The engine counts from the start of each call, while the bar covers the whole run. After a
    // first day of 40 events, n = 5 on the second sets the bar to 45.
    const int antes = hechos;
    const QList<ResultadoAudio> resultados = verificador.Verifica(delDia, p.hilos, [&](int n) {
      hechos = antes + n;
      ProgresoAsigna(progreso.indice(), hechos);
    });
    // Asked once, after the engine returns, so that the same answer filters all of the day's
    // results and decides whether the loop ends.
    const bool detenido = Detener();
    QList<AudioDeFila> dia;
    for (qsizetype j = 0; j < resultados.size(); ++j) {
      // A stop during the day: the events the engine did not reach stay without a state.
      if (detenido && NoAlcanzado(resultados[j]))
        continue;
      // Two steps lead back to the row: with day positions {0, 2} and `porVerificar` {0, 3, 5}, j
      // = 1 gives k = 2, which is row 5.
      const int k = it.value()[j];
      dia.append({porVerificar[k], eventos[k], resultados[j]});
    }
    r.resultados += dia;
    // A day cut short still hands over the events it reached; if it reached none, the callback is
    // not called.
    if (!dia.isEmpty() && p.alVerificarDia)
      p.alVerificarDia(dia);
    if (detenido) {
      r.cancelado = true;
      break;
    }
  }
  termina();
  return r;
}

int ResultadoVerificacionAudio::Cuenta(EstadoAudio estado) const {
  int n = 0;
  for (const AudioDeFila &a : resultados)
    n += a.resultado.estado == estado ? 1 : 0;
  return n;
}

QString ResultadoVerificacionAudio::Resumen() const {
  if (!errores.isEmpty())
    return QStringLiteral("Ocurrieron los siguientes errores:\n\n") +
           errores.join(u'\n').replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QString texto;
  if (cancelado)
    texto = QStringLiteral("Se canceló la verificación del audio.\n\n");
  texto += QStringLiteral("Audio revisado de ") + QString::number(resultados.size()) +
           QStringLiteral(" de ") +
           Plural(comerciales, "comercial marcado", "comerciales marcados") +
           QStringLiteral(" (no se generó ningún fedato):\n\n");
  texto += QStringLiteral("Verificados: ") + QString::number(Cuenta(EstadoAudio::Verificado));
  // The states no airing had stay out.
  if (const int n = Cuenta(EstadoAudio::Incompleto); n > 0)
    texto += QStringLiteral("\nIncompletos: ") + QString::number(n);
  if (const int n = Cuenta(EstadoAudio::OtraVersion); n > 0)
    texto += QStringLiteral("\nDe otra versión: ") + QString::number(n);
  // These three counts are written even at zero, like the verified one.
  texto += QStringLiteral("\nNo coinciden: ") + QString::number(Cuenta(EstadoAudio::NoCoincide)) +
           QStringLiteral("\nSin audio: ") + QString::number(Cuenta(EstadoAudio::SinAudio)) +
           QStringLiteral("\nCon error: ") + QString::number(Cuenta(EstadoAudio::Error));
  QList<ResultadoAudio> todos;
  for (const AudioDeFila &a : resultados)
    todos.append(a.resultado);
  int verificados = 0;
  // The count decides whether the line is written, not the median, since 0 ms is also a valid
  // offset.
  const qint64 mediana = MedianaDesfase(todos, &verificados);
  if (verificados > 0)
    texto += QStringLiteral("\n\nMediana del desfase: ") + TextoDesfase(mediana) +
             QStringLiteral(" (positivo: salió después de la hora del registro).");
  if (const QString centrado = TextoCentrado(todos); !centrado.isEmpty())
    texto += QStringLiteral("\n") + centrado;
  if (noComerciales > 0)
    texto += QStringLiteral("\n\n") +
             Plural(noComerciales, "evento marcado no es comercial y no se verificó.",
                    "eventos marcados no son comerciales y no se verificaron.");
  return texto;
}

// QString::number writes the minus itself, so only the plus is added by hand and zero stays
// unsigned.
QString TextoDesfase(qint64 ms) {
  return (ms > 0 ? QStringLiteral("+") : QString()) + QString::number(ms) + QStringLiteral(" ms");
}

QString TextoAudio(const ResultadoAudio &r) {
  // There is no default, so compiler warnings can point out a state added later. Error leaves the
  // switch for the final return.
  switch (r.estado) {
  case EstadoAudio::Verificado:
    return QStringLiteral("verificado ") + TextoDesfase(r.desfaseMs);
  case EstadoAudio::NoCoincide:
    return QStringLiteral("no coincide");
  case EstadoAudio::Incompleto:
    return QStringLiteral("incompleto: ") + TextoOido(r.oidoMs, r.duracionMasterMs);
  case EstadoAudio::OtraVersion:
    // The cell shows just the file name, as in "otra versión: spot_b.wav +320 ms"; the tooltip
    // gives `audioAire` whole.
    return QStringLiteral("otra versión: ") + QFileInfo(r.audioAire).fileName() + u' ' +
           TextoDesfase(r.desfaseMs);
  case EstadoAudio::SinAudio:
    return QStringLiteral("sin audio");
  case EstadoAudio::Error:
    break;
  }
  return QStringLiteral("error: ") + r.mensaje;
}

QString DetalleAudio(const ResultadoAudio &r) {
  const QString puntaje = QStringLiteral("Puntaje: ") + QString::number(r.puntaje, 'f', 3);
  // Carries its own leading line break, so a result without a master adds no blank line at the
  // end.
  const QString master = r.master.isEmpty() ? QString() : QStringLiteral("\nAudio: ") + r.master;
  switch (r.estado) {
  case EstadoAudio::Verificado:
    return QStringLiteral("Su audio salió al aire ") + TextoDesfase(r.desfaseMs) +
           QStringLiteral(" respecto a la hora del registro.\n") + puntaje +
           QStringLiteral("; correlación: ") + QString::number(r.correlacion, 'f', 3) + master;
  case EstadoAudio::NoCoincide:
    return QStringLiteral("Su audio no está en la grabación alrededor de la hora del registro.\n") +
           puntaje + master;
  case EstadoAudio::Incompleto:
    return QStringLiteral("Su audio comenzó ") + TextoDesfase(r.desfaseMs) +
           QStringLiteral(" respecto a la hora del registro, pero no salió completo: ") +
           r.mensaje + u'\n' + puntaje + master;
  case EstadoAudio::OtraVersion:
    return r.mensaje + QStringLiteral("\nSalió ") + TextoDesfase(r.desfaseMs) +
           QStringLiteral(" respecto a la hora del registro.\n") + puntaje + master +
           QStringLiteral("\nAudio que salió: ") + r.audioAire;
  // No score is shown for these two: the engine's message takes its place.
  case EstadoAudio::SinAudio:
  case EstadoAudio::Error:
    break;
  }
  return r.mensaje + master;
}
