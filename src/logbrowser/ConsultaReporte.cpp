#include "logbrowser/ConsultaReporte.h"

#include "common/Errores.h"
#include "hilos/KvnProgreso.h"
#include "reportdb/ConexionCabina.h"
#include "reportdb/NombresReporte.h"
#include "texto/Formatos.h"
#include "texto/KvnStrings.h"

#include <QElapsedTimer>

#include <QSqlDriver>
#include <QSqlField>

#include <algorithm>

// Every month's SELECT uses this one list, since UNION ALL matches columns by position and the
// outer ORDER BY needs Fecha and ID in it. TIMEDIFF yields NULL when fechafin is NULL, and the
// duration then comes from duracion.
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
  // The parentheses keep an OR inside one condition from mixing with the ANDs that join them.
  condiciones += u'(' + condicion + u')';
}

FechaHora InicioRango(const OpcionesReporte &o) {
  return FechaHora::de(o.desde);
}

// Exclusive end, so the last day counts whole: choosing just 3 March gives Fecha >= 3 March and
// Fecha < 4 March, whatever the time of the event.
FechaHora FinRango(const OpcionesReporte &o) {
  return FechaHora::de(o.hasta).masDias(1);
}

QString CondicionRango(FechaHora d1, FechaHora d2) {
  // The day after 31/12/9999 is no date the server reads ('10000-01-01' compares as nothing):
  // the range then ends with the calendar's last second.
  if (d2.fecha().year() > 9999)
    return QStringLiteral("Fecha >= ") + SQLFecha(d1) +
           QStringLiteral(" AND Fecha <= '9999-12-31 23:59:59.999999'");
  return QStringLiteral("Fecha >= ") + SQLFecha(d1) + QStringLiteral(" AND Fecha < ") +
         SQLFecha(d2);
}

QString CondicionesReporte(const OpcionesReporte &o, const QString &literalClave) {
  QString condiciones;
  AgregaCondicion(condiciones, CondicionRango(InicioRango(o), FinRango(o)));
  // literalClave must already be a quoted SQL literal, as LiteralTextoConexion returns it. Without
  // one the key is quoted by SQLTexto, which knows nothing of the connection.
  if (!o.clave.isEmpty())
    AgregaCondicion(condiciones, QStringLiteral("Clave = ") +
                                     (literalClave.isEmpty() ? SQLTexto(o.clave) : literalClave));
  AgregaCondicion(condiciones, QStringLiteral("Tipo = 1"));
  QString tipos;
  if (o.comerciales)
    tipos += QStringLiteral("2,7");
  if (o.otrosAudios) {
    if (!tipos.isEmpty())
      tipos += u',';
    tipos += QStringLiteral("1,3,4,5,6,8");
  }
  // With both options on, the list is 2,7,1,3,4,5,6,8. With neither, as when just the gaps are
  // wanted, -2, which is in neither list, stands in because an empty IN () is not valid SQL.
  AgregaCondicion(condiciones, QStringLiteral("TipoAudio IN (") +
                                   (tipos.isEmpty() ? QStringLiteral("-2") : tipos) + u')');
  return condiciones;
}

QString SubSelectMes(const QString &tabla, const QString &condiciones) {
  return QStringLiteral("(SELECT ") + ListaSelectReporte() + QStringLiteral("\n FROM ") + tabla +
         QStringLiteral("\n WHERE ") + condiciones + u')';
}

namespace {

// The first day of every month of the chosen days, in order.
QList<FechaHora> MesesDelRango(FechaHora d1, FechaHora d2) {
  QList<FechaHora> meses;
  // Walks day by day and adds a month when it changes. From 30 January to 2 February, d2 is 3
  // February and the result is 1 January and 1 February. As d2 is excluded, a range that ends on
  // 31 January does not bring in February.
  for (FechaHora dia = d1; dia < d2; dia = dia.masDias(1)) {
    const QDate f = dia.fecha();
    const FechaHora mes = FechaHora::de(f.year(), f.month(), 1);
    if (meses.isEmpty() || meses.last() != mes)
      meses << mes;
  }
  return meses;
}

// The conditions of an aired event for the gap search.
const char *const condicionesAlAire = "       (Tipo = 1) AND\n"
                                      "       (TipoAudio <> 0) AND\n"
                                      "       (Fuente <> \"BOTONES\")";

// Each month's table holds only its own rows, so the months cannot repeat a row: UNION ALL
// spares the server a sort and a duplicate search; the outer ORDER BY gives the order.
QString UneMeses(const QStringList &tablas, const std::function<QString(const QString &)> &sub) {
  QString sql;
  for (const QString &tabla : tablas) {
    if (!sql.isEmpty())
      sql += QStringLiteral(" UNION ALL ");
    sql += sub(tabla);
  }
  return sql;
}

} // namespace

QStringList TablasDelRango(FechaHora d1, FechaHora d2) {
  QStringList tablas;
  for (FechaHora mes : MesesDelRango(d1, d2))
    tablas << NombreTablaReporte(mes);
  return tablas;
}

// Needs at least one table: with none, only the ORDER BY would be left. LeeReporteEnCabina returns
// before this call in that case.
QString SQLReporte(const QStringList &tablas, const QString &condiciones) {
  return UneMeses(tablas, [&](const QString &t) { return SubSelectMes(t, condiciones); }) +
         QStringLiteral("\nORDER BY Fecha, ID");
}

QString SQLReporte(const OpcionesReporte &o) {
  return SQLReporte(TablasDelRango(InicioRango(o), FinRango(o)), CondicionesReporte(o));
}

// Takes neither the key nor the chosen audio types: an event the user filtered out of the report
// still fills air time and must not show up as a gap.
QString SubSelectLocuciones(const QString &tabla, FechaHora d1, FechaHora d2) {
  return QStringLiteral("(SELECT  ID, Fecha, fechafin\n FROM ") + tabla +
         QStringLiteral("\n WHERE (") + CondicionRango(d1, d2) + QStringLiteral(") AND  \n") +
         QLatin1String(condicionesAlAire) + u')';
}

QString SQLLocuciones(const QStringList &tablas, FechaHora d1, FechaHora d2) {
  return UneMeses(tablas, [&](const QString &t) { return SubSelectLocuciones(t, d1, d2); }) +
         QStringLiteral(" ORDER BY Fecha, ID");
}

QString SQLLocuciones(const OpcionesReporte &o) {
  const FechaHora d1 = InicioRango(o), d2 = FinRango(o);
  return SQLLocuciones(TablasDelRango(d1, d2), d1, d2);
}

// Gives one row at most: the end of the latest-starting event before d1 that has an end recorded.
// ID decides between equal start times.
QString SQLFinAnterior(const QString &tabla, FechaHora d1) {
  return QStringLiteral("SELECT fechafin\n FROM ") + tabla + QStringLiteral("\n WHERE (Fecha < ") +
         SQLFecha(d1) + QStringLiteral(") AND (fechafin IS NOT NULL) AND\n") +
         QLatin1String(condicionesAlAire) +
         QStringLiteral("\n ORDER BY Fecha DESC, ID DESC LIMIT 1");
}

QString LiteralTextoConexion(const QSqlDatabase &conexion, const QString &texto) {
  const QString driver = conexion.driverName();
  if ((driver == QStringLiteral("QMYSQL") || driver == QStringLiteral("QMARIADB")) &&
      conexion.isOpen()) {
    // The MySQL driver escapes bytes with the client library's own routine, which reads the
    // server's mode: backslashes are escaped only when the server takes them as escapes.
    QSqlField campo{QString(), QMetaType(QMetaType::QByteArray)};
    campo.setValue(texto.toUtf8());
    return conexion.driver()->formatValue(campo);
  }
  QSqlField campo{QString(), QMetaType(QMetaType::QString)};
  campo.setValue(texto);
  return conexion.driver()->formatValue(campo);
}

QString MensajeMesSinTabla(FechaHora mes) {
  return QStringLiteral("No hay registro de transmisiones de ") +
         Formatos::FormateaFechaHora(QStringLiteral("mmmm"), mes) + QStringLiteral(" de ") +
         QString::number(mes.fecha().year()) + QStringLiteral(" en la cabina.");
}

QString MensajeDiasSinEventos(const DiasSinEventos &dias) {
  const auto dia = [](QDate d) { return d.toString(QStringLiteral("dd/MM/yyyy")); };
  QString cuando = QStringLiteral("el ") + dia(dias.desde);
  if (dias.desde != dias.hasta)
    cuando = QStringLiteral("del ") + dia(dias.desde) + QStringLiteral(" al ") + dia(dias.hasta);
  return QStringLiteral("No hay eventos al aire en el registro de la cabina ") + cuando +
         (dias.desde == dias.hasta
              ? QStringLiteral(": ese día no se buscaron huecos de locución.")
              : QStringLiteral(": en esos días no se buscaron huecos de locución."));
}

QList<HuecoLocucion> BuscaHuecos(TDataSet &eventos, FechaHora finAnterior, FechaHora d1,
                                 FechaHora d2, QList<DiasSinEventos> *vacios) {
  QList<HuecoLocucion> huecos;
  const TField *fecha = eventos.FieldByName(QStringLiteral("Fecha"));
  const TField *fin = eventos.FieldByName(QStringLiteral("fechafin"));
  const auto hueco = [&huecos](FechaHora desde, FechaHora hasta) {
    if (SegundosHaciaAbajo(desde.msHasta(hasta)) >= 5)
      huecos.append({desde, hasta});
  };
  // The first day not yet seen to have an event.
  QDate sinVer = d1.fecha();
  // A day that what is on the air runs into is not empty.
  const auto cubiertos = [&] {
    if (FechaHora::de(sinVer) < finAnterior)
      sinVer = std::max(sinVer, finAnterior.masMs(-1).fecha().addDays(1));
  };
  const auto saltaDiasVacios = [&](QDate hasta) {
    cubiertos();
    if (sinVer >= hasta)
      return;
    // What ran on the air up to the first empty day ends there; nothing is known after it.
    if (finAnterior < FechaHora::de(sinVer))
      hueco(finAnterior, FechaHora::de(sinVer));
    if (vacios)
      vacios->append({sinVer, hasta.addDays(-1)});
    finAnterior = std::max(finAnterior, FechaHora::de(hasta));
  };
  for (eventos.First(); !eventos.Eof(); eventos.Next()) {
    if (fecha->IsNull())
      continue;
    const FechaHora inicio = fecha->AsFechaHora();
    saltaDiasVacios(inicio.fecha());
    sinVer = std::max(sinVer, inicio.fecha().addDays(1));
    if (finAnterior < inicio)
      hueco(finAnterior, inicio);
    // A short event inside a long one does not end what is on air: keep the latest end.
    if (!fin->IsNull())
      finAnterior = std::max(finAnterior, fin->AsFechaHora());
  }
  // Days after the last event: no gap is listed after it, but they are named.
  cubiertos();
  if (vacios && sinVer < d2.fecha())
    vacios->append({sinVer, d2.fecha().addDays(-1)});
  return huecos;
}

void AgregaFilasLocucion(TKvnMemTable &memReporte, const QList<HuecoLocucion> &huecos) {
  {
    ControlesSuspendidos suspendidos(memReporte);
    const QVariant locucion(QStringLiteral("LOCUCIÓN"));
    const QVariant vacio(QStringLiteral(""));
    const QVariant cero(0), uno(1), menosUno(-1);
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
      asigna(seleccionado, h.inicio.msHasta(h.fin) > kHuecoMarcadoMaximoMs ? cero : uno);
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

namespace {

bool ExisteTablaMes(const QSqlDatabase &conexion, FechaHora mes) {
  return ExisteTabla(conexion, NombreBDReporte(mes), NombreTablaMes(mes));
}

// Where the gap search starts: the end of the last aired event that started before D1, looked
// up in D1's month and else in the month before, when it ends after D1; else D1.
FechaHora InicioBusquedaHuecos(const QSqlDatabase &conexion, FechaHora d1) {
  const QDate dia = d1.fecha();
  const QDate mes(dia.year(), dia.month(), 1);
  // The earlier month matters mostly when d1 falls early in its month: for the 1st, d1's own table
  // has no rows before it. addMonths also crosses the year, from January to December.
  for (const QDate m : {mes, mes.addMonths(-1)}) {
    const FechaHora f = FechaHora::de(m);
    // A query on a table that does not exist would fail, and a missing month is normal here.
    if (!ExisteTablaMes(conexion, f))
      continue;
    auto qry = AbreQuery(conexion, SQLFinAnterior(NombreTablaReporte(f), d1));
    qry->First();
    // The first month with a match settles the search. If that event ended at 00:03 of d1's day,
    // the gaps are sought from 00:03; if it ended at 23:58 the day before, from d1 itself.
    if (!qry->Eof())
      return std::max(d1, qry->Field(0)->AsFechaHora());
  }
  return d1;
}

} // namespace

// Returns an empty text when the key is acceptable. QString holds UTF-16, where characters above
// U+FFFF take two surrogates, so finding one surrogate is enough to reject the key.
QString MotivoClaveRechazada(const QString &clave) {
  for (const QChar c : clave)
    if (c.isSurrogate())
      return QStringLiteral("La clave «") + clave +
             QStringLiteral("» tiene caracteres que la cabina no guarda, como los emojis: "
                            "ningún evento puede tenerla. Escríbala sin ellos.");
  return {};
}

namespace {

// The stretches of `dias` that fall in months with a table, as messages: the months without one
// are named on their own.
QStringList DiasSinEventosEnTablas(const QList<DiasSinEventos> &dias,
                                   const QList<FechaHora> &mesesSinTabla) {
  QStringList mensajes;
  const auto conTabla = [&](QDate d) {
    return !mesesSinTabla.contains(FechaHora::de(d.year(), d.month(), 1));
  };
  for (const DiasSinEventos &tramo : dias) {
    std::optional<DiasSinEventos> actual;
    for (QDate d = tramo.desde; d <= tramo.hasta; d = d.addDays(1)) {
      if (!conTabla(d)) {
        if (actual)
          mensajes << MensajeDiasSinEventos(*actual);
        actual.reset();
        continue;
      }
      if (actual)
        actual->hasta = d;
      else
        actual = DiasSinEventos{d, d};
    }
    if (actual)
      mensajes << MensajeDiasSinEventos(*actual);
  }
  return mensajes;
}

QStringList LeeReporteEnCabina(TKvnMemTable &memReporte, const OpcionesReporte &o,
                               const QSqlDatabase &conexion, QStringList *diasSinEventos) {
  const FechaHora d1 = InicioRango(o), d2 = FinRango(o);
  QStringList tablas, avisos;
  QList<FechaHora> mesesSinTabla;
  for (FechaHora mes : MesesDelRango(d1, d2)) {
    if (ExisteTablaMes(conexion, mes)) {
      tablas << NombreTablaReporte(mes);
    } else {
      avisos << MensajeMesSinTabla(mes);
      mesesSinTabla << mes;
    }
  }
  if (tablas.isEmpty()) {
    // Nothing to read: the grid shows no rows rather than another range's.
    if (memReporte.Active())
      memReporte.EmptyTable();
    return avisos;
  }

  const QString literalClave =
      o.clave.isEmpty() ? QString() : LiteralTextoConexion(conexion, o.clave);
  LlenaMemoria(memReporte, conexion, SQLReporte(tablas, CondicionesReporte(o, literalClave)),
               QStringLiteral("Cargando datos…"), true, false, true);
  if (o.locuciones) {
    QList<HuecoLocucion> huecos;
    QList<DiasSinEventos> vacios;
    {
      auto qry = AbreQuery(conexion, SQLLocuciones(tablas, d1, d2));
      huecos = BuscaHuecos(*qry, InicioBusquedaHuecos(conexion, d1), d1, d2, &vacios);
    }
    AgregaFilasLocucion(memReporte, huecos);
    if (diasSinEventos)
      *diasSinEventos = DiasSinEventosEnTablas(vacios, mesesSinTabla);
  }
  memReporte.First();
  return avisos;
}

} // namespace

QStringList LeeReporte(TKvnMemTable &memReporte, const OpcionesReporte &o,
                       const QSqlDatabase &conexion, QStringList *diasSinEventos) {
  const QString motivo = MotivoClaveRechazada(o.clave);
  if (!motivo.isEmpty())
    throw EKvnError(QStringLiteral("EKvnError"), motivo);
  QElapsedTimer reloj;
  reloj.start();
  try {
    return LeeReporteEnCabina(memReporte, o, conexion, diasSinEventos);
  } catch (const std::exception &) {
    // A booth that stopped answering fails the statement at the read timeout with whatever
    // the driver makes of the cut (even "no rows"): if a new connection gets no greeting
    // either, that is what the user is told.
    const int segundos = int(reloj.elapsed() / 1000);
    if (SondeaCabina(conexion.hostName(), conexion.port(), EsperaCabina()) ==
        RespuestaCabina::NoResponde)
      throw EKvnError(QStringLiteral("EDatabaseError"),
                      MensajeCabinaSinRespuesta(conexion.hostName(), qMax(1, segundos)));
    throw;
  }
}

bool MuestraReporte(TKvnMemTable &memReporte, const OpcionesReporte &o,
                    const ConectorCabina &conecta, QStringList *avisos,
                    QList<AvisoUsuario> *mensajes) {
  const auto avisa = [mensajes](const QString &texto) {
    if (mensajes)
      mensajes->append({IconoDialogo::Error, texto});
  };
  if (!o.comerciales && !o.otrosAudios && !o.locuciones) {
    avisa(QStringLiteral("No se ha seleccionado el tipo de audio a desplegar."));
    return false;
  }
  if (const QString motivo = MotivoClaveRechazada(o.clave); !motivo.isEmpty()) {
    avisa(motivo);
    return false;
  }
  CursorEsperaEnAlcance cursor;
  const std::unique_ptr<TKvnConexion> conexion = conecta();
  if (!conexion)
    return false;
  QStringList dias;
  const QStringList meses = LeeReporte(memReporte, o, conexion->db(), &dias);
  if (!meses.isEmpty() || !dias.isEmpty())
    avisa(QStringList(meses + dias).join(u'\n'));
  if (avisos)
    *avisos = meses;
  return true;
}

QString EncabezadoReporte(const ConsultaMostrada &c) {
  const auto dia = [](const QDate &d) { return d.toString(QStringLiteral("dd/MM/yyyy")); };
  QString texto = c.estacion + QStringLiteral(", ");
  // One day gives "Station, 05/03/2024"; several give "Station, del 05/03/2024 al 07/03/2024".
  if (c.opciones.desde == c.opciones.hasta)
    return texto + dia(c.opciones.desde);
  return texto + QStringLiteral("del ") + dia(c.opciones.desde) + QStringLiteral(" al ") +
         dia(c.opciones.hasta);
}
