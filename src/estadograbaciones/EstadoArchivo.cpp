#include "estadograbaciones/EstadoArchivo.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

#include "texto/Formatos.h"

namespace {

constexpr qint64 kHoraMs = 3'600'000;
// A hole or an overlap of up to a second is the logger's rounding between hours, not a problem.
constexpr qint64 kToleranciaMs = 1000;

// To the nearest second: a silence ends where the next sound starts, between seconds.
QString Hora(FechaHora f) {
  return Formatos::FormateaFechaHora(QStringLiteral("dd/mm/yyyy hh:nn:ss"),
                                     FechaHora::deMs((f.ms() + 500) / 1000 * 1000));
}

QString Nombre(const QString &archivo) {
  return QFileInfo(archivo).fileName();
}

QString Duracion(qint64 ms) {
  const qint64 s = SegundosHaciaArriba(ms);
  if (s < 120)
    return QStringLiteral("%1 s").arg(s);
  if (s < 3600)
    return QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60, 2, 10, QChar(u'0'));
  return QStringLiteral("%1 h %2 min").arg(s / 3600).arg(s % 3600 / 60, 2, 10, QChar(u'0'));
}

FechaHora InicioDeHora(FechaHora f) {
  return FechaHora::deMs(f.ms() - ((f.ms() % kHoraMs) + kHoraMs) % kHoraMs);
}

FechaHora Mas(FechaHora f, double segundos) {
  return f.masMs(qRound64(segundos * 1000.0));
}

struct Tramo {
  const GrabacionVista *g = nullptr;
  FechaHora fin;   // where the recording's time ends (what it holds, readable or not)
  FechaHora audio; // where its readable audio ends
  bool grabandose = false;
};

class Calculo {
public:
  Calculo(QDate desde, QDate hasta, const OpcionesEstado &o)
      : o_(o), d1_(FechaHora::de(desde)), d2_(FechaHora::de(hasta.addDays(1))) {
    limite_ = o.ahora.ms() > 0 ? std::min(d2_, o.ahora) : d2_;
  }

  QList<ProblemaGrabacion> problemas;

  void Agrega(EstadoTramo estado, FechaHora inicio, FechaHora fin, const QString &detalle,
              const QString &archivo = {}) {
    // Only what falls inside the days asked for, up to now.
    const FechaHora tope = estado == EstadoTramo::Grabandose ? d2_ : limite_;
    inicio = std::max(inicio, d1_);
    fin = std::min(fin, tope);
    if (fin <= inicio)
      return;
    problemas.append({estado, inicio, fin, detalle, archivo, {}});
  }

  // A hole from `desde` to `hasta`: short when the recording before it started in the hour the
  // hole starts in (it should have run that hour out), missing otherwise; a short one that runs
  // into the next hour is missing from there on.
  void Hueco(const Tramo *antes, FechaHora desde, FechaHora hasta) {
    if (hasta.ms() - desde.ms() <= kToleranciaMs)
      return;
    if (antes && InicioDeHora(antes->g->inicio) == InicioDeHora(desde)) {
      const FechaHora finHora = InicioDeHora(desde).masMs(kHoraMs);
      const FechaHora fin = std::min(hasta, finHora);
      Agrega(
          EstadoTramo::Corta, desde, fin,
          QStringLiteral("%1 termina %2 antes de la hora siguiente: falta de %3 a %4.")
              .arg(Nombre(antes->g->archivo), Duracion(desde.msHasta(fin)), Hora(desde), Hora(fin)),
          antes->g->archivo);
      desde = fin;
      if (hasta <= desde)
        return;
    }
    Agrega(EstadoTramo::Faltante, desde, hasta,
           QStringLiteral("Ninguna grabación cubre de %1 a %2 (%3).")
               .arg(Hora(desde), Hora(hasta), Duracion(desde.msHasta(hasta))));
  }

  void Calcula(const QList<GrabacionVista> &todas) {
    // The recordings in time order, kept: the stretches point into them.
    grabaciones_ = todas;
    QList<GrabacionVista> &grabaciones = grabaciones_;
    std::sort(grabaciones.begin(), grabaciones.end(),
              [](const GrabacionVista &a, const GrabacionVista &b) {
                return a.inicio != b.inicio ? a.inicio < b.inicio : a.archivo < b.archivo;
              });
    QList<Tramo> tramos;
    for (qsizetype i = 0; i < grabaciones.size(); ++i) {
      const GrabacionVista &g = grabaciones[i];
      Tramo t{&g, g.inicio, g.inicio, false};
      const FechaHora siguiente =
          i + 1 < grabaciones.size() ? grabaciones[i + 1].inicio : FechaHora::deMs(LLONG_MAX);
      // The last recording, started within the last hour: the logger is still writing it.
      t.grabandose = i + 1 == grabaciones.size() && o_.ahora.ms() > 0 && g.inicio <= o_.ahora &&
                     o_.ahora.ms() < g.inicio.ms() + kHoraMs + kToleranciaMs;
      const EstructuraGrabacion &e = g.estructura;
      t.audio = Mas(g.inicio, e.lectura == LecturaContenedor::Ilegible ? 0.0 : e.legibles);
      if (t.grabandose) {
        t.fin = std::max(t.audio, o_.ahora);
        Agrega(EstadoTramo::Grabandose, t.audio, InicioDeHora(o_.ahora).masMs(kHoraMs),
               QStringLiteral("%1 todavía se está grabando.").arg(Nombre(g.archivo)), g.archivo);
      } else if (e.lectura == LecturaContenedor::Completa) {
        t.fin = t.audio;
      } else {
        // What it should hold, as far as its index says or until the next recording (an
        // unreadable one: until the next, an hour at most).
        const bool cortada =
            e.lectura == LecturaContenedor::Cortada || e.lectura == LecturaContenedor::Truncada;
        const FechaHora declarado = cortada ? Mas(g.inicio, e.segundos) : g.inicio.masMs(kHoraMs);
        t.fin = std::max(t.audio, std::min(declarado, siguiente));
        QString detalle;
        if (e.lectura == LecturaContenedor::Truncada)
          detalle = QStringLiteral("%1 está cortado: se puede oír de %2 a %3, pero no está "
                                   "fragmentado y la herramienta de corte lo rechaza entero: no "
                                   "se puede cortar ningún fedato de %2 a %4.")
                        .arg(Nombre(g.archivo), Hora(g.inicio), Hora(t.audio), Hora(t.fin));
        else if (cortada)
          detalle = QStringLiteral("%1 está cortado: se puede oír de %2 a %3; de %3 a %4 no hay "
                                   "audio.")
                        .arg(Nombre(g.archivo), Hora(g.inicio), Hora(t.audio), Hora(t.fin));
        else
          detalle = QStringLiteral("%1 no se puede leer: %2").arg(Nombre(g.archivo), e.error);
        // No clip can be cut from a truncated file: the part that plays is damaged as well.
        const FechaHora danada = e.lectura == LecturaContenedor::Truncada ? g.inicio : t.audio;
        Agrega(EstadoTramo::Danada, danada, std::max(t.fin, t.audio.masMs(kToleranciaMs)), detalle,
               g.archivo);
        t.fin = std::max(t.fin, t.audio.masMs(kToleranciaMs));
      }
      tramos.append(t);
    }

    // Holes and overlaps, walking the recordings in order.
    FechaHora cubierto = d1_;
    const Tramo *ultimo = nullptr; // the recording that reaches `cubierto`
    for (const Tramo &t : tramos) {
      if (t.g->inicio > cubierto)
        Hueco(ultimo && ultimo->fin == cubierto ? ultimo : nullptr, cubierto, t.g->inicio);
      else if (ultimo && t.g->inicio.ms() < cubierto.ms() - kToleranciaMs)
        Agrega(EstadoTramo::Superpuesta, t.g->inicio, std::min(cubierto, t.fin),
               QStringLiteral("%1 y %2 graban a la vez de %3 a %4.")
                   .arg(Nombre(ultimo->g->archivo), Nombre(t.g->archivo), Hora(t.g->inicio),
                        Hora(std::min(cubierto, t.fin))),
               t.g->archivo);
      if (t.fin > cubierto || !ultimo) {
        cubierto = std::max(cubierto, t.fin);
        ultimo = &t;
      }
    }
    if (cubierto < limite_)
      Hueco(ultimo && ultimo->fin == cubierto ? ultimo : nullptr, cubierto, limite_);

    // Silences, in the audio that can be heard.
    for (const Tramo &t : tramos) {
      if (!t.g->silencios)
        continue;
      for (const TramoSegundos &s : *t.g->silencios) {
        if (s.hasta - s.desde + 1e-6 < o_.silencioSegundos)
          continue;
        const FechaHora a = Mas(t.g->inicio, s.desde),
                        b = std::min(Mas(t.g->inicio, s.hasta), t.audio);
        Agrega(EstadoTramo::Silencio, a, b,
               QStringLiteral("%1 está en silencio (bajo %2 dBFS) de %3 a %4 (%5).")
                   .arg(Nombre(t.g->archivo), QString::number(o_.silencioDb), Hora(a), Hora(b),
                        Duracion(a.msHasta(b))),
               t.g->archivo);
      }
    }
    std::stable_sort(
        problemas.begin(), problemas.end(),
        [](const ProblemaGrabacion &a, const ProblemaGrabacion &b) { return a.inicio < b.inicio; });
    tramos_ = std::move(tramos);
  }

  // Whether a recording that covers [a, b) has not been decoded yet.
  bool SilencioPendiente(FechaHora a, FechaHora b) const {
    for (const Tramo &t : tramos_)
      if (!t.grabandose && !t.g->silencios &&
          t.g->estructura.lectura != LecturaContenedor::Ilegible && t.g->inicio < b && t.audio > a)
        return true;
    return false;
  }

  FechaHora ahora() const { return o_.ahora; }

private:
  OpcionesEstado o_;
  FechaHora d1_, d2_, limite_;
  QList<GrabacionVista> grabaciones_;
  QList<Tramo> tramos_;
};

bool Toca(FechaHora a1, FechaHora b1, FechaHora a2, FechaHora b2) {
  return a1 < b2 && a2 < b1;
}

// The airing of a log row: from its start for its aired length (a second at least), or to its
// end when the log has one.
std::pair<FechaHora, FechaHora> Aire(const EventoReporte &e) {
  FechaHora fin = e.fecha.masMs(std::max<qint64>(e.duracionMs, 1000));
  if (e.fechaFin && *e.fechaFin > e.fecha)
    fin = std::max(fin, *e.fechaFin);
  return {e.fecha, fin};
}

} // namespace

QString NombreEstadoTramo(EstadoTramo estado) {
  switch (estado) {
  case EstadoTramo::Danada:
    return QStringLiteral("dañada");
  case EstadoTramo::Faltante:
    return QStringLiteral("falta");
  case EstadoTramo::Corta:
    return QStringLiteral("corta");
  case EstadoTramo::Silencio:
    return QStringLiteral("silencio");
  case EstadoTramo::Superpuesta:
    return QStringLiteral("superpuesta");
  case EstadoTramo::Grabandose:
    return QStringLiteral("grabándose");
  case EstadoTramo::Completa:
    return QStringLiteral("completa");
  case EstadoTramo::Futura:
    return QStringLiteral("futura");
  }
  return {};
}

bool EsFalla(EstadoTramo estado) {
  return estado == EstadoTramo::Danada || estado == EstadoTramo::Faltante ||
         estado == EstadoTramo::Corta || estado == EstadoTramo::Silencio;
}

bool EstadoArchivo::HayFallas() const {
  return std::any_of(problemas.cbegin(), problemas.cend(),
                     [](const ProblemaGrabacion &p) { return EsFalla(p.estado); });
}

int EstadoArchivo::ComercialesSinPrueba() const {
  QSet<qint64> ids;
  for (const ProblemaGrabacion &p : problemas)
    if (EsFalla(p.estado))
      for (const EventoReporte &e : p.comerciales)
        ids.insert(e.id);
  return int(ids.size());
}

EstadoArchivo CalculaEstadoArchivo(const QList<GrabacionVista> &grabaciones, QDate desde,
                                   QDate hasta, const OpcionesEstado &opciones) {
  EstadoArchivo r;
  r.desde = desde;
  r.hasta = hasta;
  r.grabaciones = int(grabaciones.size());
  Calculo c(desde, hasta, opciones);
  c.Calcula(grabaciones);
  r.problemas = c.problemas;
  for (QDate dia = desde; dia <= hasta; dia = dia.addDays(1))
    for (int h = 0; h < 24; ++h) {
      HoraEstado hora;
      hora.inicio = FechaHora::de(dia, QTime(h, 0));
      const FechaHora fin = hora.inicio.masMs(kHoraMs);
      if (opciones.ahora.ms() > 0 && hora.inicio >= opciones.ahora) {
        hora.estado = EstadoTramo::Futura;
        r.horas.append(hora);
        continue;
      }
      for (qsizetype i = 0; i < r.problemas.size(); ++i) {
        const ProblemaGrabacion &p = r.problemas[i];
        if (!Toca(p.inicio, p.fin, hora.inicio, fin))
          continue;
        hora.problemas.append(int(i));
        hora.estado = std::min(hora.estado, p.estado);
      }
      hora.silencioPendiente = c.SilencioPendiente(hora.inicio, fin);
      r.horas.append(hora);
    }
  return r;
}

void AsignaComerciales(EstadoArchivo &estado, const QList<EventoReporte> &eventos) {
  for (ProblemaGrabacion &p : estado.problemas) {
    p.comerciales.clear();
    for (const EventoReporte &e : eventos) {
      const auto [a, b] = Aire(e);
      if (EsComercial(e) && Toca(a, b, p.inicio, p.fin))
        p.comerciales.append(e);
    }
  }
  for (HoraEstado &h : estado.horas) {
    const FechaHora fin = h.inicio.masMs(kHoraMs);
    QSet<qint64> ids;
    for (const int i : h.problemas) {
      const ProblemaGrabacion &p = estado.problemas[i];
      if (p.estado == EstadoTramo::Grabandose)
        continue;
      for (const EventoReporte &e : p.comerciales) {
        const auto [a, b] = Aire(e);
        if (Toca(a, b, std::max(p.inicio, h.inicio), std::min(p.fin, fin)))
          ids.insert(e.id);
      }
    }
    h.comerciales = int(ids.size());
  }
}
