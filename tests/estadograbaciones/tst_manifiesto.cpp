// A batch's manifest takes a finished recording's hash from the archive's cache while the file's
// key matches, and hashes a recording changed since anew.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "clips/GeneracionLote.h"
#include "clips/MP4BoxParams.h"
#include "common/Parametros.h"
#include "estadograbaciones/CacheEstado.h"
#include "estadograbaciones/RevisionGrabaciones.h"
#include "support/ArbolGrabador.h"
#include "support/DialogosGuionados.h"
#include "support/ProgramaTemporal.h"

using namespace Qt::StringLiterals;

namespace {

FechaHora F(int h, int n = 0) {
  return FechaHora::de(2024, 3, 15, h, n);
}

OpcionesGrabacion Hora(double tono = 500) {
  OpcionesGrabacion o;
  o.segundos = 3600;
  o.contenido = ContenidoGrabacion::Tono;
  o.frecuenciaTono = tono;
  return o;
}

// The SHA-256 the manifest gives the clip's recording.
QString HuellaEnManifiesto(const QString &manifiesto) {
  QFile f(manifiesto);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  const QJsonObject raiz = QJsonDocument::fromJson(f.readAll()).object();
  return raiz[u"fedatos"_s][0][u"grabaciones"_s][0][u"sha256"_s].toString();
}

} // namespace

class TestManifiesto : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void huellaDeLaCache_data() {
    QTest::addColumn<bool>("cambiada");
    QTest::newRow("la misma grabación: la huella guardada") << false;
    QTest::newRow("cambiada después de guardarse: se calcula de nuevo") << true;
  }
  void huellaDeLaCache() {
    QFETCH(bool, cambiada);
    ProgramaTemporal programa;
    DialogosGuionados dialogos;
    QTemporaryDir dir;
    OlvidaParametrosMP4Box();
    AsignaParametros({QStringLiteral("MP4BOXEXEPATH=" FEDATOS_BIN_DIR "/mp4box")});
    ArbolGrabador a(dir.filePath(u"grabalia"_s));
    const QString hora = a.AgregaGrabacion(F(10), Hora());

    // What a look at the archive kept: its hash, planted so that a read of the file would show.
    {
      CacheEstado cache;
      QVERIFY(cache.Abierta());
      const ClaveGrabacion clave = *ClaveGrabacion::De(hora);
      SaberGrabacion s;
      s.estructura = LeeEstructuraGrabacion(hora);
      s.sha256 = QString(64, u'b');
      QVERIFY(cache.Guarda(clave, s));
    }
    if (cambiada)
      GeneradorGrabaciones::EscribeGrabacion(hora, Hora(1000));
    const QString real = CalculaHuella(hora).sha256;

    FilaLote fila{true, {}};
    fila.evento.id = 7;
    fila.evento.fecha = F(10, 10);
    fila.evento.duracionMs = 10000;
    PeticionLote p;
    p.filasDataSet = 1;
    p.filas = {fila};
    p.rutaGrabalia = a.raiz();
    p.nombreEstacion = u"Estereo Uno"_s;
    p.margen = [] { return 1; };
    const QString salida = dir.filePath(u"fedatos"_s);
    p.pideCarpeta = [&salida](const QString &, const QString &) { return salida; };
    p.creaCarpeta = true;
    p.huellaGrabacion = HuellaGrabacionEnCache;
    const ResultadoLote r = GeneraFedatos(p);
    QVERIFY2(r.Completo(), qPrintable(r.Resumen()));
    QCOMPARE(HuellaEnManifiesto(r.manifiesto), cambiada ? real : QString(64, u'b'));
    if (cambiada) {
      CacheEstado cache;
      QCOMPARE(cache.Busca(*ClaveGrabacion::De(hora))->sha256, real);
    }
    AsignaParametros({});
    OlvidaParametrosMP4Box();
  }
};

QTEST_GUILESS_MAIN(TestManifiesto)
#include "tst_manifiesto.moc"
