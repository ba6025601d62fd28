/*
 * Turns a catalogue's chosen rows and columns into display text, an Excel workbook and the fixed
 * texts of the printed listing. ExportaExcel builds the workbook under a temporary name, closes it
 * and only then moves it over the destination; failures to create, close or replace it leave
 * through Falla as an EKvnError. The listing's left footer comes from a text shared by the whole
 * process, so AsignaSitioListado has to run before PreparaListado for it to appear.
 */
#include "forms/ui/SalidasCatalogo.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>

#include "common/Errores.h"
#include "datos/TDataSet.h"
#include "registro/ErrorSistema.h"
#include "registro/kvnDebugUtils.h"
#include "texto/Formatos.h"

namespace {

// What the workbook library's error means, in Spanish; its own English goes to the log.
QString TextoErrorXlsx(lxw_error e) {
  EscribeLog(QStringLiteral("libxlsxwriter: ") + QString::fromUtf8(lxw_strerror(e)));
  switch (e) {
  case LXW_ERROR_CREATING_XLSX_FILE:
    return QStringLiteral("no se pudo crear el archivo; revise que la carpeta exista y que se "
                          "pueda escribir en ella");
  case LXW_ERROR_CREATING_TMPFILE:
  case LXW_ERROR_READING_TMPFILE:
    return QStringLiteral("no se pudo usar un archivo temporal; revise el espacio libre en disco");
  case LXW_ERROR_ZIP_FILE_OPERATION:
  case LXW_ERROR_ZIP_FILE_ADD:
    return QStringLiteral("no se pudo escribir el libro; revise el espacio libre en disco");
  case LXW_ERROR_MEMORY_MALLOC_FAILED:
    return QStringLiteral("memoria insuficiente");
  default:
    return QStringLiteral("la biblioteca de libros de Excel falló (código %1)").arg(int(e));
  }
}

} // namespace

namespace {

// Built on first use, so it doesn't depend on the initialization order of other statics. Returning
// a reference lets one function serve both reading and assigning.
QString &Sitio() {
  static QString sitio;
  return sitio;
}

// Throws, so callers need no return after it and their local objects do the cleanup.
[[noreturn]] void Falla(const QString &archivo, const QString &motivo) {
  throw EKvnError(QStringLiteral("EExportError"),
                  QStringLiteral("No fue posible generar el archivo %1: %2").arg(archivo, motivo));
}

// A sheet name Excel accepts: at most 31 characters, none of []:*?/\.
QString NombreHoja(QString nombre) {
  static const QString prohibidos = QStringLiteral("[]:*?/\\");
  for (QChar &c : nombre)
    if (prohibidos.contains(c))
      c = u'_';
  // Trimmed after the cut, since cutting at 31 can leave a space at the end. "Ventas 1/2" becomes
  // "Ventas 1_2", and a name with nothing left becomes "Hoja1".
  nombre = nombre.left(31).trimmed();
  return nombre.isEmpty() ? QStringLiteral("Hoja1") : nombre;
}

lxw_datetime FechaExcel(const FechaHora &v) {
  const QDate f = v.fecha();
  const QTime h = v.hora();
  // Seconds carry the milliseconds as a fraction: 5 s and 250 ms give 5.25.
  return {f.year(), f.month(), f.day(), h.hour(), h.minute(), h.second() + h.msec() / 1000.0};
}

// Closes the workbook on every path (closing is also what writes it).
struct Libro {
  lxw_workbook *wb;
  explicit Libro(lxw_workbook *w) : wb(w) {}
  // The library frees the workbook even when closing fails, so the pointer is cleared to keep the
  // destructor from closing it again.
  lxw_error Cierra() {
    lxw_error e = workbook_close(wb);
    wb = nullptr;
    return e;
  }
  ~Libro() {
    if (wb)
      workbook_close(wb);
  }
};

} // namespace

QString SitioListado() {
  return Sitio();
}

void AsignaSitioListado(const QString &sitio) {
  Sitio() = sitio;
}

// `fila` and `columna` are positions in the lists `filas` and `columnas`, not dataset positions;
// both are translated here. A null value gives empty text, without a currency sign.
QString ContenidoCatalogo::Texto(int fila, int columna) const {
  const Columna &c = columnas.at(columna);
  const QVariant v = datos->ValorEn(filas.at(fila), c.campo);
  if (!v.isValid())
    return {};
  if (c.tipo == TipoColumna::Moneda && v.canConvert<double>())
    return QStringLiteral("$") + Formatos::FormateaNumero(v.toDouble(), 2);
  return TextoDeValor(datos->Field(c.campo)->DataType(), v);
}

bool ContenidoCatalogo::AlineaDerecha(int columna) const {
  const Columna &c = columnas.at(columna);
  const TipoCampo t = datos->Field(c.campo)->DataType();
  return c.tipo == TipoColumna::Moneda || t == TipoCampo::Entero || t == TipoCampo::Flotante;
}

// The destination isn't touched until the workbook is complete, so an error while building it
// leaves an existing file as it was.
void ExportaExcel(const ContenidoCatalogo &contenido, const QString &archivo, const QString &hoja) {
  const QFileInfo destino(archivo);
  // The workbook goes to a fresh name beside the destination, then replaces it.
  QString temporal;
  {
    // Staying in the destination's folder keeps the final rename within one file system.
    QTemporaryFile t(destino.absolutePath() + QStringLiteral("/.") + destino.fileName() +
                     QStringLiteral(".XXXXXX"));
    // The file must outlive this block, which only reserves a unique name and closes the handle
    // before the library opens the path. From then on `limpieza` is responsible for deleting it.
    t.setAutoRemove(false);
    if (!t.open())
      Falla(archivo, ResumenTextoSistema(t.errorString()));
    temporal = t.fileName();
  }
  // Declared before `libro`, so it is destroyed after it: on an exception the workbook is closed
  // first and its file removed afterwards.
  struct Borra {
    QString archivo;
    ~Borra() {
      if (!archivo.isEmpty())
        QFile::remove(archivo);
    }
  } limpieza{temporal};

  const QByteArray ruta = QFile::encodeName(temporal);
  lxw_workbook_options opciones{};
  opciones.constant_memory = LXW_FALSE;
  // Kept in a named variable because `opciones` holds only a pointer into it, which has to be
  // valid when workbook_new_opt reads it.
  const QByteArray carpetaTemporal = QFile::encodeName(QDir::tempPath());
  opciones.tmpdir = const_cast<char *>(carpetaTemporal.constData());
  Libro libro(workbook_new_opt(ruta.constData(), &opciones));
  if (!libro.wb)
    Falla(archivo, QStringLiteral("no se pudo crear el libro"));
  lxw_worksheet *ws = workbook_add_worksheet(libro.wb, NombreHoja(hoja).toUtf8().constData());
  lxw_format *negrita = workbook_add_format(libro.wb);
  format_set_bold(negrita);
  lxw_format *fecha = workbook_add_format(libro.wb);
  format_set_num_format(fecha, "dd/mm/yyyy");
  lxw_format *fechaHora = workbook_add_format(libro.wb);
  format_set_num_format(fechaHora, "dd/mm/yyyy hh:mm:ss");
  lxw_format *hora = workbook_add_format(libro.wb);
  format_set_num_format(hora, "hh:mm:ss");
  lxw_format *moneda = workbook_add_format(libro.wb);
  format_set_num_format(moneda, "$#,##0.00");

  const int nColumnas = int(contenido.columnas.size());
  // Longest text of each column in characters, caption included; it sets the column widths once
  // all rows are written.
  QList<int> anchos(nColumnas, 0);
  for (int c = 0; c < nColumnas; ++c) {
    const QString &t = contenido.columnas.at(c).encabezado;
    anchos[c] = int(t.size());
    worksheet_write_string(ws, 0, lxw_col_t(c), t.toUtf8().constData(), negrita);
  }
  for (int f = 0; f < contenido.filas.size(); ++f) {
    // Row 0 holds the captions, so the first record goes to row 1.
    const lxw_row_t fila = lxw_row_t(f + 1);
    for (int c = 0; c < nColumnas; ++c) {
      const auto &col = contenido.columnas.at(c);
      const TField *campo = contenido.datos->Field(col.campo);
      const QVariant v = contenido.datos->ValorEn(contenido.filas.at(f), col.campo);
      // The width is measured on the formatted text even when the cell gets a number or a date,
      // because the formatted form is what has to fit.
      const QString texto = contenido.Texto(f, c);
      anchos[c] = std::max(anchos[c], int(texto.size()));
      // A null leaves the cell blank instead of writing a zero.
      if (!v.isValid())
        continue;
      const lxw_col_t columna = lxw_col_t(c);
      switch (campo->DataType()) {
      case TipoCampo::Entero:
      case TipoCampo::Flotante:
        // Written as a number so that Excel can calculate with it; the currency sign comes only
        // from the cell format.
        worksheet_write_number(ws, fila, columna, v.toDouble(),
                               col.tipo == TipoColumna::Moneda ? moneda : nullptr);
        break;
      case TipoCampo::Fecha:
      case TipoCampo::FechaHora: {
        lxw_datetime dt = FechaExcel(v.value<FechaHora>());
        // A date-time field in a column defined as Fecha shows just the date, though the cell's
        // value still includes the time.
        const bool soloFecha =
            campo->DataType() == TipoCampo::Fecha || col.tipo == TipoColumna::Fecha;
        worksheet_write_datetime(ws, fila, columna, &dt, soloFecha ? fecha : fechaHora);
        break;
      }
      // Six in the morning is written as 0.25.
      case TipoCampo::Hora:
        // A time of day is the fraction of the day, as the workbook keeps times.
        worksheet_write_number(ws, fila, columna,
                               double(v.value<FechaHora>().ms()) / double(FechaHora::msPorDia),
                               hora);
        break;
      default:
        // 32767 characters is Excel's limit for a cell, and the library rejects a longer string,
        // which would leave the cell empty.
        worksheet_write_string(ws, fila, columna, texto.left(32767).toUtf8().constData(), nullptr);
        break;
      }
    }
  }
  // Two characters of slack, then held between 6 and 80: a longest text of 3 gives 6, one of 10
  // gives 12 and one of 200 gives 80.
  for (int c = 0; c < nColumnas; ++c)
    worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::clamp(anchos[c] + 2, 6, 80), nullptr);
  worksheet_freeze_panes(ws, 1, 0);

  // Closing writes the file, so it has to precede the permissions and the rename, and disk errors
  // show up here.
  if (const lxw_error e = libro.Cierra(); e != LXW_NO_ERROR)
    Falla(archivo, TextoErrorXlsx(e));
  // The temporary name was made private to its owner (0600); the workbook is a document of
  // the folder like the affidavits beside it, readable by the others.
  if (!QFile::setPermissions(temporal, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ReadGroup | QFileDevice::ReadOther))
    Falla(archivo, QStringLiteral("no se pudieron asignar sus permisos"));
  const QByteArray final = QFile::encodeName(archivo);
  // Renaming over a file replaces it in one step; where that is refused, the old one goes first.
  if (std::rename(ruta.constData(), final.constData()) != 0 &&
      !(QFile::remove(archivo) && std::rename(ruta.constData(), final.constData()) == 0))
    Falla(archivo, QStringLiteral("no se pudo reemplazar el archivo"));
  // The temporary name no longer exists after the rename; emptying the path disarms the cleanup.
  limpieza.archivo.clear();
}

TextosListado PreparaListado(const QString &plural, const QDate &hoy) {
  TextosListado t;
  t.titulo = QStringLiteral("Catálogo de ") + plural;
  t.pieIzquierdo = SitioListado();
  t.pieCentro = QStringLiteral("Impreso el ") + hoy.toString(QStringLiteral("dd/MM/yyyy"));
  // The placeholders stay unfilled here, as the page number and the total are known only when the
  // listing is painted.
  t.piePlantilla = QStringLiteral("Página %1 de %2");
  return t;
}
