/*
 * Paints a grid of days by hours from the widget's own copy of an EstadoArchivo and turns mouse
 * positions back into cells. AsignaEstado replaces that copy and asks for a repaint; the painting,
 * the tooltip and the double-click then read it. One set of pixel constants feeds Celda, its
 * inverse CeldaEn, the size hint and the legend, so a change of layout has to keep them in step.
 */
#include "estadograbaciones/ui/CuadriculaEstado.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "estadograbaciones/InformeEstado.h"

namespace {

constexpr int kCelda = 30;     // a cell's width
constexpr int kAltoCelda = 24; // and height
constexpr int kMargen = 8;
constexpr int kEncabezado = 18; // the hours' row
constexpr int kAltoLeyenda = 22;

// The legend's order. paintEvent places these four to a line and Alto reserves exactly two lines,
// so a ninth state would need more height there.
const EstadoTramo kEstados[] = {
    EstadoTramo::Completa, EstadoTramo::Faltante,    EstadoTramo::Corta,      EstadoTramo::Danada,
    EstadoTramo::Silencio, EstadoTramo::Superpuesta, EstadoTramo::Grabandose, EstadoTramo::Futura};

// The states whose mark is written in white, the others being written in black. The choice follows
// the fills in Color: a colour changed there may need its state moved here.
bool Oscuro(EstadoTramo e) {
  return e == EstadoTramo::Faltante || e == EstadoTramo::Silencio || e == EstadoTramo::Danada ||
         e == EstadoTramo::Completa;
}

// The date must be valid: dayOfWeek runs from 1 (Monday) to 7 (Sunday), hence the minus one, while
// an invalid date gives 0 and would index before the array.
QString NombreDia(QDate d) {
  static const char *const dias[] = {"lun", "mar", "mié", "jue", "vie", "sáb", "dom"};
  return QString::fromUtf8(dias[d.dayOfWeek() - 1]) + u' ' + d.toString(QStringLiteral("dd/MM"));
}

} // namespace

CuadriculaEstado::CuadriculaEstado(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("cuadriculaEstado"));
  setMouseTracking(true);
  // Qt no longer clears the background with this set, so paintEvent has to fill the whole
  // rectangle itself before drawing.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor CuadriculaEstado::Color(EstadoTramo estado) {
  switch (estado) {
  case EstadoTramo::Completa:
    return QColor(0x00, 0x9E, 0x73); // bluish green
  case EstadoTramo::Faltante:
    return QColor(0xD5, 0x5E, 0x00); // vermillion
  case EstadoTramo::Corta:
    return QColor(0xE6, 0x9F, 0x00); // orange
  case EstadoTramo::Danada:
    return QColor(0x00, 0x00, 0x00); // black
  case EstadoTramo::Silencio:
    return QColor(0x00, 0x72, 0xB2); // blue
  case EstadoTramo::Superpuesta:
    return QColor(0xF0, 0xE4, 0x42); // yellow
  case EstadoTramo::Grabandose:
    return QColor(0x56, 0xB4, 0xE9); // sky blue
  case EstadoTramo::Futura:
    return QColor(0xD9, 0xD9, 0xD9); // light grey
  }
  return Qt::white;
}

QString CuadriculaEstado::Marca(EstadoTramo estado) {
  switch (estado) {
  case EstadoTramo::Completa:
    return QStringLiteral("✓");
  case EstadoTramo::Faltante:
    return QStringLiteral("✕");
  case EstadoTramo::Corta:
    return QStringLiteral("½");
  case EstadoTramo::Danada:
    return QStringLiteral("!");
  case EstadoTramo::Silencio:
    return QStringLiteral("~");
  case EstadoTramo::Superpuesta:
    return QStringLiteral("=");
  case EstadoTramo::Grabandose:
    return QStringLiteral("●");
  case EstadoTramo::Futura:
    return {};
  }
  return {};
}

void CuadriculaEstado::AsignaEstado(const EstadoArchivo &estado) {
  // Compared before the copy below overwrites the old state. The widget's height depends only on
  // the number of days, so the layout is told only when that changes or when nothing had been
  // assigned yet.
  const bool otroTamano = estado.Dias() != estado_.Dias() || estado_.horas.isEmpty();
  estado_ = estado;
  if (otroTamano)
    updateGeometry();
  update();
}

// Depends on the widget's font, so the left edge of the cells does too; nothing here may be cached
// across a font change.
int CuadriculaEstado::AnchoDias() const {
  return QFontMetrics(font()).horizontalAdvance(QStringLiteral("mié 00/00")) + 10;
}

// At least one row is counted even with no days, as paintEvent does to place the legend. For 7
// days: 8 + 18 + 168 + 8 + 44 + 8 = 254 pixels.
int CuadriculaEstado::Alto() const {
  return kMargen + kEncabezado + std::max(1, estado_.Dias()) * kAltoCelda + kMargen +
         2 * kAltoLeyenda + kMargen;
}

QSize CuadriculaEstado::sizeHint() const {
  return {kMargen + AnchoDias() + 24 * kCelda + kMargen, Alto()};
}

QRect CuadriculaEstado::Celda(int dia, int hora) const {
  return {kMargen + AnchoDias() + hora * kCelda, kMargen + kEncabezado + dia * kAltoCelda, kCelda,
          kAltoCelda};
}

QRect CuadriculaEstado::Muestra(const QRect &celda) {
  return {celda.left() + 2, celda.top() + 2, 5, 5};
}

// Negative offsets are turned down before dividing, because -5 / 30 is 0 and would land in the
// first column. Past the margins, x = 95 and y = 50 give hour 3 of day 2, both counted from 0.
std::optional<std::pair<int, int>> CuadriculaEstado::CeldaEn(QPoint p) const {
  const int x = p.x() - kMargen - AnchoDias();
  const int y = p.y() - kMargen - kEncabezado;
  if (x < 0 || y < 0 || x >= 24 * kCelda || y >= estado_.Dias() * kAltoCelda ||
      estado_.horas.isEmpty())
    return std::nullopt;
  return std::pair{y / kAltoCelda, x / kCelda};
}

void CuadriculaEstado::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  p.setPen(palette().windowText().color());
  QFont chica = font();
  // A font sized in pixels reports -1 points; the floor of 6 covers that case as well as very
  // small fonts.
  chica.setPointSizeF(std::max(6.0, font().pointSizeF() * 0.75));
  for (int h = 0; h < 24; ++h)
    p.drawText(QRect(Celda(0, h).left(), kMargen, kCelda, kEncabezado), Qt::AlignCenter,
               QStringLiteral("%1").arg(h, 2, 10, QChar(u'0')));
  for (int d = 0; d < estado_.Dias(); ++d) {
    const QDate dia = estado_.desde.addDays(d);
    p.setPen(palette().windowText().color());
    p.drawText(QRect(kMargen, Celda(d, 0).top(), AnchoDias() - 4, kAltoCelda),
               Qt::AlignVCenter | Qt::AlignLeft, NombreDia(dia));
    for (int h = 0; h < 24; ++h) {
      const HoraEstado &hora = estado_.Hora(dia, h);
      // One pixel less on the right and at the bottom leaves the background showing as the grid's
      // lines.
      const QRect c = Celda(d, h).adjusted(0, 0, -1, -1);
      p.fillRect(c, Color(hora.estado));
      // The hatch starts 8 pixels from the cell's left edge (6 to the sample's last pixel, plus
      // 2), which keeps Muestra free of it.
      if (hora.silencioPendiente)
        p.fillRect(c.adjusted(Muestra(c).right() - c.left() + 2, 0, 0, 0),
                   QBrush(QColor(255, 255, 255, 110), Qt::BDiagPattern));
      p.setPen(Oscuro(hora.estado) ? Qt::white : Qt::black);
      p.setFont(font());
      p.drawText(c.adjusted(0, 0, hora.comerciales > 0 ? -10 : 0, 0), Qt::AlignCenter,
                 Marca(hora.estado));
      if (hora.comerciales > 0) {
        p.setFont(chica);
        p.drawText(c.adjusted(0, 0, -2, -1), Qt::AlignRight | Qt::AlignBottom,
                   QString::number(hora.comerciales));
      }
      // The next row's day label and the legend set no font of their own, so the small one must
      // not be left in place.
      p.setFont(font());
    }
  }
  // The legend: four states a line.
  const int y0 = kMargen + kEncabezado + std::max(1, estado_.Dias()) * kAltoCelda + kMargen;
  int i = 0;
  for (const EstadoTramo e : kEstados) {
    // The index gives column and line: i = 5 is column 1 of the second line, at x = 8 + 180 = 188.
    const int x = kMargen + (i % 4) * (6 * kCelda);
    const int y = y0 + (i / 4) * kAltoLeyenda;
    const QRect muestra(x, y + 2, kCelda - 6, kAltoLeyenda - 6);
    p.fillRect(muestra, Color(e));
    p.setPen(Oscuro(e) ? Qt::white : Qt::black);
    p.drawText(muestra, Qt::AlignCenter, Marca(e));
    p.setPen(palette().windowText().color());
    QString nombre = NombreEstadoTramo(e);
    nombre[0] = nombre[0].toUpper();
    p.drawText(QRect(muestra.right() + 6, y, 5 * kCelda, kAltoLeyenda), Qt::AlignVCenter, nombre);
    ++i;
  }
}

bool CuadriculaEstado::event(QEvent *e) {
  if (e->type() == QEvent::ToolTip) {
    auto *ayuda = static_cast<QHelpEvent *>(e);
    if (const auto celda = CeldaEn(ayuda->pos())) {
      const HoraEstado &h = estado_.Hora(estado_.desde.addDays(celda->first), celda->second);
      // With the cell's rectangle given, Qt hides the tip once the mouse leaves that cell, so a
      // neighbour never shows the wrong hour's details.
      QToolTip::showText(ayuda->globalPos(), DetalleHora(estado_, h), this,
                         Celda(celda->first, celda->second));
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QWidget::event(e);
}

void CuadriculaEstado::mouseDoubleClickEvent(QMouseEvent *e) {
  const auto celda = CeldaEn(e->position().toPoint());
  if (!celda)
    return;
  const HoraEstado &h = estado_.Hora(estado_.desde.addDays(celda->first), celda->second);
  // A silence is heard where it starts; anything else from the top of the hour.
  FechaHora momento = h.inicio;
  // The indices point into estado_.problemas, and the first silence listed decides. One that began
  // at 13:50 is heard from 14:00 in the 14 h cell; one that begins at 14:20 is heard from 14:20.
  for (const int i : h.problemas)
    if (estado_.problemas[i].estado == EstadoTramo::Silencio) {
      momento = std::max(h.inicio, estado_.problemas[i].inicio);
      break;
    }
  Q_EMIT horaActivada(momento);
}
