#pragma once

#include "forms/ClaseItem.h"

// The stations of Config.db (table Estaciones) as the catalogue and the station editor see
// them: four columns, the noun "Estación" (feminine), no activity records, no similar-names
// check.
class TClaseEstacion : public TClaseItem {
public:
  QString NombreClase() const override { return QStringLiteral("TfrmEstacion"); }
  int Genero() const override { return 1; }
  QString Sustantivo() const override { return QStringLiteral("Estación"); }
  QString Plural() const override { return QStringLiteral("Estaciones"); }
  QString Tabla() const override { return QStringLiteral("Estaciones"); }
  void Columnas(TColumnDefinitionArray &definiciones) const override;
  bool RegistraActividades() const override { return false; }
  bool RevisaParecidos() const override { return false; }
};

// A station's folder as it is stored: an empty path stays empty (it must not become the root
// folder); any other gets a final separator unless it already ends in one ("\" included, as
// paths written on Windows keep theirs).
QString TerminaRutaEstacion(const QString &ruta);
