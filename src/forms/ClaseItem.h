#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include "forms/DefinicionColumnas.h"

class TFrmItem;

// What a record editor knows about its table without a window: the table, its catalogue
// columns, the nouns of its messages, the catalogue's conditions and permissions, and the
// deletion of a row. The catalogue is driven entirely by one of these; the editor window of
// the class comes from CreaVentana (given by the widget library's editors).
class TClaseItem {
public:
  virtual ~TClaseItem() = default;

  // The editor window of this class, owned by the caller; nullptr when it has none.
  virtual TFrmItem *CreaVentana() const { return nullptr; }
  // The class's name in activity texts and the catalogue's layout keys.
  virtual QString NombreClase() const = 0;

  // ---- Table ----
  virtual QString Tabla() const = 0;
  virtual void Columnas(TColumnDefinitionArray &definiciones) const = 0;
  virtual QString CampoLlave() const { return QStringLiteral("ID"); }
  virtual QString CampoTS() const { return QStringLiteral("TS"); }
  virtual QString CampoNombre() const { return QStringLiteral("nombre"); }
  virtual QString EtiquetaNombre() const { return QStringLiteral("nombre"); }
  virtual QString ArticuloNombre() const { return QStringLiteral("el"); }

  // ---- Nouns: gender 0 masculine, 1 feminine ----
  virtual int Genero() const { return 0; }
  virtual QString Sustantivo() const { return QStringLiteral("item"); }
  // The noun + "s" after a vowel, + "es" otherwise.
  virtual QString Plural() const;
  virtual QString TituloCatalogo() const;
  QString ArticuloDefinido() const;
  QString ArticuloIndefinido() const;
  QString Nuevo() const; // "nuevo" / "nueva"
  QString NingunoSeleccionado() const;
  // The noun inside a sentence or a caption: its first letter in lower case unless the noun
  // is written in capitals ("Estación" → "estación", "CD" stays).
  QString SustantivoEnOracion() const;
  QString ElItem() const { return ArticuloDefinido() + u' ' + SustantivoEnOracion(); }
  QString UnItem() const { return ArticuloIndefinido() + u' ' + SustantivoEnOracion(); }
  // "del" / "de la" + the noun: "el nombre de la estación", "el nombre del cliente".
  QString DelItem() const;

  QString EncabezadoEditar() const;
  QString EncabezadoAgregar() const;
  QString EncabezadoBorrar() const;
  QString EncabezadoGuardar() const;

  // ---- Catalogue ----
  virtual QString TablaCatalogo() const { return Tabla(); }
  virtual QString AliasTabla() const { return {}; }
  virtual QString AgrupaCatalogo() const { return {}; }
  virtual QString OrdenCatalogo() const { return {}; }
  virtual QString CondicionCatalogo() const { return {}; }
  virtual QString FiltroCatalogo() const { return {}; }
  virtual QString TituloFiltro() const { return {}; }
  // One more search alternative for the typed text (SQL; empty for none).
  virtual QString CondicionBusqueda(const QString &texto) const {
    Q_UNUSED(texto);
    return {};
  }

  // ---- Switches ----
  virtual bool RegistraActividades() const { return true; }
  virtual bool RevisaParecidos() const { return true; }
  virtual bool PermiteNuevo() const { return true; }
  virtual bool PermiteEditar() const { return true; }
  virtual bool PermiteBorrar() const { return true; }
  virtual bool PermiteListado() const { return true; }

  // ---- Permissions and business refusals ----
  // Operations: 0 edit, 1 create, 2 delete, 4 show.
  virtual QString NombrePermiso(int operacion) const {
    Q_UNUSED(operacion);
    return {};
  }
  // The program keeps no current-user record, so every operation is allowed; a class may
  // still refuse through the Puede… hooks.
  bool TienePermiso(int operacion) const;
  // The name of the current user for refusal messages (none in this program).
  QString NombreUsuario() const { return {}; }
  virtual bool PuedeCrear(QStringList &motivos) const {
    Q_UNUSED(motivos);
    return true;
  }
  virtual bool PuedeEditar(int id, QStringList &motivos) const {
    Q_UNUSED(id);
    Q_UNUSED(motivos);
    return true;
  }
  virtual bool PuedeMostrar(int id, QStringList &motivos) const {
    Q_UNUSED(id);
    Q_UNUSED(motivos);
    return true;
  }
  virtual bool PuedeBorrar(int id, QStringList &motivos) const {
    Q_UNUSED(id);
    Q_UNUSED(motivos);
    return true;
  }

  // ---- Deleting ----
  // Deletes the row of `id`: the class's refusal, then (with `confirma`) the question naming
  // the record, the permission and BorraRegistro. True when deleted, and also when the user
  // answered No (nothing is deleted then). Reasons of a failure go to `motivos` (may be null);
  // with `muestraErrores` they are also shown.
  bool Borra(int id, QStringList *motivos, bool confirma, bool muestraErrores) const;
  // DELETE FROM the table WHERE the key = id, on the program's default connection.
  virtual bool BorraRegistro(int id, QStringList &motivos) const;
  virtual void AntesDeBorrar(int id) const { Q_UNUSED(id); }
  virtual void DespuesDeBorrar(int id) const { Q_UNUSED(id); }

  // ---- Checks of a record being saved ----
  // The name must be given and no other row (any Borrado) may have it, capitals and small
  // letters counting as the same ("Radio Sur" and "radio sur" are one name); `idPropio` is
  // the row being edited (-1 for a new one). Adds the reasons; false when there are any. The
  // reason for a repeated name keeps the name as typed (a line kept verbatim, see ListaATexto).
  bool ValidaNombre(const QSqlDatabase &conexion, const QVariant &nombre, int idPropio,
                    QStringList &motivos) const;

  // The statement that stamps the time of the last change of `id` (empty without CampoTS):
  // NOW() on MySQL, the local time on SQLite.
  QString SentenciaTS(const QSqlDatabase &conexion, int id) const;

  // Writes the activity row when the class records activities; failures are only logged.
  void RegistraAccion(const QString &accion, const QSqlDatabase &conexion, int idObjeto) const;
};

// A noun as it reads inside a sentence: the first letter in lower case unless the noun is
// written in capitals.
QString SustantivoEnMinuscula(const QString &sustantivo);
