#include "clips/CortadorFedato.h"

#include "archivos/EjecutaYEspera.h"
#include "archivos/kvnUtils.h"
#include "clips/CacheGrabaciones.h"
#include "clips/FedatosUtils.h"
#include "clips/HerramientaMp4Box.h"
#include "clips/MP4BoxParams.h"
#include "clips/RegistroFFmpeg.h"
#include "common/CarpetaPrograma.h"
#include "hilos/Cancelacion.h"
#include "mp4box/OrdenMp4Box.h"
#include "registro/kvnDebugUtils.h"
#include "texto/Extension.h"
#include "texto/KvnStrings.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString salto = QStringLiteral("\n");
const QString sangria = QStringLiteral("  ");

const QString errorIniciar =
    QStringLiteral("Ocurrió un error al generar los archivos.") + salto +
    QStringLiteral("  Revise que tenga acceso a los archivos de ") + salto +
    QStringLiteral("  Korvan Grabalia y que tenga permisos de escritura en la carpeta destino.");

QString ErrorGenerar(const QString &destino) {
  return QStringLiteral("Ocurrió un error al generar el archivo: \"") + destino +
         QStringLiteral("\".");
}

// The tool's own first error line, for the message, with FFmpeg's English in Spanish; the log
// keeps the whole output.
QString PrimeraLinea(const QString &texto) {
  for (const QString &linea : texto.split(u'\n'))
    if (!linea.trimmed().isEmpty())
      return linea.trimmed();
  return {};
}

QString ConLineaDeError(const QString &mensaje, const QString &salidaError) {
  const QString linea = ResumenFFmpeg(PrimeraLinea(salidaError));
  return linea.isEmpty() ? mensaje : mensaje + salto + sangria + linea;
}

CorteHecho Falla(TipoErrorFedato tipo, const QString &mensaje) {
  CorteHecho c;
  c.error = tipo;
  c.mensaje = mensaje;
  return c;
}

// As for a clip tool process: an interruption signal or abandoned work stops the run.
bool Interrumpido() {
  return SenalRecibida() != 0 || TrabajoAbandonado();
}

// Our library, in this process: the stretch is cut straight from the recordings, the tags given
// as values.
class Propio : public CortadorFedato {
public:
  bool Etiqueta() const override { return true; }

  CorteHecho Corta(const PlanFedato &plan, const QString &salida, const QString &destino,
                   const QString &temporal, const QMap<QString, QString> &etiquetas,
                   CacheGrabaciones &grabaciones) override {
    const QString exe = MP4BoxExePath();
    const QString linea = LineaRegistro(plan, exe, salida, temporal);
    if (ModoDebug())
      EscribeLog(linea);
    if (Interrumpido())
      return Falla(TipoErrorFedato::Cancelado, ErrorGenerar(destino));
    PreparaMp4BoxEnProceso();
    CorteMp4Box corte;
    for (const TramoFedato &t : plan.tramos)
      corte.fuentes.push_back(QFile::encodeName(t.archivo).toStdString());
    corte.inicio = plan.InicioCorte();
    corte.fin = double(plan.corteFin);
    corte.salida = QFile::encodeName(salida).toStdString();
    for (auto it = etiquetas.cbegin(); it != etiquetas.cend(); ++it)
      corte.etiquetas.emplace_back(it.key().toStdString(), it.value().toStdString());
    // No event is handled here: a window's thread that cut in place could be re-entered by a
    // second press. A signal or an abandoned job is seen through Interrumpido().
    const CorteHechoMp4Box r = CortaMp4Box(corte);
    if (Interrumpido()) {
      // The cut cannot be stopped half-way: what it wrote is removed instead.
      QFile::remove(salida);
      return Falla(TipoErrorFedato::Cancelado, ErrorGenerar(destino));
    }
    if (r.codigo != 0 || !QFileInfo(salida).isFile()) {
      const QString error = QStringLiteral("mp4box: ") + QString::fromUtf8(r.error).trimmed();
      EscribeLog(linea + QStringLiteral(" (código de salida ") + QString::number(r.codigo) +
                 QStringLiteral(": ") + error + QStringLiteral(")"));
      return Falla(TipoErrorFedato::Herramienta, ConLineaDeError(ErrorGenerar(destino), error));
    }
    CorteHecho c;
    c.origen = Origen(plan, grabaciones);
    c.decodificado = DuracionContenedor{true, r.audio.segundos, r.audio.cuadro, 0};
    return c;
  }

private:
  // The length the cut is checked against: the recording's, or the recordings' in a row.
  static DuracionContenedor Origen(const PlanFedato &plan, CacheGrabaciones &grabaciones) {
    DuracionContenedor total;
    for (const TramoFedato &t : plan.tramos) {
      const DuracionContenedor d = grabaciones.Contenedor(t.archivo);
      if (!d.valida)
        return {};
      if (!total.valida)
        total = d;
      else
        total.segundos += d.segundos;
    }
    return total;
  }

  // The cut as the tool's command line would say it: one recording with the split template,
  // several as the recordings in order.
  static QString LineaRegistro(const PlanFedato &plan, const QString &exe, const QString &salida,
                               const QString &temporal) {
    QString linea = QStringLiteral("FedatosUtils.ObtenerFedatoGrabalia Separar archivos: ") + exe +
                    QStringLiteral(" ");
    if (plan.tramos.size() == 1)
      return linea + LlenaPlantillaSplit(MP4BoxSplitParams(), plan.Tiempos(),
                                         plan.tramos.first().archivo, salida, temporal);
    linea += QStringLiteral("-splitx ") + plan.Tiempos();
    for (const TramoFedato &t : plan.tramos)
      linea += QStringLiteral(" \"") + t.archivo + QStringLiteral("\"");
    return linea + QStringLiteral(" -out \"") + salida + QStringLiteral("\"");
  }
};

void RegistraFallo(const QString &linea, const ResultadoProceso &r) {
  QString texto = linea;
  if (r.iniciado && !r.correcto)
    texto += QStringLiteral(" (código de salida ") + QString::number(r.codigoSalida) +
             (r.salidaError.isEmpty() ? QString() : QStringLiteral(": ") + r.salidaError) +
             QStringLiteral(")");
  EscribeLog(texto);
}

// Another tool (GPAC's MP4Box) run as a process through the templates: the recordings joined
// two at a time into the run's temporary folder, then the cut. Its clips stay untagged.
class Plantillas : public CortadorFedato {
public:
  explicit Plantillas(QString exe) : exe_(std::move(exe)) {}
  bool Etiqueta() const override { return false; }

  CorteHecho Corta(const PlanFedato &plan, const QString &salida, const QString &destino,
                   const QString &temporal, const QMap<QString, QString> &,
                   CacheGrabaciones &grabaciones) override {
    const QString carpeta = ConSeparadorFinal(temporal);
    QString origen = plan.tramos.first().archivo;
    if (plan.tramos.size() > 1) {
      CorteHecho union_ = Une(plan, carpeta, origen);
      if (!union_.Correcto())
        return union_;
    }
    const QString plantilla = MP4BoxSplitParams();
    const QString linea = QStringLiteral("FedatosUtils.ObtenerFedatoGrabalia Separar archivos: ") +
                          exe_ + QStringLiteral(" ") +
                          LlenaPlantillaSplit(plantilla, plan.Tiempos(), origen, salida, temporal);
    if (ModoDebug())
      EscribeLog(linea);
    const ResultadoProceso r = EjecutaProcesoYEspera(
        exe_, ArgumentosPlantillaSplit(plantilla, plan.Tiempos(), origen, salida, temporal));
    if (!r.iniciado) {
      if (!ModoDebug())
        EscribeLog(linea);
      return Falla(TipoErrorFedato::Herramienta, errorIniciar);
    }
    if (r.detenido) {
      QFile::remove(salida);
      return Falla(TipoErrorFedato::Cancelado, ErrorGenerar(destino));
    }
    if (!r.correcto || !QFileInfo(salida).isFile()) {
      RegistraFallo(linea, r);
      return Falla(TipoErrorFedato::Herramienta,
                   ConLineaDeError(ErrorGenerar(destino), r.salidaError));
    }
    CorteHecho c;
    // A single recording was measured for the plan; a join is new.
    c.origen =
        plan.tramos.size() == 1 ? grabaciones.Contenedor(origen) : LeeDuracionContenedor(origen);
    return c;
  }

private:
  // Joins the plan's recordings in order with the join template: the first is the base, each
  // next one is appended. `unido` receives the joined file.
  CorteHecho Une(const PlanFedato &plan, const QString &carpeta, QString &unido) {
    const QString plantilla = MP4BoxCatParams();
    const QString base = carpeta + NombreSinExtension(plan.archivoFedato) + QStringLiteral("_tmp");
    const QString extension = Extension(plan.archivoFedato);
    for (qsizetype i = 1; i < plan.tramos.size(); ++i) {
      const bool ultimo = i + 1 == plan.tramos.size();
      const QString destino = base + (ultimo ? QString() : QString::number(i)) + extension;
      const QString &fin = plan.tramos[i].archivo;
      const QString linea =
          QStringLiteral("FedatosUtils.ObtenerFedatoGrabalia Combinar archivos: ") + exe_ +
          QStringLiteral(" ") + LlenaPlantillaCat(plantilla, fin, unido, destino);
      if (ModoDebug())
        EscribeLog(linea);
      const ResultadoProceso r =
          EjecutaProcesoYEspera(exe_, ArgumentosPlantillaCat(plantilla, fin, unido, destino));
      if (!r.iniciado) {
        // Nothing was joined, so there is nothing to cut.
        if (!ModoDebug())
          EscribeLog(linea);
        return Falla(TipoErrorFedato::Herramienta, errorIniciar);
      }
      if (r.detenido)
        return Falla(TipoErrorFedato::Cancelado, ErrorGenerar(plan.archivoFedato));
      if (!r.correcto || !QFileInfo::exists(destino)) {
        if (!ModoDebug())
          RegistraFallo(linea, r);
        return Falla(
            TipoErrorFedato::Herramienta,
            ConLineaDeError(
                QStringLiteral("Hubo un error al crear el archivo temporal para unir dos audios:") +
                    salto + sangria + QStringLiteral("\"") + destino + QStringLiteral("\"."),
                r.salidaError));
      }
      // The previous step's file is no longer needed.
      if (i > 1 && !ModoDebug())
        QFile::remove(unido);
      unido = destino;
    }
    return {};
  }

  QString exe_;
};

} // namespace

std::unique_ptr<CortadorFedato> CortadorPropio() {
  return std::make_unique<Propio>();
}

std::unique_ptr<CortadorFedato> CortadorPlantillas(const QString &exe) {
  return std::make_unique<Plantillas>(exe);
}

std::unique_ptr<CortadorFedato> CortadorConfigurado() {
  const QString exe = MP4BoxExePath();
  if (EsMp4BoxPropio(exe))
    return CortadorPropio();
  return CortadorPlantillas(exe);
}
