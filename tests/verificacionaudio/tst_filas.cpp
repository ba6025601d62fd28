// The rows a window shows turned into a check of their audio, without a window: the ticked
// commercials only, one day at a time with each day handed over as it ends, a stop between
// days, and what stops it before it starts. Spots put on the air through the sox chain into
// the logger's recordings; the log's `Archivo` given with the rows.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include "hilos/Cancelacion.h"
#include "support/ArbolGrabador.h"
#include "support/AudioAire.h"
#include "verificacionaudio/VerificacionFilas.h"

using namespace Qt::StringLiterals;

namespace {

FechaHora F(int d, int h, int n, int s) {
  return FechaHora::de(2024, 3, d, h, n, s);
}

} // namespace

class TestVerificacionFilas : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString grabaciones_, biblioteca_;
  QList<FilaLote> filas_;
  qint64 siguienteId_ = 1;

  void Fila(FechaHora inicio, double segundos, int tipoAudio, const QString &clave,
            const QString &archivo, bool marcada = true) {
    FilaLote f;
    f.seleccionado = marcada;
    f.evento.id = siguienteId_++;
    f.evento.fecha = inicio;
    f.evento.duracionMs = qint64(std::ceil(segundos)) * 1000;
    f.evento.tipoAudio = tipoAudio;
    f.evento.clave = clave;
    f.evento.archivo = archivo;
    filas_.append(f);
  }

  PeticionVerificacion Peticion() const {
    PeticionVerificacion p;
    p.filasDataSet = int(filas_.size());
    p.filas = filas_;
    p.rutaGrabalia = grabaciones_;
    p.carpetaAudios = biblioteca_;
    p.hilos = 2;
    return p;
  }

private Q_SLOTS:
  void initTestCase() {
    const QString fuentes = dir_.filePath(u"fuentes"_s);
    biblioteca_ = dir_.filePath(u"audios/"_s);
    QVERIFY(QDir().mkpath(fuentes));
    QVERIFY(QDir().mkpath(biblioteca_));
    const QStringList spots = AudioAire::CreaSpotsDePrueba(fuentes);
    AudioAire::ExportaMaster(spots[0], biblioteca_ + u"BM2002.mp3"_s);
    AudioAire::ExportaMaster(spots[2], biblioteca_ + u"AN1187.mp3"_s);
    const QString cancion = AudioAire::CreaCancion(fuentes, u"cancion"_s, 30.0, 3);
    grabaciones_ = dir_.filePath(u"grabalia/"_s);
    const ArbolGrabador arbol(grabaciones_);
    AudioAire::OpcionesAire o;
    o.relleno = cancion;
    // The 15th: the first spot on time at 10:00:20; the 16th: the other one 1.5 s late.
    AudioAire::EscribeAire(arbol, F(15, 10, 0, 0), {120.0}, {{spots[0], 20.0}}, o);
    AudioAire::EscribeAire(arbol, F(16, 10, 0, 0), {120.0}, {{spots[2], 21.5}}, o);
    Fila(F(15, 10, 0, 20), AudioAire::Segundos(spots[0]), 2, u"BM2002"_s,
         uR"(C:\Voxeta\Comerciales\BM2002.mp3)"_s);
    Fila(F(15, 10, 1, 0), 20, 1, u"M1"_s, uR"(C:\Voxeta\Musica\cancion.mp3)"_s);
    Fila(F(15, 10, 1, 20), 20, 7, u"TX0001"_s, uR"(C:\Voxeta\Comerciales\TX0001.mp3)"_s);
    Fila(F(15, 10, 1, 40), 20, 2, u"SINMARCA"_s, uR"(C:\Voxeta\Comerciales\BM2002.mp3)"_s, false);
    Fila(F(16, 10, 0, 20), AudioAire::Segundos(spots[2]), 2, u"AN1187"_s,
         uR"(C:\Voxeta\Comerciales\AN1187.mp3)"_s);
  }

  // Every day to the end: the ticked commercials in the rows' order, each day handed over
  // once, the song and the unticked row left out.
  void porDias() {
    PeticionVerificacion p = Peticion();
    QList<QList<int>> dias;
    p.alVerificarDia = [&](const QList<AudioDeFila> &dia) {
      QList<int> posiciones;
      for (const AudioDeFila &a : dia)
        posiciones.append(a.fila);
      dias.append(posiciones);
    };
    bool terminadas = false;
    p.filasTerminadas = [&] { terminadas = true; };
    const ResultadoVerificacionAudio r = VerificaFilas(p);
    QVERIFY(r.Ejecutada());
    QVERIFY(terminadas);
    QVERIFY(!r.cancelado);
    QCOMPARE(r.marcados, 4);
    QCOMPARE(r.noComerciales, 1);
    QCOMPARE(r.comerciales, 3);
    QCOMPARE(dias, (QList<QList<int>>{{0, 2}, {4}}));
    QCOMPARE(r.resultados.size(), 3);
    QCOMPARE(r.resultados[0].evento.clave, u"BM2002"_s);
    QCOMPARE(r.resultados[0].resultado.estado, EstadoAudio::Verificado);
    QVERIFY2(std::abs(r.resultados[0].resultado.desfaseMs) <= 10,
             qPrintable(QString::number(r.resultados[0].resultado.desfaseMs)));
    QCOMPARE(TextoAudio(r.resultados[1].resultado), u"sin audio"_s);
    QCOMPARE(r.resultados[2].resultado.estado, EstadoAudio::Verificado);
    QVERIFY2(std::abs(r.resultados[2].resultado.desfaseMs - 1500) <= 10,
             qPrintable(QString::number(r.resultados[2].resultado.desfaseMs)));
    QCOMPARE(TextoAudio(r.resultados[2].resultado),
             u"verificado +"_s + QString::number(r.resultados[2].resultado.desfaseMs) + u" ms"_s);
    QVERIFY2(r.Resumen().startsWith(u"Audio revisado de 3 de 3 comerciales marcados (no se "
                                    "generó ningún fedato):\n\nVerificados: 2\nNo coinciden: 0\n"
                                    "Sin audio: 1\nCon error: 0\n\nMediana del desfase: "_s),
             qPrintable(r.Resumen()));
    QVERIFY2(r.Resumen().endsWith(u"\n\n1 evento marcado no es comercial y no se verificó."_s),
             qPrintable(r.Resumen()));
  }

  // A stop asked for while the first day is handed over: the second day is not begun.
  void detenidoEntreDias() {
    auto cancelacion = std::make_shared<Cancelacion>();
    const CancelacionEnHilo enHilo(cancelacion);
    PeticionVerificacion p = Peticion();
    int entregas = 0;
    p.alVerificarDia = [&](const QList<AudioDeFila> &) {
      ++entregas;
      cancelacion->Cancela();
    };
    const ResultadoVerificacionAudio r = VerificaFilas(p);
    QVERIFY(r.cancelado);
    QCOMPARE(entregas, 1);
    QCOMPARE(r.resultados.size(), 2);
    QCOMPARE(r.resultados[0].fila, 0);
    QCOMPARE(r.resultados[1].fila, 2);
    QVERIFY2(r.Resumen().startsWith(u"Se canceló la verificación del audio.\n\nAudio revisado de "
                                    "2 de 3 comerciales marcados"_s),
             qPrintable(r.Resumen()));
  }

  // What stops the check before anything is read: nothing is handed over.
  void antesDeEmpezar_data() {
    QTest::addColumn<int>("caso");
    QTest::addColumn<QString>("resumen");
    QTest::newRow("carpeta de audios que no existe")
        << 0
        << u"Ocurrieron los siguientes errores:\n\n- No se encuentra la carpeta de audios de la "
           "cabina:\n  \"%1no-existe\"."_s;
    QTest::newRow("sin grabaciones")
        << 1
        << u"Ocurrieron los siguientes errores:\n\n- No se encuentra la ruta de los archivos de "
           "grabalia."_s;
    QTest::newRow("la cabina no responde") << 2 << QString();
  }
  void antesDeEmpezar() {
    QFETCH(int, caso);
    QFETCH(QString, resumen);
    PeticionVerificacion p = Peticion();
    if (caso == 0)
      p.carpetaAudios = dir_.filePath(u"no-existe"_s);
    if (caso == 1)
      p.rutaGrabalia = dir_.filePath(u"no-existe/"_s);
    // Without the log's Archivo, the booth's server is asked for it.
    bool conectado = false;
    if (caso == 2) {
      for (FilaLote &f : p.filas)
        f.evento.archivo.clear();
      p.conecta = [&](AvisoUsuario *aviso) -> std::unique_ptr<TKvnConexion> {
        conectado = true;
        aviso->texto = u"No fue posible conectarse con la cabina de prueba."_s;
        return nullptr;
      };
    }
    int entregas = 0;
    p.alVerificarDia = [&](const QList<AudioDeFila> &) { ++entregas; };
    const ResultadoVerificacionAudio r = VerificaFilas(p);
    QCOMPARE(entregas, 0);
    QVERIFY(r.resultados.isEmpty());
    QVERIFY(!r.Ejecutada());
    if (caso == 2) {
      QVERIFY(conectado);
      QCOMPARE(r.mensajes.size(), 1);
      QCOMPARE(r.mensajes[0].texto, u"No fue posible conectarse con la cabina de prueba."_s);
      QVERIFY(r.errores.isEmpty());
    } else {
      QCOMPARE(r.Resumen(), resumen.arg(dir_.path() + u'/'));
    }
  }
};

QTEST_GUILESS_MAIN(TestVerificacionFilas)
#include "tst_filas.moc"
