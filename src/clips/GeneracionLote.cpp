#include "clips/GeneracionLote.h"

#include <QHash>

#include "clips/CacheGrabaciones.h"
#include "clips/EtiquetasFedato.h"
#include "clips/FedatosUtils.h"
#include "common/CarpetaPrograma.h"
#include "common/Errores.h"
#include "hilos/Dialogos.h"
#include "hilos/KvnProgreso.h"
#include "registro/kvnDebugUtils.h"
#include "texto/Formatos.h"
#include "texto/Plural.h"
#include "texto/TextoVisible.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>

namespace {

const QString mensajeCancelado =
    QStringLiteral("Cancelado: la generación se detuvo mientras se hacía este fedato.");

const QString tituloCarpeta =
    QStringLiteral("Seleccione la carpeta donde se guardarán los fedatos");

FechaHora PrimerDiaDelMes(FechaHora f) {
  const QDate d = f.fecha();
  return FechaHora::de(d.year(), d.month(), 1);
}

FechaHora MesSiguiente(FechaHora mes) {
  const QDate d = mes.fecha().addMonths(1);
  return FechaHora::de(d.year(), d.month(), 1);
}

// Every month from the first shown row's through the last one's must have its folder.
void RevisaCarpetasMes(const QString &ruta, const QList<FilaLote> &filas, QStringList &errores) {
  FechaHora primero = PrimerDiaDelMes(filas.first().evento.fecha);
  FechaHora ultimo = PrimerDiaDelMes(filas.last().evento.fecha);
  if (ultimo < primero)
    std::swap(primero, ultimo);
  for (FechaHora mes = primero; mes <= ultimo; mes = MesSiguiente(mes)) {
    const QString carpeta = ruta + Formatos::FormateaFechaHora(QStringLiteral("yyyy mm"), mes);
    if (!QFileInfo(carpeta).isDir())
      AgregaError(QStringLiteral("No existe el directorio \"") + carpeta + QStringLiteral("\"."),
                  errores);
  }
}

std::optional<QString> PideCarpeta(const PeticionLote &p, const QString &inicial) {
  if (p.pideCarpeta)
    return p.pideCarpeta(tituloCarpeta, inicial);
  return Dialogos().PideCarpeta(tituloCarpeta, inicial);
}

} // namespace

QString NombreSeguroArchivo(const QString &nombre) {
  static const QString prohibidos = QStringLiteral("/\\:*?\"<>|");
  QString r;
  r.reserve(nombre.size());
  for (const QChar c : nombre) {
    // Bidirectional controls would show the name in another order than it has ("gnp.exe").
    if (EsControlBidireccional(c))
      continue;
    r.append(c.category() == QChar::Other_Control || prohibidos.contains(c) ? QLatin1Char('_') : c);
  }
  while (r.contains(QStringLiteral("..")))
    r.replace(QStringLiteral(".."), QStringLiteral("_"));
  if (r.startsWith(u'.'))
    r[0] = u'_';
  return r;
}

QString NombreFedato(const QString &carpeta, const QString &estacion, FechaHora inicio) {
  return ConSeparadorFinal(carpeta) + NombreSeguroArchivo(estacion) + QStringLiteral("_") +
         Formatos::FormateaFechaHora(QStringLiteral("yyyymmdd_HHnnss"), inicio) +
         QStringLiteral(".m4a");
}

namespace {

// Storing the folder is a convenience for the next prompt: a Config.db that another program
// holds locked must not stop the batch.
void GuardaCarpeta(const PeticionLote &p, const QString &carpeta) {
  if (!p.guardaRutaGuardar)
    return;
  try {
    p.guardaRutaGuardar(carpeta);
  } catch (const std::exception &e) {
    EscribeLog(QStringLiteral("GeneracionLote.GeneraFedatos No se guardó la carpeta ") + carpeta +
               QStringLiteral(" de la estación: ") + ClaseDeError(e) + QStringLiteral(": ") +
               MensajeDeError(e));
  }
}

// The clip's tags.
QMap<QString, QString> EtiquetasFila(const PeticionLote &p, const EventoReporte &evento,
                                     const PlanFedato &plan) {
  return EtiquetasFedato({p.idEstacion, p.nombreEstacion}, Manifiesto::Evento::De(evento),
                         Manifiesto::Grabacion::De(plan.tramos));
}

// The output folder, from the prompt: nothing when the batch stops here (the reason added to
// the errors). A folder among the recordings is refused before anything is made or stored.
std::optional<QString> CarpetaSalida(const PeticionLote &p, const QString &ruta, ResultadoLote &r) {
  const QString inicial =
      !p.rutaGuardar.isEmpty() && QFileInfo(p.rutaGuardar).isDir() ? p.rutaGuardar : QString();
  const std::optional<QString> elegida = PideCarpeta(p, inicial);
  if (!elegida || elegida->isEmpty()) {
    AgregaError(QStringLiteral("Se canceló la generación de archivos"), r.errores);
    return std::nullopt;
  }
  const QString carpeta = ConSeparadorFinal(*elegida);
  if (EnCarpetaDeGrabaciones(carpeta, ruta)) {
    AgregaError(
        QStringLiteral("Los fedatos no pueden guardarse en la carpeta de las grabaciones:\n  \"") +
            carpeta + QStringLiteral("\"."),
        r.errores);
    return std::nullopt;
  }
  if (p.creaCarpeta && !QFileInfo(carpeta).isDir() && !QDir().mkpath(carpeta)) {
    AgregaError(QStringLiteral("No fue posible crear la carpeta \"") + carpeta +
                    QStringLiteral("\"."),
                r.errores);
    return std::nullopt;
  }
  return carpeta;
}

// The ticked rows' audio states, in order, under a progress bar of their own. Without a check
// (no audio library) every one is sin_audio, for the same reason.
QList<ResultadoAudio> VerificaAudio(const PeticionLote &p, ResultadoLote &r) {
  QList<EventoReporte> eventos;
  for (const FilaLote &fila : p.filas)
    if (fila.seleccionado)
      eventos.append(fila.evento);
  r.audioVerificado = bool(p.verificaAudio);
  if (!p.verificaAudio) {
    ResultadoAudio sinAudio;
    sinAudio.estado = EstadoAudio::SinAudio;
    sinAudio.mensaje = TextoSinCarpetaAudios();
    return QList<ResultadoAudio>(eventos.size(), sinAudio);
  }
  // Only the commercials are heard; the other rows say why not.
  QList<EventoReporte> comerciales;
  for (const EventoReporte &e : eventos)
    if (EsComercial(e))
      comerciales.append(e);
  BarraSinEspera progreso(int(comerciales.size()), QStringLiteral("Verificando el audio…"), true);
  int anteriores = 0;
  QList<ResultadoAudio> oidos;
  if (!comerciales.isEmpty())
    oidos = p.verificaAudio(comerciales, [&](int hechos) {
      progreso.Incrementa(hechos - anteriores);
      anteriores = hechos;
    });
  // A check that answers for fewer events leaves the rest unchecked, never verified.
  ResultadoAudio falta;
  falta.mensaje = QStringLiteral("El audio del evento no se verificó.");
  oidos.resize(comerciales.size(), falta);
  QList<ResultadoAudio> audios;
  qsizetype k = 0;
  for (const EventoReporte &e : eventos)
    audios.append(EsComercial(e) ? oidos[k++] : ResultadoNoComercial());
  return audios;
}

// A row's messages on one line, without their list marks, separated by "; ".
QString EnUnaLinea(const QStringList &errores) {
  QStringList mensajes;
  for (QString e : errores) {
    e.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList partes;
    for (const QString &l : e.split(u'\n', Qt::SkipEmptyParts))
      partes << l.trimmed();
    QString m = partes.join(u' ');
    if (m.startsWith(QStringLiteral("- ")))
      m.remove(0, 2);
    if (m.endsWith(u'.'))
      m.chop(1);
    mensajes << m;
  }
  return mensajes.join(QStringLiteral("; ")) + u'.';
}

// The ticked rows' plans made before anything is cut (the lookups and container reads the cuts
// then reuse): the rows that have none are listed in one question, left in `pregunta` (empty:
// nothing to ask). False when nothing is to be cut: a stop came (while a recording was read,
// that row is then listed as cancelled, as the cut would have been).
bool PreguntaFaltantes(const PeticionLote &p, const QString &ruta,
                       const QList<ResultadoAudio> &audios, CacheGrabaciones &grabaciones,
                       ResultadoLote &r, QString &pregunta) {
  QStringList lineas;
  qsizetype marcada = 0;
  for (const FilaLote &fila : p.filas) {
    // As the cuts: a stop before a row ends the batch there.
    if (ProgresoCancelado()) {
      r.cancelado = true;
      return false;
    }
    if (!fila.seleccionado)
      continue;
    const EventoReporte &f = fila.evento;
    const ResultadoAudio audio = audios.value(marcada++);
    if (f.duracionMs <= 0)
      continue;
    FechaHora inicio = f.fecha;
    if (p.ajustarAlAudio && audio.estado == EstadoAudio::Verificado)
      inicio = f.fecha.masMs(audio.desfaseMs);
    QStringList errores;
    const bool planeado =
        PlanificaFedato(ruta, NombreFedato(r.carpeta, p.nombreEstacion, f.fecha),
                        p.margen ? p.margen() : 0, errores, f.duracionMs, inicio, grabaciones)
            .has_value();
    // Stopped while its recording was read: listed as cancelled, as a stopped cut is.
    if (ProgresoCancelado()) {
      r.cancelado = true;
      r.fallos.append({f, mensajeCancelado, audio});
      return false;
    }
    if (!planeado)
      lineas << QStringLiteral("- ") +
                    Formatos::FormateaFechaHora(QStringLiteral("dd/mm/yyyy hh:nn:ss"), f.fecha) +
                    (f.clave.isEmpty() ? QString() : u' ' + f.clave) + QStringLiteral(": ") +
                    EnUnaLinea(errores);
  }
  if (lineas.isEmpty() || lineas.size() == r.marcados)
    return true;
  pregunta = QStringLiteral("Faltan grabaciones para %1 de %2 eventos:\n\n%3\n\n"
                            "¿Generar los demás?")
                 .arg(lineas.size())
                 .arg(r.marcados)
                 .arg(lineas.join(u'\n'));
  return true;
}

// The rows' clips, in the folder chosen.
void GeneraFilas(const PeticionLote &p, const QString &ruta, PreparacionLote &preparacion,
                 ResultadoLote &r, HuellasArchivos &huellas) {
  const QList<ResultadoAudio> &audios = preparacion.audios;
  CacheGrabaciones &grabaciones = *preparacion.grabaciones;
  qsizetype marcada = 0;
  for (const FilaLote &fila : p.filas) {
    // Tested before each row, so a clip being cut is always finished.
    if (!preparacion.cortar || ProgresoCancelado()) {
      r.cancelado = true;
      break;
    }
    if (!fila.seleccionado)
      continue;
    const EventoReporte &f = fila.evento;
    const ResultadoAudio audio = audios.value(marcada++);
    // The name wanted (by the logged time); the clip takes the first free one when it is
    // written.
    const QString archivo = NombreFedato(r.carpeta, p.nombreEstacion, f.fecha);
    const int margen = p.margen ? p.margen() : 0;
    std::optional<FechaHora> inicioAire;
    if (p.ajustarAlAudio && audio.estado == EstadoAudio::Verificado)
      inicioAire = f.fecha.masMs(audio.desfaseMs);
    // Each row's own list says whether its own clip was made; the batch's list keeps each
    // text once.
    PeticionFedato peticion{ruta, archivo, margen, f.duracionMs, inicioAire.value_or(f.fecha), {}};
    if (p.paquete)
      peticion.etiquetas = [&](const PlanFedato &plan) { return EtiquetasFila(p, f, plan); };
    const ResultadoFedato clip = ExtraeFedato(peticion, grabaciones);
    const QStringList &erroresFila = clip.mensajes;
    if (clip.Correcto()) {
      PlanFedato hecho = *clip.plan;
      hecho.archivoFedato = clip.archivo();
      r.archivos.append(clip.archivo());
      r.hechos.append({f, margen, hecho, clip.corte, audio, inicioAire});
      // The clip was hashed as it was written; the recordings are hashed meanwhile.
      if (p.paquete)
        for (const TramoFedato &t : clip.plan->tramos)
          huellas.Pide(t.archivo);
    } else if (ProgresoCancelado()) {
      // Stopped while this clip was being made: what failed was the stop, not the clip.
      r.cancelado = true;
      r.fallos.append({f, mensajeCancelado, audio});
      break;
    } else {
      ++r.fallidos;
      r.fallos.append(
          {f, erroresFila.join(u'\n').replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
           audio});
    }
    for (const QString &e : erroresFila)
      AgregaError(e, r.errores);
    preparacion.progreso->Incrementa();
  }
  if (p.filasTerminadas)
    p.filasTerminadas();
  r.carpetasLeidas = grabaciones.CarpetasLeidas();
  r.grabacionesMedidas = grabaciones.GrabacionesMedidas();
  r.indicesLeidos = grabaciones.IndicesLeidos();
  preparacion.progreso.reset();
}

} // namespace

ResultadoLote RevisaLote(const PeticionLote &p) {
  ResultadoLote r;
  for (const FilaLote &f : p.filas)
    r.marcados += f.seleccionado ? 1 : 0;
  if (p.filasDataSet <= 0) {
    AgregaError(QStringLiteral("La lista de eventos se encuentra vacía."), r.errores);
    return r;
  }
  if (p.rutaGrabalia.isEmpty() || !QFileInfo(p.rutaGrabalia).isDir()) {
    AgregaError(QStringLiteral("No se encuentra la ruta de los archivos de grabalia."), r.errores);
    return r;
  }
  if (p.filas.isEmpty()) {
    AgregaError(QStringLiteral("No hay eventos que cumplan con los filtros seleccionados"),
                r.errores);
    return r;
  }
  if (r.marcados == 0) {
    AgregaError(QStringLiteral("No hay eventos seleccionados para generar."), r.errores);
    return r;
  }
  RevisaCarpetasMes(ConSeparadorFinal(p.rutaGrabalia), p.filas, r.errores);
  return r;
}

bool EligeCarpetaLote(const PeticionLote &p, ResultadoLote &r) {
  const std::optional<QString> carpeta = CarpetaSalida(p, ConSeparadorFinal(p.rutaGrabalia), r);
  if (!carpeta)
    return false;
  r.carpeta = *carpeta;
  GuardaCarpeta(p, r.carpeta);
  return true;
}

PreparacionLote PreparaLote(const PeticionLote &p, ResultadoLote &r) {
  PreparacionLote preparacion;
  // Each ticked row's audio is checked once, before any clip is cut: where it aired decides
  // the cut when the clips are adjusted to it.
  preparacion.audios = VerificaAudio(p, r);
  // The recordings are looked up and measured once for the whole run.
  preparacion.grabaciones = std::make_shared<CacheGrabaciones>();
  preparacion.progreso =
      std::make_shared<BarraSinEspera>(r.marcados, QStringLiteral("Generando fedatos…"), true);
  if (p.confirmaFaltantes)
    preparacion.cortar = PreguntaFaltantes(p, ConSeparadorFinal(p.rutaGrabalia), preparacion.audios,
                                           *preparacion.grabaciones, r, preparacion.pregunta);
  return preparacion;
}

void RespondeFaltantes(PreparacionLote &preparacion, bool generar, ResultadoLote &r) {
  preparacion.pregunta.clear();
  if (generar || !preparacion.cortar)
    return;
  preparacion.cortar = false;
  r.cancelado = true;
  AgregaError(QStringLiteral("Se canceló la generación de archivos"), r.errores);
}

void CortaLote(const PeticionLote &p, PreparacionLote &preparacion, ResultadoLote &r) {
  HuellasArchivos huellas(p.huellaGrabacion);
  GeneraFilas(p, ConSeparadorFinal(p.rutaGrabalia), preparacion, r, huellas);
  if (p.paquete)
    r.manifiesto = GeneraPaquetePrueba(p, r, huellas);
}

void GeneraLote(const PeticionLote &p, ResultadoLote &r) {
  PreparacionLote preparacion = PreparaLote(p, r);
  if (!preparacion.pregunta.isEmpty())
    RespondeFaltantes(preparacion, p.confirmaFaltantes(preparacion.pregunta), r);
  CortaLote(p, preparacion, r);
}

void RegistraLote(const PeticionLote &p, const ResultadoLote &r) {
  EscribeLog(r.LineaRegistro(p.nombreEstacion));
}

ResultadoLote GeneraFedatos(const PeticionLote &p) {
  ResultadoLote r;
  const auto alTerminar = qScopeGuard([&] { RegistraLote(p, r); });
  r = RevisaLote(p);
  if (!r.HayErrores() && EligeCarpetaLote(p, r))
    GeneraLote(p, r);
  return r;
}

QString ResultadoLote::Resumen() const {
  const QString lista =
      errores.join(QLatin1Char('\n')).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (carpeta.isEmpty())
    return QStringLiteral("Ocurrieron los siguientes errores:\n\n") + lista;
  QString texto;
  if (cancelado)
    texto = QStringLiteral("Se canceló la generación de fedatos.\n\n");
  texto += QString::number(Generados()) + QStringLiteral(" de ") +
           Plural(marcados, "fedato generado", "fedatos generados") +
           QStringLiteral(" en la carpeta:\n") + carpeta;
  if (!manifiesto.isEmpty())
    texto += QStringLiteral("\n\nManifiesto: ") + QFileInfo(manifiesto).fileName();
  if (!constancias.isEmpty())
    texto += QStringLiteral("\nConstancias de transmisión: ") +
             QString::number(constancias.size()) +
             (!constanciasCompletas     ? QStringLiteral(" (faltan las de otros anunciantes)")
              : constancias.size() == 1 ? QStringLiteral(" (un anunciante)")
                                        : QStringLiteral(" (una por anunciante)"));
  if (!avisosFirma.isEmpty())
    texto += u'\n' + avisosFirma.join(u'\n');
  if (const QString audio = LineaAudio(); !audio.isEmpty())
    texto += u'\n' + audio;
  if (const int n = ComercialesNoVerificados(); n > 0) {
    const int total = ComercialesGenerados();
    texto += QStringLiteral("\n\nAtención: ") + QString::number(n) + QStringLiteral(" de ") +
             QString::number(total) +
             (total == 1 ? QStringLiteral(" comercial") : QStringLiteral(" comerciales")) +
             (n == 1 ? QStringLiteral(" no se verificó por audio: la constancia no declara que "
                                      "haya salido al aire. Revise su estado antes de "
                                      "entregarla.")
                     : QStringLiteral(" no se verificaron por audio: las constancias no declaran "
                                      "que hayan salido al aire. Revise su estado antes de "
                                      "entregarlas."));
  }
  if (HayErrores())
    texto += QStringLiteral("\n\nOcurrieron los siguientes errores:\n\n") + lista;
  return texto;
}

int ResultadoLote::ComercialesGenerados() const {
  return int(std::count_if(hechos.cbegin(), hechos.cend(),
                           [](const FedatoLote &f) { return EsComercial(f.evento); }));
}

int ResultadoLote::ComercialesNoVerificados() const {
  if (!audioVerificado)
    return 0;
  return int(std::count_if(hechos.cbegin(), hechos.cend(), [](const FedatoLote &f) {
    return EsComercial(f.evento) && f.audio.estado != EstadoAudio::Verificado;
  }));
}

QList<ResultadoAudio> ResultadoLote::Audios() const {
  QList<ResultadoAudio> audios;
  // The commercials only: the rest were not heard.
  for (const FedatoLote &f : hechos)
    if (EsComercial(f.evento))
      audios.append(f.audio);
  for (const FalloLote &f : fallos)
    if (EsComercial(f.evento))
      audios.append(f.audio);
  return audios;
}

QString ResultadoLote::LineaAudio() const {
  if (hechos.isEmpty() && fallos.isEmpty())
    return {};
  if (!audioVerificado)
    return QStringLiteral("Verificación por audio: no se hizo; ") +
           TextoSinCarpetaAudios().left(1).toLower() + TextoSinCarpetaAudios().mid(1);
  const QList<ResultadoAudio> audios = Audios();
  if (audios.isEmpty())
    return {};
  QHash<EstadoAudio, int> cuenta;
  for (const ResultadoAudio &a : audios)
    ++cuenta[a.estado];
  const auto cuantos = [&](EstadoAudio e, const char *uno, const char *varios) -> QString {
    return Plural(cuenta.value(e), uno, varios);
  };
  QString linea = QStringLiteral("Verificación por audio: ") +
                  cuantos(EstadoAudio::Verificado, "verificado", "verificados") +
                  QStringLiteral(", ");
  // The states no airing had stay out of the line.
  if (cuenta.value(EstadoAudio::Incompleto) > 0)
    linea += cuantos(EstadoAudio::Incompleto, "incompleto", "incompletos") + QStringLiteral(", ");
  if (cuenta.value(EstadoAudio::OtraVersion) > 0)
    linea += cuantos(EstadoAudio::OtraVersion, "de otra versión", "de otra versión") +
             QStringLiteral(", ");
  linea += cuantos(EstadoAudio::NoCoincide, "no coincide", "no coinciden") + QStringLiteral(", ") +
           cuantos(EstadoAudio::SinAudio, "sin audio", "sin audio") + QStringLiteral(", ") +
           cuantos(EstadoAudio::Error, "con error", "con error");
  int verificados = 0;
  const qint64 mediana = MedianaDesfase(audios, &verificados);
  if (verificados > 0)
    linea +=
        QStringLiteral("; desfase mediano ") + QString::number(mediana) + QStringLiteral(" ms");
  linea += u'.';
  if (const QString centrado = TextoCentrado(audios); !centrado.isEmpty())
    linea += u' ' + centrado;
  return linea;
}

QString ResultadoLote::LineaRegistro(const QString &estacion) const {
  QString linea = QStringLiteral("GeneracionLote.GeneraFedatos ") + estacion +
                  QStringLiteral(": ") + QString::number(Generados()) + QStringLiteral(" de ") +
                  Plural(marcados, "fedato generado", "fedatos generados");
  if (!carpeta.isEmpty())
    linea += QStringLiteral(" en ") + carpeta;
  linea += QStringLiteral(", ") + Plural(fallidos, "con error", "con errores");
  if (cancelado)
    linea += QStringLiteral(", cancelado");
  if (carpeta.isEmpty() && HayErrores())
    linea += QStringLiteral(", detenido: ") +
             QString(errores.first()).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  return linea;
}

void MuestraResumenLote(const ResultadoLote &resultado) {
  // A batch cut short (cancelled, a clip missing) or a commercial the audio did not confirm is
  // a warning: only a whole, confirmed batch is plain information.
  if (resultado.HayErrores())
    MuestraError(resultado.Resumen());
  else if (!resultado.Completo() || resultado.ComercialesNoVerificados() > 0)
    Dialogos().Mensaje(IconoDialogo::Advertencia, {}, resultado.Resumen());
  else
    MuestraInformacion(resultado.Resumen());
  if (!resultado.manifiesto.isEmpty() &&
      Dialogos().Pregunta({}, QStringLiteral("¿Desea abrir la carpeta de los fedatos?")) &&
      !Dialogos().AbreCarpeta(resultado.carpeta))
    // A desktop without a file manager opens nothing: the user still learns where to look.
    MuestraError(QStringLiteral("No se pudo abrir la carpeta: este equipo no tiene un programa "
                                "para mostrar carpetas. Los fedatos están en:\n") +
                 resultado.carpeta);
}
