#pragma once

#include <QColor>
#include <QDate>
#include <QWidget>

#include <optional>

#include "estadograbaciones/EstadoArchivo.h"

// The archive's health as a grid: one row per day, one column per hour, each cell in its state's
// colour with its state's mark (a clerk who cannot tell the colours apart reads the mark), the
// count of logged commercials its problems touch, a hatch while its silences are still being
// looked for, and the legend below. The tooltip gives the cell's details; a double-click asks for
// the hour to be heard.
class CuadriculaEstado : public QWidget {
  Q_OBJECT

public:
  explicit CuadriculaEstado(QWidget *parent = nullptr);

  void AsignaEstado(const EstadoArchivo &estado);
  const EstadoArchivo &Estado() const { return estado_; }

  // The colours and marks of the states: Okabe and Ito's palette, which reads the same to the
  // common kinds of colour blindness.
  static QColor Color(EstadoTramo estado);
  static QString Marca(EstadoTramo estado);

  // Where a day's hour is drawn (`dia` counted from the first day), and the inverse.
  QRect Celda(int dia, int hora) const;
  std::optional<std::pair<int, int>> CeldaEn(QPoint punto) const;
  // The area of a cell where its colour shows alone (no mark, no count, no hatch).
  static QRect Muestra(const QRect &celda);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
  void horaActivada(FechaHora hora);

protected:
  void paintEvent(QPaintEvent *event) override;
  bool event(QEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
  int AnchoDias() const;
  int Alto() const;

  EstadoArchivo estado_;
};
