#include "logbrowser/ConsultaReporte.h"

#include "common/Dialogos.h"
#include "common/KvnProgreso.h"
#include "common/KvnStrings.h"
#include "reportdb/NombresReporte.h"

QString ListaSelectReporte() {
  return QStringLiteral("1 as Seleccionado, Fecha, Clave, Titulo, Tipo, ID, TipoAudio, fechafin, "
                        "Fuente,\n"
                        "       CASE tipo\n"
                        "         WHEN 1 THEN Interprete\n"
                        "         WHEN 4 THEN error\n"
                        "         WHEN 6 THEN Interprete\n"
                        "         ELSE comando\n"
                        "       END as Descripcion,\n"
                        "       IFNULL(TIMEDIFF(fechafin,fecha),SEC_TO_TIME(duracion)) as DurAire");
}

void AgregaCondicion(QString &condiciones, const QString &condicion) {
  if (!condiciones.isEmpty())
    condiciones += QStringLiteral(" AND \n       ");
  condiciones += u'(' + condicion + u')';
}

FechaHora InicioRango(const OpcionesReporte &o) {
  return FechaHora::de(o.desde);
}

FechaHora FinRango(const OpcionesReporte &o) {
  return FechaHora::de(o.hasta).masDias(1);
}

QString CondicionesReporte(const OpcionesReporte &o) {
  QString condiciones;
  AgregaCondicion(condiciones, QStringLiteral("Fecha BETWEEN ") + SQLFecha(InicioRango(o)) +
                                   QStringLiteral(" AND ") + SQLFecha(FinRango(o)));
  if (!o.clave.isEmpty())
    AgregaCondicion(condiciones, QStringLiteral("Clave = ") + SQLTexto(o.clave));
  AgregaCondicion(condiciones, QStringLiteral("Tipo = 1"));
  QString tipos;
  if (o.comerciales)
    tipos += QStringLiteral("2,7");
  if (o.otrosAudios) {
    if (!tipos.isEmpty())
      tipos += u',';
    tipos += QStringLiteral("1,3,4,5,6,8");
  }
  AgregaCondicion(condiciones, QStringLiteral("TipoAudio IN (") +
                                   (tipos.isEmpty() ? QStringLiteral("-2") : tipos) + u')');
  return condiciones;
}

QString SubSelectMes(const QString &tabla, const QString &condiciones) {
  return QStringLiteral("(SELECT ") + ListaSelectReporte() + QStringLiteral("\n FROM ") + tabla +
         QStringLiteral("\n WHERE ") + condiciones + u')';
}

QStringList TablasDelRango(FechaHora d1, FechaHora d2) {
  QStringList tablas;
  for (FechaHora dia = d1; dia <= d2; dia = dia.masDias(1)) {
    const QString nombre = NombreTablaReporte(dia);
    if (tablas.isEmpty() || tablas.last() != nombre)
      tablas << nombre;
  }
  return tablas;
}

QString SQLReporte(const OpcionesReporte &o) {
  const QString condiciones = CondicionesReporte(o);
  QString sql;
  for (const QString &tabla : TablasDelRango(InicioRango(o), FinRango(o))) {
    if (!sql.isEmpty())
      sql += QStringLiteral(" UNION ");
    sql += SubSelectMes(tabla, condiciones);
  }
  return sql + QStringLiteral("\nORDER BY Fecha, ID");
}

QString SubSelectLocuciones(const QString &tabla, FechaHora d1, FechaHora d2) {
  return QStringLiteral("(SELECT  ID, Fecha, fechafin\n FROM ") + tabla +
         QStringLiteral("\n WHERE (Fecha BETWEEN ") + SQLFecha(d1) + QStringLiteral(" AND ") +
         SQLFecha(d2) +
         QStringLiteral(") AND  \n"
                        "       (Tipo = 1) AND\n"
                        "       (TipoAudio <> 0) AND\n"
                        "       (Fuente <> \"BOTONES\"))");
}

QString SQLLocuciones(const OpcionesReporte &o) {
  const FechaHora d1 = InicioRango(o), d2 = FinRango(o);
  QString sql;
  for (const QString &tabla : TablasDelRango(d1, d2)) {
    if (!sql.isEmpty())
      sql += QStringLiteral(" UNION ");
    sql += SubSelectLocuciones(tabla, d1, d2);
  }
  return sql + QStringLiteral(" ORDER BY Fecha, ID");
}

QList<HuecoLocucion> BuscaHuecos(TDataSet &eventos, FechaHora d1) {
  QList<HuecoLocucion> huecos;
  const TField *fecha = eventos.FieldByName(QStringLiteral("Fecha"));
  const TField *fin = eventos.FieldByName(QStringLiteral("fechafin"));
  FechaHora finAnterior = d1;
  for (eventos.First(); !eventos.Eof(); eventos.Next()) {
    if (fecha->IsNull())
      continue;
    const FechaHora inicio = fecha->AsFechaHora();
    if (SegundosHaciaAbajo(finAnterior.msHasta(inicio)) >= 5)
      huecos.append({finAnterior, inicio});
    if (!fin->IsNull())
      finAnterior = fin->AsFechaHora();
  }
  return huecos;
}

void AgregaFilasLocucion(TKvnMemTable &memReporte, const QList<HuecoLocucion> &huecos) {
  {
    ControlesSuspendidos suspendidos(memReporte);
    const QVariant locucion(QStringLiteral("LOCUCIÓN"));
    const QVariant vacio(QStringLiteral(""));
    const QVariant uno(1), menosUno(-1);
    // The fields are looked up once; a field the table lacks is left out.
    auto campo = [&memReporte](const char *nombre) {
      return memReporte.FindField(QString::fromLatin1(nombre));
    };
    TField *seleccionado = campo("Seleccionado"), *tipoAudio = campo("TipoAudio"),
           *fecha = campo("Fecha"), *fechaFin = campo("FechaFin"), *durAire = campo("DurAire"),
           *clave = campo("Clave"), *titulo = campo("Titulo"), *descripcion = campo("Descripcion"),
           *fuente = campo("Fuente"), *id = campo("ID");
    auto asigna = [](TField *f, const QVariant &valor) {
      if (f)
        f->SetValue(valor);
    };
    memReporte.Reserva(memReporte.RecordCount() + int(huecos.size()));
    for (const HuecoLocucion &h : huecos) {
      memReporte.Append();
      asigna(seleccionado, uno);
      asigna(tipoAudio, menosUno);
      asigna(fecha, QVariant::fromValue(h.inicio));
      asigna(fechaFin, QVariant::fromValue(h.fin));
      asigna(durAire, QVariant::fromValue(FechaHora::deMs(h.inicio.msHasta(h.fin))));
      asigna(clave, vacio);
      asigna(titulo, locucion);
      asigna(descripcion, locucion);
      asigna(fuente, locucion);
      asigna(id, menosUno);
      memReporte.Post();
    }
  }
  memReporte.Ordena({QStringLiteral("Fecha"), QStringLiteral("ID")});
}

bool MuestraReporte(TKvnMemTable &memReporte, const OpcionesReporte &o,
                    const ConectorCabina &conecta) {
  if (!o.comerciales && !o.otrosAudios && !o.locuciones) {
    MuestraError(QStringLiteral("No se ha seleccionado el tipo de audio a desplegar."));
    return false;
  }
  CursorEsperaEnAlcance cursor;
  const std::unique_ptr<TKvnConexion> conexion = conecta();
  if (!conexion)
    return false;
  const QSqlDatabase db = conexion->db();

  LlenaMemoria(memReporte, db, SQLReporte(o), QStringLiteral("Cargando datos ..."), true, false,
               true);
  if (o.locuciones) {
    QList<HuecoLocucion> huecos;
    {
      auto qry = AbreQuery(db, SQLLocuciones(o));
      huecos = BuscaHuecos(*qry, InicioRango(o));
    }
    AgregaFilasLocucion(memReporte, huecos);
  }
  memReporte.First();
  return true;
}
