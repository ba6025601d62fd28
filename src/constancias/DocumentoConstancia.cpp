#include "constancias/DocumentoConstancia.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <array>
#include <numeric>

#include "texto/Formatos.h"
#include "texto/Plural.h"

namespace {

// Device units per inch: ten per point, fine enough for exact text placement.
constexpr int resolucion = 720;
constexpr double margenLateralMm = 15;
constexpr double margenSuperiorMm = 15;
constexpr double margenInferiorMm = 12;

const QColor colorTitulo(0x1F, 0x3A, 0x5F);
const QColor colorTexto(0x1A, 0x1A, 0x1A);
const QColor colorSecundario(0x55, 0x5E, 0x6B);
const QColor colorEncabezado(0xE3, 0xE8, 0xEF);
const QColor colorFilaAlterna(0xF5, 0xF7, 0xFA);
const QColor colorLinea(0xC5, 0xCD, 0xD7);

double Mm(double mm) {
  return mm * resolucion / 25.4;
}

// DejaVu is the family every Debian desktop has; the hint picks a like one elsewhere. One face
// only, its regular one, with size and colour for emphasis: each face is embedded in every PDF,
// at a cost in time that grows with the faces and hardly with the text (affidavits are drawn
// while the clerk waits for the batch). Its digits are all of one width, so hashes line up
// without a monospaced face.
QFont Fuente(double puntos) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setStyleHint(QFont::SansSerif);
  f.setPointSizeF(puntos);
  // Any letter spacing turns ligatures off, so that "fi" is copied from the PDF as two letters
  // and a search for "manifiesto" finds it; 1/64 of a device unit leaves the text as it was.
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1.0 / 64);
  // Outlines go to the PDF as they are: running the fonts' hinting programs (most of the time
  // spent) would change nothing on paper.
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

QString Fecha(FechaHora f) {
  return Formatos::FormateaFechaHora(QStringLiteral("dd/mm/yyyy"), f);
}

QString Periodo(const ComercialesManifiesto &lote) {
  const auto dia = [](QDate d) { return Fecha(FechaHora::de(d)); };
  if (!lote.desde.isValid() || !lote.hasta.isValid())
    return QStringLiteral("—");
  if (lote.desde == lote.hasta)
    return QStringLiteral("el ") + dia(lote.desde);
  return QStringLiteral("del ") + dia(lote.desde) + QStringLiteral(" al ") + dia(lote.hasta);
}

QString Anunciante(const AnuncianteManifiesto &a) {
  return a.nombre.isEmpty() ? QStringLiteral("(sin descripción)") : a.nombre;
}

// The table: six columns on the first line of each airing (seven when the batch checked the
// audio); on its second line the clip's file name spans the date to key columns and its
// SHA-256 sits under the title.
enum Columna { cNumero, cFecha, cHora, cDuracion, cAudio, cClave, cTitulo, nColumnas };
const std::array<QString, nColumnas> encabezados = {
    QStringLiteral("N.º"),      QStringLiteral("Fecha"), QStringLiteral("Hora"),
    QStringLiteral("Duración"), QStringLiteral("Audio"), QStringLiteral("Clave"),
    QStringLiteral("Título")};

// When the batch checked the audio, the airings go in one section per state, each under its
// heading: those whose audio was found in the recording (with the offset) first, then each
// other state, none of which is ever called verified. Without the check there are no sections.
constexpr int sinSecciones = -1;
constexpr std::array seccionesEnOrden = {
    EstadoConstancia::Verificado,  EstadoConstancia::Incompleto, EstadoConstancia::OtraVersion,
    EstadoConstancia::NoCoincide,  EstadoConstancia::SinAudio,   EstadoConstancia::Error,
    EstadoConstancia::SinVerificar};

int SeccionDe(EstadoConstancia e) {
  return int(std::find(seccionesEnOrden.begin(), seccionesEnOrden.end(), e) -
             seccionesEnOrden.begin());
}

EstadoConstancia EstadoDeSeccion(int seccion) {
  return seccionesEnOrden[size_t(seccion)];
}

QString TituloSeccion(int seccion) {
  switch (EstadoDeSeccion(seccion)) {
  case EstadoConstancia::Verificado:
    return QStringLiteral("Transmisiones verificadas por audio");
  case EstadoConstancia::Incompleto:
    return QStringLiteral("No verificadas: se halló sólo una parte del comercial");
  case EstadoConstancia::OtraVersion:
    return QStringLiteral("No verificadas: en la grabación se halló otra versión del comercial");
  case EstadoConstancia::NoCoincide:
    return QStringLiteral("No verificadas: el audio no coincide");
  case EstadoConstancia::SinAudio:
    return QStringLiteral("No verificadas: sin audio del comercial para comparar");
  case EstadoConstancia::Error:
    return QStringLiteral("No verificadas: la comparación no pudo hacerse");
  case EstadoConstancia::SinVerificar:
    break;
  }
  return QStringLiteral("No verificadas: su audio no se comparó");
}

QString NotaSeccion(int seccion) {
  switch (EstadoDeSeccion(seccion)) {
  case EstadoConstancia::Verificado:
    return QStringLiteral("El audio completo de cada una se halló en la grabación de la salida "
                          "al aire. El desfase es lo que va de la hora del registro a la hora en "
                          "que se halló.");
  case EstadoConstancia::Incompleto:
    return QStringLiteral("Constan en el registro de transmisión de la cabina, pero en la "
                          "grabación se halló sólo la parte del comercial que se indica: no se "
                          "declaran transmitidas completas.");
  case EstadoConstancia::OtraVersion:
    return QStringLiteral("Constan en el registro de transmisión de la cabina, pero en la "
                          "grabación se halló otra versión del comercial, la que se indica: no "
                          "se declaran transmitidas como constan en el registro.");
  case EstadoConstancia::NoCoincide:
    return QStringLiteral("Constan en el registro de transmisión de la cabina, pero el audio del "
                          "comercial no se halló en la grabación de esa hora: no se declaran "
                          "transmitidas.");
  case EstadoConstancia::SinAudio:
    return QStringLiteral("Constan en el registro de transmisión de la cabina, pero no se tuvo "
                          "el audio del comercial para compararlo con la grabación: no se "
                          "declaran transmitidas.");
  case EstadoConstancia::Error:
    return QStringLiteral("Constan en el registro de transmisión de la cabina, pero la "
                          "grabación o el audio del comercial no pudieron leerse: no se declaran "
                          "transmitidas.");
  case EstadoConstancia::SinVerificar:
    break;
  }
  return QStringLiteral("Constan en el registro de transmisión de la cabina; su audio no se "
                        "comparó con la grabación: no se declaran transmitidas.");
}

// The audio column's heading in each section.
QString EncabezadoAudio(int seccion) {
  return EstadoDeSeccion(seccion) == EstadoConstancia::Verificado ? QStringLiteral("Desfase")
                                                                  : QStringLiteral("Audio");
}

// "+2.400 s": where it aired, from the logged start.
QString Desfase(qint64 ms) {
  const qint64 absoluto = ms < 0 ? -ms : ms;
  return (ms < 0 ? QStringLiteral("−") : QStringLiteral("+")) + QString::number(absoluto / 1000) +
         u'.' + QStringLiteral("%1").arg(absoluto % 1000, 3, 10, QLatin1Char('0')) +
         QStringLiteral(" s");
}

QString EstadoEnPalabras(EstadoConstancia e) {
  switch (e) {
  case EstadoConstancia::Verificado:
    return QStringLiteral("Verificado");
  case EstadoConstancia::Incompleto:
    return QStringLiteral("Incompleto");
  case EstadoConstancia::OtraVersion:
    return QStringLiteral("Otra versión");
  case EstadoConstancia::NoCoincide:
    return QStringLiteral("No coincide");
  case EstadoConstancia::SinAudio:
    return QStringLiteral("Sin audio");
  case EstadoConstancia::Error:
    return QStringLiteral("Con error");
  case EstadoConstancia::SinVerificar:
    break;
  }
  return QStringLiteral("Sin verificar");
}

// What goes under the title: the part heard, or the version that aired.
QString Detalle(const TransmisionComercial &t) {
  if (t.detalle.isEmpty())
    return {};
  if (t.audio == EstadoConstancia::Incompleto)
    return QStringLiteral("Parte hallada: ") + t.detalle;
  if (t.audio == EstadoConstancia::OtraVersion)
    return QStringLiteral("Versión al aire: ") + t.detalle;
  return {};
}
constexpr double claveMaximaMm = 26; // a longer key wraps
constexpr double rellenoMm = 1.6;

struct Fila {
  std::array<QString, nColumnas> celdas;
  QString archivo;
  QString sha256;
  int seccion = sinSecciones;
};

struct Pagina {
  int desde = 0; // rows [desde, hasta)
  int hasta = 0;
  bool firma = false; // the place to sign follows the table on this page
};

class Maqueta {
public:
  Maqueta(QPdfWriter &writer, const ComercialesManifiesto &lote,
          const AnuncianteManifiesto &anunciante, const PieConstancia &pie)
      : writer_(writer), lote_(lote), anunciante_(anunciante), pie_(pie) {
    area_ = QRectF(
        QPointF(Mm(margenLateralMm), Mm(margenSuperiorMm)),
        QPointF(writer.width() - Mm(margenLateralMm), writer.height() - Mm(margenInferiorMm)));
    // The verified airings first, then each other state, each part in aired order.
    QList<TransmisionComercial> t = anunciante.transmisiones;
    if (lote.conAudio)
      std::stable_sort(t.begin(), t.end(),
                       [](const TransmisionComercial &x, const TransmisionComercial &y) {
                         return SeccionDe(x.audio) < SeccionDe(y.audio);
                       });
    for (qsizetype i = 0; i < t.size(); ++i) {
      Fila f;
      if (lote.conAudio)
        f.seccion = SeccionDe(t[i].audio);
      const QString audio = t[i].audio == EstadoConstancia::Verificado
                                ? Desfase(t[i].desfaseMs)
                                : EstadoEnPalabras(t[i].audio);
      const QString detalle = Detalle(t[i]);
      f.celdas = {QString::number(i + 1),
                  Fecha(t[i].inicio),
                  Formatos::FormateaFechaHora(QStringLiteral("hh:nn:ss"), t[i].inicio),
                  Formatos::FormateaDuracion(t[i].duracion),
                  lote.conAudio ? audio : QString(),
                  t[i].clave,
                  detalle.isEmpty() ? t[i].titulo : t[i].titulo + u'\n' + detalle};
      f.archivo = t[i].archivo;
      f.sha256 = t[i].sha256;
      filas_.append(f);
    }
    Columnas();
    for (int i = 0; i < filas_.size(); ++i)
      altos_.append(MideFila(i));
  }

  bool Pinta() {
    const QList<Pagina> paginas = Paginas();
    QPainter p;
    if (!p.begin(&writer_))
      return false;
    for (qsizetype n = 0; n < paginas.size(); ++n) {
      if (n > 0 && !writer_.newPage())
        return false;
      const Pagina &pg = paginas[n];
      double y = n == 0 ? Portada(&p) : PintaEncabezado(p);
      for (int i = pg.desde; i < pg.hasta; ++i) {
        if (InicioSeccion(i))
          y = PintaSeccion(p, filas_[i].seccion, y);
        if (InicioSeccion(i) || i == pg.desde)
          y = PintaEncabezadoTabla(p, y, filas_[i].seccion);
        y = PintaFila(p, i, y);
      }
      if (pg.firma)
        PintaFirma(p, y);
      PintaPie(p, int(n + 1), int(paginas.size()));
    }
    return p.end();
  }

private:
  struct Celda {
    double x = 0;
    double ancho = 0;
  };

  QPdfWriter &writer_;
  const ComercialesManifiesto &lote_;
  const AnuncianteManifiesto &anunciante_;
  const PieConstancia &pie_;
  QRectF area_;
  std::array<Celda, nColumnas> columnas_;
  QList<Fila> filas_;
  QList<std::pair<double, double>> altos_; // each row's two lines, measured once

  const QFont titulo_ = Fuente(19);
  const QFont etiqueta_ = Fuente(8);
  const QFont valor_ = Fuente(9.5);
  const QFont valorDestacado_ = Fuente(11);
  const QFont parrafo_ = Fuente(8.5);
  const QFont cabecera_ = Fuente(7.5);
  const QFont celda_ = Fuente(8);
  const QFont pequena_ = Fuente(7);
  QFont huella_ = Fuente(7); // the hashes
  const QFont paginaFuente_ = Fuente(7.5);

  static constexpr int ajuste = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
  static constexpr int ajusteCorrido = Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere;

  double Alto(const QFont &fuente, double ancho, int banderas, const QString &texto) const {
    const QFontMetricsF m(fuente, &writer_);
    if (texto.isEmpty())
      return m.height();
    return m.boundingRect(QRectF(0, 0, ancho, 1e9), banderas, texto).height();
  }

  // Draws `texto` wrapped in the box from (x, y) `ancho` wide; returns its height.
  double Texto(QPainter &p, const QFont &fuente, const QColor &color, double x, double y,
               double ancho, int banderas, const QString &texto) const {
    const double alto = Alto(fuente, ancho, banderas, texto);
    TextoMedido(p, fuente, color, QRectF(x, y, ancho, alto), banderas, texto);
    return alto;
  }

  // The same in a box already known to hold it (top-aligned text is placed alike in any box
  // as tall or taller): laying text out is most of the drawing, and a table's rows are
  // measured once.
  static void TextoMedido(QPainter &p, const QFont &fuente, const QColor &color, const QRectF &caja,
                          int banderas, const QString &texto) {
    p.setFont(fuente);
    p.setPen(color);
    p.drawText(caja, banderas, texto);
  }

  void Raya(QPainter &p, double y, const QColor &color, double grosorPt) const {
    p.setPen(QPen(color, grosorPt * resolucion / 72.0));
    p.drawLine(QPointF(area_.left(), y), QPointF(area_.right(), y));
  }

  // --- first page: title, the batch's data, the statement --------------------------------

  qsizetype Verificadas() const {
    return std::count_if(
        anunciante_.transmisiones.cbegin(), anunciante_.transmisiones.cend(),
        [](const TransmisionComercial &t) { return t.audio == EstadoConstancia::Verificado; });
  }

  QList<std::pair<QString, QString>> Datos() const {
    const qint64 total = std::accumulate(
        anunciante_.transmisiones.cbegin(), anunciante_.transmisiones.cend(), qint64(0),
        [](qint64 s, const TransmisionComercial &t) { return s + t.duracion; });
    const qsizetype n = anunciante_.transmisiones.size();
    QString estacion = lote_.estacion;
    if (lote_.idEstacion > 0)
      estacion += QStringLiteral(" (ID ") + QString::number(lote_.idEstacion) + u')';
    // What the log lists, not what aired: that is the audio check's to say. A cancelled
    // batch holds only the clips written before the cancel, not all the log lists.
    QList<std::pair<QString, QString>> datos = {
        {QStringLiteral("Estación"), estacion},
        {QStringLiteral("Periodo"), Periodo(lote_)},
        {QStringLiteral("Transmisiones"),
         Plural(n, "comercial", "comerciales") +
             (lote_.cancelado ? QStringLiteral(" con fedato en este lote, ")
                              : QStringLiteral(" en el registro de la cabina, ")) +
             Formatos::FormateaDuracion(total) + QStringLiteral(" en total")}};
    if (lote_.cancelado)
      datos.append({QStringLiteral("Lote incompleto"),
                    QStringLiteral("el lote se canceló antes de terminar: sólo se relacionan "
                                   "los fedatos escritos hasta entonces, y el registro de la "
                                   "cabina puede tener más transmisiones de este anunciante en "
                                   "el periodo.")});
    if (lote_.conAudio)
      datos.append({QStringLiteral("Verificación por audio"),
                    QString::number(Verificadas()) + QStringLiteral(" de ") +
                        Plural(n, "transmisión verificada", "transmisiones verificadas") +
                        QStringLiteral(" con el audio del comercial")});
    else
      datos.append({QStringLiteral("Verificación por audio"),
                    QStringLiteral("no se hizo: el lote no comparó el audio de los comerciales "
                                   "con la grabación")});
    QString origen;
    if (lote_.generado.isValid())
      origen = QStringLiteral("generado el ") +
               Formatos::FormateaFechaHora(QStringLiteral("dd/mm/yyyy \"a las\" hh:nn:ss"),
                                           FechaHora::deQDateTime(lote_.generado));
    if (!lote_.equipo.isEmpty())
      origen += QStringLiteral(" en el equipo ") + lote_.equipo;
    if (!lote_.usuario.isEmpty())
      origen += QStringLiteral(" por el usuario ") + lote_.usuario;
    if (!lote_.programa.isEmpty())
      origen += QStringLiteral(" con ") + lote_.programa;
    if (!origen.isEmpty())
      datos.append({QStringLiteral("Lote de fedatos"), origen.trimmed()});
    return datos;
  }

  // The opening statement says only what is so: with the audio check, that the verified
  // airings aired and that the others are not declared so; a page with none verified says
  // that instead; without the check, that the log lists them, and that nothing more was
  // compared.
  QString Afirmacion() const {
    const QString estacion =
        lote_.estacion.isEmpty() ? QStringLiteral("La estación") : lote_.estacion;
    const QString anunciante = Anunciante(anunciante_);
    const qsizetype n = anunciante_.transmisiones.size();
    const qsizetype v = Verificadas();
    if (!lote_.conAudio)
      return estacion +
             QStringLiteral(" hace constar que, según el registro de transmisión de "
                            "su cabina, los comerciales de ") +
             anunciante +
             QStringLiteral(" que se relacionan a continuación se transmitieron en las fechas y "
                            "horas indicadas. Su audio no se comparó con la grabación de la "
                            "salida al aire: esta constancia se funda sólo en el registro de la "
                            "cabina.");
    if (v == 0) {
      const QString quien =
          n == 1 ? QString(QStringLiteral("La transmisión de ") + anunciante +
                           QStringLiteral(" que se relaciona a continuación no se verificó por "
                                          "audio. Consta"))
                 : QString(QStringLiteral("Ninguna de las ") + QString::number(n) +
                           QStringLiteral(" transmisiones de ") + anunciante +
                           QStringLiteral(" que se relacionan a continuación se verificó por "
                                          "audio. Constan"));
      return quien + QStringLiteral(" en el registro de transmisión de la cabina de ") + estacion +
             QStringLiteral(", pero su audio no se halló completo en la grabación de la salida "
                            "al aire o no pudo compararse: esta constancia no declara que ") +
             (n == 1 ? QStringLiteral("haya") : QStringLiteral("hayan")) +
             QStringLiteral(" salido al aire.");
    }
    const QString seccion = QStringLiteral("«") +
                            TituloSeccion(SeccionDe(EstadoConstancia::Verificado)) +
                            QStringLiteral("»");
    const QString cuales =
        v == 1 ? QString(QStringLiteral("el comercial de ") + anunciante +
                         QStringLiteral(" que se relaciona bajo ") + seccion +
                         QStringLiteral(" se transmitió en la fecha y hora indicadas"))
               : QString(QStringLiteral("los ") + QString::number(v) +
                         QStringLiteral(" comerciales de ") + anunciante +
                         QStringLiteral(" que se relacionan bajo ") + seccion +
                         QStringLiteral(" se transmitieron en las fechas y horas indicadas"));
    QString texto = estacion + QStringLiteral(" hace constar que ") + cuales +
                    QStringLiteral(": su audio completo se halló en la grabación de la salida "
                                   "al aire.");
    if (const qsizetype otras = n - v; otras == 1)
      texto += QStringLiteral(" La otra transmisión consta en el registro de la cabina, pero no "
                              "se verificó por audio: esta constancia no declara que haya "
                              "salido al aire; se relaciona bajo el estado de su audio.");
    else if (otras > 1)
      texto += QStringLiteral(" Las otras ") + QString::number(otras) +
               QStringLiteral(" transmisiones constan en el registro de la cabina, pero no se "
                              "verificaron por audio: esta constancia no declara que hayan "
                              "salido al aire; se relacionan bajo el estado de su audio.");
    return texto;
  }

  QString Declaracion() const {
    QString margen;
    if (lote_.margen > 0)
      margen = QStringLiteral(", con ") +
               Plural(lote_.margen, "segundo de margen", "segundos de margen") +
               QStringLiteral(" antes y después del comercial");
    return Afirmacion() +
           QStringLiteral(" De cada una se entrega su fedato: la grabación de la salida al aire") +
           margen +
           QStringLiteral(", identificada por el nombre de su archivo y su suma SHA-256. Quien "
                          "reciba los archivos puede comprobar que no han sido alterados "
                          "calculando esa suma, por ejemplo con «sha256sum ARCHIVO».");
  }

  // Measures the first page's heading, and draws it when given a painter; returns where the
  // table starts.
  double Portada(QPainter *p) const {
    const double ancho = area_.width();
    double y = area_.top();
    const auto texto = [&](const QFont &f, const QColor &c, double x, double yTexto, double w,
                           int banderas, const QString &t) {
      return p ? Texto(*p, f, c, x, yTexto, w, banderas, t) : Alto(f, w, banderas, t);
    };
    y += texto(titulo_, colorTitulo, area_.left(), y, ancho, ajuste,
               QStringLiteral("Constancia de transmisión"));
    y += Mm(2);
    if (p)
      Raya(*p, y, colorTitulo, 1.2);
    y += Mm(4);

    // Caption and value side by side; the small caption sits on the value's first line.
    const double anchoEtiqueta = Mm(34);
    const auto dato = [&](const QString &nombre, const QFont &fuente, const QString &valor) {
      const double alto =
          texto(fuente, colorTexto, area_.left() + anchoEtiqueta, y, ancho - anchoEtiqueta, ajuste,
                valor.isEmpty() ? QStringLiteral("—") : valor);
      const double bajada =
          QFontMetricsF(fuente, &writer_).ascent() - QFontMetricsF(etiqueta_, &writer_).ascent();
      texto(etiqueta_, colorSecundario, area_.left(), y + bajada, anchoEtiqueta, ajuste, nombre);
      y += alto + Mm(1.6);
    };
    dato(QStringLiteral("Anunciante"), valorDestacado_, Anunciante(anunciante_));
    for (const auto &[nombre, valor] : Datos())
      dato(nombre, valor_, valor);
    y += Mm(3);
    y += texto(parrafo_, colorTexto, area_.left(), y, ancho, ajuste, Declaracion());
    return y + Mm(5);
  }

  // --- later pages: a one-line reminder of whose affidavit it is ----------------------------

  double AltoEncabezado() const { return QFontMetricsF(cabecera_, &writer_).height() + Mm(5); }

  double PintaEncabezado(QPainter &p) const {
    const double alto = QFontMetricsF(cabecera_, &writer_).height();
    const QRectF linea(area_.left(), area_.top(), area_.width(), alto);
    p.setFont(cabecera_);
    p.setPen(colorTitulo);
    p.drawText(linea, Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Constancia de transmisión · ") + Anunciante(anunciante_));
    p.setFont(pequena_);
    p.setPen(colorSecundario);
    p.drawText(linea, Qt::AlignRight | Qt::AlignVCenter,
               lote_.estacion + QStringLiteral(" · ") + Periodo(lote_));
    Raya(p, area_.top() + alto + Mm(1.5), colorLinea, 0.6);
    return area_.top() + AltoEncabezado();
  }

  // --- the table ------------------------------------------------------------------------

  // Number, date, time and duration as wide as their widest text, the key up to a limit, the
  // title the rest. The hash under the title is set in the largest size, up to 7 pt, that
  // keeps its 64 digits on one line: it is read and compared whole.
  void Columnas() {
    const QFontMetricsF mCabecera(cabecera_, &writer_);
    const QFontMetricsF mCelda(celda_, &writer_);
    const double relleno = 2 * Mm(rellenoMm);
    double x = area_.left();
    for (int c = 0; c < cTitulo; ++c) {
      if (c == cAudio && !lote_.conAudio) {
        columnas_[c] = {x, 0};
        continue;
      }
      double ancho = mCabecera.horizontalAdvance(encabezados[c]);
      if (c == cAudio)
        for (int seccion = 0; seccion < int(seccionesEnOrden.size()); ++seccion)
          ancho = std::max(ancho, mCabecera.horizontalAdvance(EncabezadoAudio(seccion)));
      for (const Fila &f : filas_)
        ancho = std::max(ancho, mCelda.horizontalAdvance(f.celdas[c]));
      ancho += relleno;
      if (c == cClave)
        ancho = std::min(ancho, Mm(claveMaximaMm));
      columnas_[c] = {x, ancho};
      x += ancho;
    }
    columnas_[cTitulo] = {x, area_.right() - x};
    const double anchoHash = columnas_[cTitulo].ancho - relleno;
    // 64 of the widest hex digit: any hash fits in that.
    const QFontMetricsF mHuella(huella_, &writer_);
    double digito = 0;
    for (const QChar c : QStringLiteral("0123456789abcdef"))
      digito = std::max(digito, mHuella.horizontalAdvance(c));
    const double anchoA7 = 64 * digito;
    if (anchoA7 > anchoHash)
      huella_.setPointSizeF(7 * anchoHash / anchoA7 * 0.99);
  }

  Celda CeldaArchivo() const {
    return {columnas_[cFecha].x, columnas_[cTitulo].x - columnas_[cFecha].x};
  }

  double AltoEncabezadoTabla() const {
    return 2 * QFontMetricsF(cabecera_, &writer_).height() + Mm(2.6);
  }

  // Whether a section's heading goes before row `i`.
  bool InicioSeccion(int i) const {
    return filas_[i].seccion != sinSecciones &&
           (i == 0 || filas_[i - 1].seccion != filas_[i].seccion);
  }

  double AltoSeccion(int seccion) const {
    return Mm(2) + Alto(valor_, area_.width(), ajuste, TituloSeccion(seccion)) + Mm(0.8) +
           Alto(pequena_, area_.width(), ajuste, NotaSeccion(seccion)) + Mm(2);
  }

  double PintaSeccion(QPainter &p, int seccion, double y) const {
    y += Mm(2);
    y += Texto(p, valor_, colorTitulo, area_.left(), y, area_.width(), ajuste,
               TituloSeccion(seccion));
    y += Mm(0.8);
    y += Texto(p, pequena_, colorSecundario, area_.left(), y, area_.width(), ajuste,
               NotaSeccion(seccion));
    return y + Mm(2);
  }

  double PintaEncabezadoTabla(QPainter &p, double y, int seccion) const {
    const double alto = AltoEncabezadoTabla();
    const double linea = QFontMetricsF(cabecera_, &writer_).height();
    p.fillRect(QRectF(area_.left(), y, area_.width(), alto), colorEncabezado);
    const double relleno = Mm(rellenoMm);
    const double y1 = y + Mm(1);
    for (int c = 0; c < nColumnas; ++c)
      if (columnas_[c].ancho > 0)
        Texto(p, cabecera_, colorTitulo, columnas_[c].x + relleno, y1,
              columnas_[c].ancho - 2 * relleno, ajuste,
              c == cAudio ? EncabezadoAudio(seccion) : encabezados[c]);
    const Celda archivo = CeldaArchivo();
    Texto(p, cabecera_, colorTitulo, archivo.x + relleno, y1 + linea, archivo.ancho - 2 * relleno,
          ajuste, QStringLiteral("Archivo del fedato"));
    Texto(p, cabecera_, colorTitulo, columnas_[cTitulo].x + relleno, y1 + linea,
          columnas_[cTitulo].ancho - 2 * relleno, ajuste, QStringLiteral("SHA-256 del fedato"));
    Raya(p, y + alto, colorTitulo, 0.8);
    return y + alto;
  }

  int Banderas(int columna) const { return columna == cTitulo ? ajuste : ajusteCorrido; }

  // The two lines of an airing: the first line's tallest cell, then the file name or the hash.
  std::pair<double, double> MideFila(int i) const {
    const Fila &f = filas_[i];
    const double relleno = 2 * Mm(rellenoMm);
    double primera = 0;
    for (int c = 0; c < nColumnas; ++c)
      if (columnas_[c].ancho > 0)
        primera =
            std::max(primera, Alto(celda_, columnas_[c].ancho - relleno, Banderas(c), f.celdas[c]));
    const double segunda =
        std::max(Alto(pequena_, CeldaArchivo().ancho - relleno, ajusteCorrido, f.archivo),
                 Alto(huella_, columnas_[cTitulo].ancho - relleno, ajusteCorrido, f.sha256));
    return {primera, segunda};
  }

  double AltoFila(int i) const {
    const auto [primera, segunda] = altos_[i];
    return Mm(1.2) + primera + Mm(0.5) + segunda + Mm(1.2);
  }

  double PintaFila(QPainter &p, int i, double y) const {
    const Fila &f = filas_[i];
    const auto [primera, segunda] = altos_[i];
    const double alto = AltoFila(i);
    if (i % 2 == 1)
      p.fillRect(QRectF(area_.left(), y, area_.width(), alto), colorFilaAlterna);
    const double relleno = Mm(rellenoMm);
    const double y1 = y + Mm(1.2);
    for (int c = 0; c < nColumnas; ++c)
      if (columnas_[c].ancho > 0)
        TextoMedido(p, celda_, colorTexto,
                    QRectF(columnas_[c].x + relleno, y1, columnas_[c].ancho - 2 * relleno, primera),
                    Banderas(c), f.celdas[c]);
    const double y2 = y1 + primera + Mm(0.5);
    const Celda archivo = CeldaArchivo();
    TextoMedido(p, pequena_, colorSecundario,
                QRectF(archivo.x + relleno, y2, archivo.ancho - 2 * relleno, segunda),
                ajusteCorrido, f.archivo);
    TextoMedido(
        p, huella_, colorSecundario,
        QRectF(columnas_[cTitulo].x + relleno, y2, columnas_[cTitulo].ancho - 2 * relleno, segunda),
        ajusteCorrido, f.sha256);
    Raya(p, y + alto, colorLinea, 0.4);
    return y + alto;
  }

  // --- after the table: where the station signs -------------------------------------------

  double AltoFirma() const { return Mm(26) + 2 * QFontMetricsF(pequena_, &writer_).height(); }

  void PintaFirma(QPainter &p, double y) const {
    const double ancho = Mm(70);
    const double x = area_.right() - ancho;
    const double linea = y + Mm(24);
    p.setPen(QPen(colorTexto, 0.6 * resolucion / 72.0));
    p.drawLine(QPointF(x, linea), QPointF(area_.right(), linea));
    Texto(p, pequena_, colorSecundario, x, linea + Mm(1.2), ancho, Qt::AlignHCenter | Qt::AlignTop,
          QStringLiteral("Firma y sello de ") +
              (lote_.estacion.isEmpty() ? QStringLiteral("la estación") : lote_.estacion));
  }

  // --- every page's footer: the manifest, the page, the issue ------------------------------

  double AltoPie() const {
    const QFontMetricsF m(pequena_, &writer_);
    return Mm(2.5) + 4 * m.height() + Mm(2.4);
  }

  void PintaPie(QPainter &p, int pagina, int paginas) const {
    const QFontMetricsF m(pequena_, &writer_);
    const double linea = m.height() + Mm(0.8);
    double y = area_.bottom() - AltoPie();
    Raya(p, y, colorLinea, 0.6);
    y += Mm(2);
    const QRectF primera(area_.left(), y, area_.width(), m.height());
    p.setFont(pequena_);
    p.setPen(colorSecundario);
    p.drawText(primera, Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Manifiesto del lote: ") + pie_.manifiesto);
    p.setFont(paginaFuente_);
    p.setPen(colorTitulo);
    p.drawText(primera, Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Página ") + QString::number(pagina) + QStringLiteral(" de ") +
                   QString::number(paginas));
    y += linea;
    const QString rotulo = QStringLiteral("SHA-256 del manifiesto: ");
    p.setFont(pequena_);
    p.setPen(colorSecundario);
    p.drawText(QPointF(area_.left(), y + m.ascent()), rotulo);
    p.setFont(huella_);
    p.setPen(colorTexto);
    p.drawText(QPointF(area_.left() + m.horizontalAdvance(rotulo), y + m.ascent()), pie_.sha256);
    y += linea;
    p.setFont(pequena_);
    p.setPen(colorSecundario);
    if (pie_.firma.isEmpty()) {
      p.drawText(QPointF(area_.left(), y + m.ascent()),
                 QStringLiteral("Manifiesto sin firma digital de la estación"));
    } else {
      // The fingerprint as `openssl x509 -fingerprint -sha256` prints it, shrunk to the line.
      const QString rotuloFirma = QStringLiteral("Certificado de firma de la estación (SHA-256): ");
      p.drawText(QPointF(area_.left(), y + m.ascent()), rotuloFirma);
      QFont fuente = huella_;
      const double cabe = area_.width() - m.horizontalAdvance(rotuloFirma);
      const double mide = QFontMetricsF(fuente, &writer_).horizontalAdvance(pie_.firma);
      if (mide > cabe)
        fuente.setPointSizeF(fuente.pointSizeF() * cabe / mide * 0.99);
      p.setFont(fuente);
      p.setPen(colorTexto);
      p.drawText(QPointF(area_.left() + m.horizontalAdvance(rotuloFirma), y + m.ascent()),
                 pie_.firma);
    }
    y += linea;
    p.setFont(pequena_);
    p.setPen(colorSecundario);
    p.drawText(QPointF(area_.left(), y + m.ascent()), pie_.emision);
  }

  // --- pages -----------------------------------------------------------------------------

  // What goes above row `i` besides the row: a section's heading and the table's, or on a
  // page's first row the table's heading.
  double AltoAntesDe(int i, bool primeraDePagina) const {
    if (InicioSeccion(i))
      return AltoSeccion(filas_[i].seccion) + AltoEncabezadoTabla();
    return primeraDePagina ? AltoEncabezadoTabla() : 0;
  }

  // Rows go on a page while they fit above the footer (at least one per page), a section's
  // heading always with its first row; the place to sign goes after the last row.
  QList<Pagina> Paginas() const {
    const double limite = area_.bottom() - AltoPie() - Mm(2);
    QList<Pagina> paginas;
    Pagina actual;
    double y = Portada(nullptr);
    // Without rows the table's heading is still counted, as the place to sign follows it.
    if (filas_.isEmpty())
      y += AltoEncabezadoTabla();
    for (int i = 0; i < filas_.size(); ++i) {
      double alto = AltoAntesDe(i, i == actual.desde) + AltoFila(i);
      if (y + alto > limite && actual.hasta > actual.desde) {
        paginas.append(actual);
        actual = {i, i, false};
        y = area_.top() + AltoEncabezado();
        alto = AltoAntesDe(i, true) + AltoFila(i);
      }
      y += alto;
      actual.hasta = i + 1;
    }
    // The place to sign never stands alone: when it does not fit, the page's last row goes
    // over with it.
    if (y + AltoFirma() > limite && actual.hasta - actual.desde > 1) {
      --actual.hasta;
      paginas.append(actual);
      actual = {actual.hasta, actual.hasta + 1, false};
    } else if (y + AltoFirma() > limite) {
      paginas.append(actual);
      actual = {actual.hasta, actual.hasta, false};
    }
    actual.firma = true;
    paginas.append(actual);
    return paginas;
  }
};

} // namespace

bool EscribeConstanciaPdf(QIODevice &destino, const ComercialesManifiesto &lote,
                          const AnuncianteManifiesto &anunciante, const PieConstancia &pie) {
  QPdfWriter writer(&destino);
  writer.setResolution(resolucion);
  writer.setPageSize(QPageSize(QPageSize::Letter));
  writer.setPageOrientation(QPageLayout::Portrait);
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setTitle(QStringLiteral("Constancia de transmisión · ") + Anunciante(anunciante) +
                  QStringLiteral(" · ") + lote.estacion);
  writer.setCreator(QStringLiteral(FEDATOS_PRODUCTO " " FEDATOS_VERSION_COMPLETA));
  return Maqueta(writer, lote, anunciante, pie).Pinta();
}
