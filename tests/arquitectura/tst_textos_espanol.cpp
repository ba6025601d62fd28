// Every text the program shows is Spanish: the string literals passed to the user dialogs, to
// widgets' captions, labels, menu entries and tips, and the command line's help (read from the
// program itself), checked against the English words of palabras_inglesas.txt and the Spanish
// words without their accent of palabras_sin_acento.txt beside this file.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kFuentes = QStringLiteral(FEDATOS_FUENTES_DIR);

// The calls whose string arguments the user reads: the dialogs seam, Qt's captions and texts,
// our widget builders, the command line's usage errors and options.
const QString kLlamadas =
    u"MuestraError|MuestraInformacion|Mensaje|Pregunta|PreguntaNoPorDefecto|"
    "Confirma|PideCarpeta|PideArchivoGuardar|PideArchivoAbrir|"
    "PideContrasena|MuestraTexto|tr|setText|setWindowTitle|addAction|"
    "addMenu|setTitle|setToolTip|setStatusTip|setWhatsThis|"
    "setPlaceholderText|setLabelText|addTab|setTabText|setItemText|"
    "addItem|addItems|setHorizontalHeaderLabels|AsignaEncabezado|"
    "setPrefix|setSuffix|setSpecialValueText|showMessage|"
    "setOkButtonText|setCancelButtonText|Boton|Etiqueta|ErrorDeUso|"
    "ProgresoCrea|ProgresoEnAlcance|IniciaTrabajo|"
    "EjecutaEnTrabajo|AgregaMensaje|AgregaError|Falla|falla|aborta|avisa|LanzaError|"
    "ReportaSinVentana|Grupo|etiqueta|boton|Accion|AgregaColumna"_s;

// The source without its comments, string and character literals kept as they are, so that
// line numbers stay.
QString SinComentarios(const QString &s) {
  QString r;
  r.reserve(s.size());
  for (qsizetype i = 0; i < s.size();) {
    if (s.mid(i, 2) == u"//") {
      while (i < s.size() && s[i] != u'\n')
        ++i;
    } else if (s.mid(i, 2) == u"/*") {
      const qsizetype fin = s.indexOf(u"*/", i + 2);
      const qsizetype hasta = fin < 0 ? s.size() : fin + 2;
      r += QString(s.mid(i, hasta - i).count(u'\n'), u'\n');
      i = hasta;
    } else if (s[i] == u'"' || s[i] == u'\'') {
      const QChar comilla = s[i];
      qsizetype j = i + 1;
      while (j < s.size() && s[j] != comilla && s[j] != u'\n')
        j += s[j] == u'\\' ? 2 : 1;
      r += s.mid(i, j + 1 - i);
      i = j + 1;
    } else {
      r += s[i++];
    }
  }
  return r;
}

// From the "(" at `inicio` to its ")" (literals skipped over).
QString Argumentos(const QString &s, qsizetype inicio) {
  int nivel = 0;
  for (qsizetype j = inicio; j < s.size(); ++j) {
    const QChar c = s[j];
    if (c == u'"' || c == u'\'') {
      qsizetype k = j + 1;
      while (k < s.size() && s[k] != c)
        k += s[k] == u'\\' ? 2 : 1;
      j = k;
    } else if (c == u'(') {
      ++nivel;
    } else if (c == u')' && --nivel == 0) {
      return s.mid(inicio, j + 1 - inicio);
    }
  }
  return s.mid(inicio);
}

// The contents of the string literals of a piece of source.
QStringList Literales(const QString &codigo) {
  static const QRegularExpression literal(u"(?:u8|u|U|L)?\"((?:[^\"\\\\\\n]|\\\\.)*)\""_s);
  QStringList r;
  for (auto m = literal.globalMatch(codigo); m.hasNext();)
    r << m.next().captured(1);
  return r;
}

struct Texto {
  QString donde; // "file:line"
  QString texto;
};

// The source with the arguments of Qt's translation markers blanked: their English is a key
// for Qt's translations, not what the user reads.
QString SinClavesDeTraduccion(QString s) {
  static const QRegularExpression marca(u"\\b(?:QT_TRANSLATE_NOOP|QT_TR_NOOP|translate)\\s*\\("_s);
  for (auto m = marca.globalMatch(s); m.hasNext();) {
    const auto c = m.next();
    const QString argumentos = Argumentos(s, c.capturedEnd() - 1);
    QString blanco = argumentos;
    for (QChar &ch : blanco)
      if (ch != u'\n')
        ch = u' ';
    s.replace(c.capturedEnd() - 1, argumentos.size(), blanco);
  }
  return s;
}

// The texts a user reads in one source file.
QList<Texto> TextosVisibles(const QString &nombre, const QString &fuente) {
  const QString s = SinClavesDeTraduccion(SinComentarios(fuente));
  QList<Texto> r;
  const auto agrega = [&](qsizetype posicion, const QString &codigo) {
    const QString donde = nombre + u':' + QString::number(s.left(posicion).count(u'\n') + 1);
    for (const QString &t : Literales(codigo))
      r.append({donde, t});
  };
  static const QRegularExpression llamada(u"\\b(?:"_s + kLlamadas + u")\\s*\\("_s);
  static const QRegularExpression control(u"\\bnew\\s+Q[A-Z]\\w*\\s*\\("_s);
  for (const QRegularExpression *re : {&llamada, &control})
    for (auto m = re->globalMatch(s); m.hasNext();) {
      const auto c = m.next();
      agrega(c.capturedStart(), Argumentos(s, c.capturedEnd() - 1));
    }
  // An error thrown: its message (the first argument is the class name, for the log); a command
  // line option: its description (the first argument is its name, read in the help).
  static const QRegularExpression lanza(u"\\b(?:EKvnError|Agrega|AgregaPosicional)\\s*\\("_s);
  for (auto m = lanza.globalMatch(s); m.hasNext();) {
    const auto c = m.next();
    const QString donde =
        nombre + u':' + QString::number(s.left(c.capturedStart()).count(u'\n') + 1);
    const QStringList textos = Literales(Argumentos(s, c.capturedEnd() - 1));
    for (qsizetype i = 1; i < textos.size(); ++i)
      r.append({donde, textos[i]});
  }
  // A message kept in a variable until it is shown ("error = ...", "r.mensaje += ...").
  static const QRegularExpression asignacion(
      u"\\b[\\w.>-]*(?:error|mensaje|motivo|aviso|fallo)\\w*\\s*\\+?=[^=;][^;]*;"_s,
      QRegularExpression::CaseInsensitiveOption);
  for (auto m = asignacion.globalMatch(s); m.hasNext();) {
    const auto c = m.next();
    agrega(c.capturedStart(), c.captured(0));
  }
  // The command line writes its messages to its streams.
  if (nombre.startsWith(u"src/app/cli/"_s)) {
    static const QRegularExpression flujo(u"\\b(?:err|out)\\s*<<[^;]*;"_s);
    static const QRegularExpression descripcion(u"\\bdescripcion\\s*=[^;]*;"_s);
    for (const QRegularExpression *re : {&flujo, &descripcion})
      for (auto m = re->globalMatch(s); m.hasNext();) {
        const auto c = m.next();
        agrega(c.capturedStart(), c.captured(0));
      }
  }
  return r;
}

// The words of a list beside this file.
QSet<QString> Lista(const QString &nombre) {
  QFile f(kFuentes + u"/tests/arquitectura/"_s + nombre);
  QSet<QString> r;
  if (!f.open(QIODevice::ReadOnly))
    return r;
  for (const QString &linea : QString::fromUtf8(f.readAll()).split(u'\n')) {
    const QString palabra = linea.trimmed();
    if (!palabra.isEmpty() && !palabra.startsWith(u'#'))
      r.insert(palabra.toLower());
  }
  return r;
}

// The words of `palabras` in a text. Escapes (\n) count as spaces; a piece joined to "-", "_", ".",
// "/", "@", "=", "%", "\", a digit or in brackets is a name (an option, a command, a file, a
// switch) and is not read, nor, unless `mayusculas`, is a word in capitals only (SQL, an
// acronym, a placeholder).
QStringList Buscadas(QString texto, const QSet<QString> &palabras, bool mayusculas = false) {
  texto.replace(u"\\n"_s, u" "_s).replace(u"\\t"_s, u" "_s).replace(u"\\r"_s, u" "_s);
  // "fedatos-cli pagina": the word after the program's name is a command, a name.
  static const QRegularExpression orden(u"(fedatos-cli\\s+[a-z-]+)"_s);
  texto.replace(orden, u"\\1_"_s);
  static const QRegularExpression nombre(u"[-_./@=%\\\\0-9\\[\\]]"_s);
  static const QRegularExpression palabra(u"[\\p{L}]+"_s);
  QStringList r;
  for (const QString &trozo : texto.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts)) {
    if (trozo.contains(nombre))
      continue;
    for (auto m = palabra.globalMatch(trozo); m.hasNext();) {
      const QString p = m.next().captured(0);
      if (!mayusculas && p.toUpper() == p)
        continue;
      // "&" marks a keyboard shortcut inside a word.
      if (palabras.contains(QString(p).remove(u'&').toLower()))
        r << p;
    }
  }
  return r;
}

// English words, and Spanish ones missing their accent (in capitals too).
QStringList Faltas(const QString &texto, const QSet<QString> &inglesas,
                   const QSet<QString> &sinAcento) {
  return Buscadas(texto, inglesas) + Buscadas(texto, sinAcento, true);
}

QStringList Hallazgos(const QList<Texto> &textos, const QSet<QString> &inglesas,
                      const QSet<QString> &sinAcento) {
  QStringList r;
  for (const Texto &t : textos)
    for (const QString &p : Faltas(QString(t.texto).remove(u'&'), inglesas, sinAcento))
      r << t.donde + u": «"_s + p + u"» en \""_s + t.texto + u'"';
  return r;
}

QString Ejecuta(const QStringList &argumentos) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral(FEDATOS_BIN_DIR) + u"/fedatos-cli"_s, argumentos);
  p.waitForFinished(120000);
  return QString::fromUtf8(p.readAll());
}

} // namespace

class TestTextosEspanol : public QObject {
  Q_OBJECT

  QSet<QString> inglesas_;
  QSet<QString> sinAcento_;

private Q_SLOTS:
  void initTestCase() {
    inglesas_ = Lista(u"palabras_inglesas.txt"_s);
    sinAcento_ = Lista(u"palabras_sin_acento.txt"_s);
    QVERIFY(inglesas_.contains(u"folder"_s));
    QVERIFY(sinAcento_.contains(u"accion"_s));
  }

  // The reader finds an English word wherever the user would read it, and only there.
  void lector_data() {
    QTest::addColumn<QString>("fuente");
    QTest::addColumn<QStringList>("esperado");
    QTest::newRow("mensaje") << u"MuestraError(QStringLiteral(\"No se pudo abrir el file\"));"_s
                             << QStringList{u"a.cpp:1: «file» en \"No se pudo abrir el file\""_s};
    QTest::newRow("varias líneas")
        << u"x;\nDialogos().Mensaje(IconoDialogo::Error, {},\n  QStringLiteral(\"Uno \") +\n"
           "  QStringLiteral(\"Folder\"));"_s
        << QStringList{u"a.cpp:2: «Folder» en \"Folder\""_s};
    QTest::newRow("botón") << u"auto *b = new QPushButton(QStringLiteral(\"&Save\"), this);"_s
                           << QStringList{u"a.cpp:1: «Save» en \"&Save\""_s};
    QTest::newRow("comentario")
        << u"// setText(\"the file\")\nsetText(QStringLiteral(\"Listo\"));"_s << QStringList{};
    QTest::newRow("SQL y nombres")
        << u"setText(QStringLiteral(\"SELECT * FROM t; fedatos.ini; --help; clave-debug\"));"_s
        << QStringList{};
    QTest::newRow("fuera de una llamada") << u"const char *s = \"the file\";"_s << QStringList{};
    QTest::newRow("error lanzado")
        << u"throw EKvnError(QStringLiteral(\"Exception\"), QStringLiteral(\"No se pudo save\"));"_s
        << QStringList{u"a.cpp:1: «save» en \"No se pudo save\""_s};
    QTest::newRow("sin acento") << u"setText(QStringLiteral(\"ACCION: la version\"));"_s
                                << QStringList{u"a.cpp:1: «ACCION» en \"ACCION: la version\""_s,
                                               u"a.cpp:1: «version» en \"ACCION: la version\""_s};
    QTest::newRow("clave de Qt")
        << u"falla(QT_TRANSLATE_NOOP(\"QMYSQLResult\", \"Unable to execute query\"));"_s
        << QStringList{};
    QTest::newRow("variable de mensaje") << u"error = QStringLiteral(\"Stream vacío\");"_s
                                         << QStringList{u"a.cpp:1: «Stream» en \"Stream vacío\""_s};
  }
  void lector() {
    QFETCH(QString, fuente);
    QFETCH(QStringList, esperado);
    QCOMPARE(Hallazgos(TextosVisibles(u"a.cpp"_s, fuente), inglesas_, sinAcento_), esperado);
  }

  // Every source file of the program.
  void fuentes() {
    QStringList hallazgos;
    int archivos = 0;
    QDirIterator it(kFuentes + u"/src"_s, {u"*.cpp"_s, u"*.h"_s}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile f(it.next());
      QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
      ++archivos;
      hallazgos << Hallazgos(TextosVisibles(QDir(kFuentes).relativeFilePath(f.fileName()),
                                            QString::fromUtf8(f.readAll())),
                             inglesas_, sinAcento_);
    }
    QVERIFY(archivos > 100);
    QVERIFY2(hallazgos.isEmpty(), qPrintable(hallazgos.join(u'\n')));
  }

  // The command line's help, as the program prints it: the list of commands and each one's.
  void ayudaDeLaLineaDeOrdenes() {
    const QString ayuda = Ejecuta({u"--help"_s});
    QVERIFY2(ayuda.contains(u"Órdenes:"_s), qPrintable(ayuda));
    QStringList textos{ayuda};
    static const QRegularExpression orden(u"^  ([a-z][a-z-]*)  "_s,
                                          QRegularExpression::MultilineOption);
    QStringList ordenes;
    for (auto m = orden.globalMatch(ayuda); m.hasNext();)
      ordenes << m.next().captured(1);
    QVERIFY2(ordenes.size() >= 5, qPrintable(ayuda));
    for (const QString &o : ordenes)
      textos << Ejecuta({o, u"--help"_s});
    QStringList hallazgos;
    for (qsizetype i = 0; i < textos.size(); ++i)
      for (const QString &p : Faltas(textos[i], inglesas_, sinAcento_))
        if (!ordenes.contains(p)) // a command's name is a name, not a word of the text
          hallazgos << (i == 0 ? u"--help"_s : ordenes[i - 1] + u" --help"_s) + u": «"_s + p + u'»';
    QVERIFY2(hallazgos.isEmpty(), qPrintable(hallazgos.join(u'\n')));
  }
};

QTEST_GUILESS_MAIN(TestTextosEspanol)
#include "tst_textos_espanol.moc"
