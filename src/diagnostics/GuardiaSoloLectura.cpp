/*
 * Judges a statement before it runs and gives back why it may not run read-only, or an empty text
 * when it may. The SQL is first cut into upper-cased words and single punctuation marks, so the
 * checks compare whole words and a keyword inside quotes or a plain comment does not count. The
 * connection's protocol then picks the rules: MySQL is judged by its words alone, SQLite by its
 * words and then by the engine compiling the statement without running it. A connection of another
 * kind is refused.
 */
#include "diagnostics/GuardiaSoloLectura.h"

#include <QSqlDriver>
#include <QVariant>

#include <mutex>
#include <optional>

#include <dlfcn.h>
#include <sqlite3.h>

#include "sql/KvnDBUtils.h"

namespace {

bool EsLetra(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// The statement's words; see PalabrasSql.
class Lector {
public:
  Lector(const QString &sql, bool mysql, bool barraEscapa)
      : sql_(sql), mysql_(mysql), barra_(barraEscapa) {}

  // Each branch moves i_ forward by at least one character, which is what ends the loop. SELECT
  // 'a;b' -- x gives two words, SELECT and the mark for quoted text.
  QStringList Lee() {
    while (i_ < sql_.size()) {
      const QChar c = sql_[i_];
      const QChar sig = i_ + 1 < sql_.size() ? sql_[i_ + 1] : QChar();
      if (c.isSpace()) {
        ++i_;
      } else if (c == QLatin1Char('-') && sig == QLatin1Char('-') &&
                 (!mysql_ || i_ + 2 >= sql_.size() || sql_[i_ + 2].isSpace() ||
                  sql_[i_ + 2].unicode() < 32)) {
        // MySQL needs a blank, a control character or the end of the text after the two dashes:
        // there 5--3 stays four words, while SQLite drops the rest of the line from the dashes on.
        HastaFinDeLinea();
      } else if (mysql_ && c == QLatin1Char('#')) {
        HastaFinDeLinea();
      } else if (c == QLatin1Char('/') && sig == QLatin1Char('*')) {
        Comentario();
      } else if (mysql_ && c == QLatin1Char('*') && sig == QLatin1Char('/') && codigo_ > 0) {
        // The end of an executable comment: what follows is read as before.
        --codigo_;
        i_ += 2;
      } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') ||
                 (!mysql_ && c == QLatin1Char('['))) {
        Entrecomillado(c == QLatin1Char('[') ? QLatin1Char(']') : c);
      } else if (EsLetra(c)) {
        const qsizetype inicio = i_;
        while (i_ < sql_.size() && EsLetra(sql_[i_]))
          ++i_;
        palabras_.append(sql_.mid(inicio, i_ - inicio).toUpper());
      } else {
        palabras_.append(QString(c));
        ++i_;
      }
    }
    return palabras_;
  }

private:
  void HastaFinDeLinea() {
    while (i_ < sql_.size() && sql_[i_] != QLatin1Char('\n'))
      ++i_;
  }

  void Comentario() {
    // MySQL runs what is inside /*! ... */ and /*M! ... */ (after an optional version number).
    if (mysql_) {
      qsizetype j = i_ + 2;
      if (j < sql_.size() && sql_[j] == QLatin1Char('M'))
        ++j;
      if (j < sql_.size() && sql_[j] == QLatin1Char('!')) {
        ++j;
        while (j < sql_.size() && sql_[j].isDigit())
          ++j;
        i_ = j;
        ++codigo_;
        return;
      }
    }
    const qsizetype fin = sql_.indexOf(QStringLiteral("*/"), i_ + 2);
    i_ = fin < 0 ? sql_.size() : fin + 2;
  }

  // Quoted text is one word that says nothing: a doubled quote stays inside it.
  void Entrecomillado(QChar cierre) {
    ++i_;
    while (i_ < sql_.size()) {
      const QChar c = sql_[i_];
      // The pair is skipped whole, so an escaped quote does not close the text. A backslash at the
      // very end leaves i_ one past the size, which the loops' < tests allow for.
      if (barra_ && c == QLatin1Char('\\') && cierre != QLatin1Char('`') &&
          cierre != QLatin1Char(']')) {
        i_ += 2;
        continue;
      }
      ++i_;
      if (c == cierre) {
        if (i_ < sql_.size() && sql_[i_] == cierre && cierre != QLatin1Char(']')) {
          ++i_;
          continue;
        }
        break;
      }
    }
    // The mark holds the text's place in the list, so quoted text after a ";" still counts as a
    // second statement.
    palabras_.append(QStringLiteral("'"));
  }

  // Held by reference: the text must outlive the reader, as it does in PalabrasSql, where the
  // reader is a temporary.
  const QString &sql_;
  const bool mysql_;
  const bool barra_;
  qsizetype i_ = 0;
  int codigo_ = 0; // executable comments open
  QStringList palabras_;
};

// The first word of the statement, past opening parentheses.
QString Primera(const QStringList &p) {
  for (const QString &w : p)
    if (w != QLatin1String("("))
      return w;
  // No words, or only "(": the empty answer matches no allowed word, so the callers refuse.
  return {};
}

// Whether anything follows a ";" (a second statement).
bool VariasSentencias(const QStringList &p) {
  // SELECT 1;; is one statement, SELECT 1; SELECT 2 is two.
  const qsizetype punto = p.indexOf(QStringLiteral(";"));
  if (punto < 0)
    return false;
  for (qsizetype i = punto + 1; i < p.size(); ++i)
    if (p[i] != QLatin1String(";"))
      return true;
  return false;
}

QString MotivoMySQL(const QStringList &p) {
  if (VariasSentencias(p))
    return QStringLiteral("el texto tiene más de una sentencia");
  // The whole list is searched because INTO may stand far from the first word. SET and LOAD below
  // would fail the list of allowed words anyway; their own tests only give them their own message.
  for (qsizetype i = 0; i + 1 < p.size(); ++i)
    if (p[i] == QLatin1String("INTO") &&
        (p[i + 1] == QLatin1String("OUTFILE") || p[i + 1] == QLatin1String("DUMPFILE")))
      return QStringLiteral("la sentencia escribe un archivo en el servidor (INTO ") + p[i + 1] +
             QLatin1Char(')');
  static const QStringList lectura{QStringLiteral("SELECT"),   QStringLiteral("WITH"),
                                   QStringLiteral("VALUES"),   QStringLiteral("SHOW"),
                                   QStringLiteral("DESCRIBE"), QStringLiteral("DESC"),
                                   QStringLiteral("EXPLAIN")};
  const QString primera = Primera(p);
  if (primera == QLatin1String("SET"))
    return QStringLiteral("la sentencia cambia la configuración del servidor o de la sesión (SET)");
  if (primera == QLatin1String("LOAD"))
    return QStringLiteral("la sentencia carga datos de un archivo (LOAD)");
  if (!lectura.contains(primera))
    return QStringLiteral("la sentencia no es una consulta de solo lectura (") + primera +
           QLatin1Char(')');
  return {};
}

// The few functions of the SQLite library that Qt's driver loaded: its own, the one that
// opened the connection (none is linked in).
struct ApiSQLite {
  decltype(&sqlite3_prepare_v2) prepare;
  decltype(&sqlite3_stmt_readonly) solo_lectura;
  decltype(&sqlite3_finalize) finaliza;
};

// A failed lookup is not remembered, so a call made before the driver has loaded the library does
// not spoil later ones. The pointer returned stays valid: api is static and is not reset once
// filled.
const ApiSQLite *BibliotecaSQLite() {
  static std::mutex cerrojo;
  static std::optional<ApiSQLite> api;
  const std::lock_guard<std::mutex> guarda(cerrojo);
  if (api)
    return &*api;
  // RTLD_NOLOAD finds the copy already in the process and loads none: a handle opened by one copy
  // of SQLite must not be passed to another.
  void *biblioteca = ::dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
  if (!biblioteca)
    return nullptr;
  ApiSQLite a{};
  a.prepare = reinterpret_cast<decltype(a.prepare)>(::dlsym(biblioteca, "sqlite3_prepare_v2"));
  a.solo_lectura =
      reinterpret_cast<decltype(a.solo_lectura)>(::dlsym(biblioteca, "sqlite3_stmt_readonly"));
  a.finaliza = reinterpret_cast<decltype(a.finaliza)>(::dlsym(biblioteca, "sqlite3_finalize"));
  // The library stays loaded: the driver holds it too.
  ::dlclose(biblioteca);
  if (!a.prepare || !a.solo_lectura || !a.finaliza)
    return nullptr;
  api = a;
  return &*api;
}

// The engine's word on the statement: true when it only reads, false when it writes, nothing
// when it cannot compile it.
std::optional<bool> SQLiteLoDaPorLectura(const QSqlDatabase &conexion, const QString &sql,
                                         QString &motivo) {
  const QVariant manejador = conexion.driver() ? conexion.driver()->handle() : QVariant();
  const ApiSQLite *api = BibliotecaSQLite();
  // The answer here is false and not nothing, because the caller lets a statement through on
  // nothing.
  if (!manejador.isValid() || qstrcmp(manejador.typeName(), "sqlite3*") != 0 || !api) {
    motivo = QStringLiteral("no se pudo preguntar a SQLite si la sentencia solo lee");
    return false;
  }
  sqlite3 *const db = *static_cast<sqlite3 *const *>(manejador.constData());
  const QByteArray texto = sql.toUtf8();
  sqlite3_stmt *sentencia = nullptr;
  // Preparing compiles without running. Only the first statement of the text is compiled, so the
  // caller must have refused several before.
  if (api->prepare(db, texto.constData(), int(texto.size()), &sentencia, nullptr) != SQLITE_OK ||
      !sentencia) {
    if (sentencia)
      api->finaliza(sentencia);
    return std::nullopt;
  }
  const bool lee = api->solo_lectura(sentencia) != 0;
  api->finaliza(sentencia);
  if (!lee)
    motivo = QStringLiteral("SQLite indica que la sentencia modifica la base de datos");
  return lee;
}

QString MotivoSQLite(const QSqlDatabase &conexion, const QString &sql, const QStringList &p) {
  if (VariasSentencias(p))
    return QStringLiteral("el texto tiene más de una sentencia");
  const QString primera = Primera(p);
  if (primera == QLatin1String("ATTACH") || primera == QLatin1String("DETACH"))
    return QStringLiteral("la sentencia abre o crea otro archivo de base de datos (") + primera +
           QLatin1Char(')');
  if (primera == QLatin1String("VACUUM"))
    return QStringLiteral(
        "la sentencia reescribe la base de datos o la copia a otro archivo (VACUUM)");
  if (primera == QLatin1String("PRAGMA")) {
    // PRAGMA [schema.]name, or a schema query with its argument; any value given sets it.
    static const QStringList consultas{
        QStringLiteral("TABLE_INFO"),        QStringLiteral("TABLE_XINFO"),
        QStringLiteral("INDEX_LIST"),        QStringLiteral("INDEX_INFO"),
        QStringLiteral("INDEX_XINFO"),       QStringLiteral("FOREIGN_KEY_LIST"),
        QStringLiteral("FOREIGN_KEY_CHECK"), QStringLiteral("INTEGRITY_CHECK"),
        QStringLiteral("QUICK_CHECK")};
    qsizetype i = 1;
    if (i + 1 < p.size() && p[i + 1] == QLatin1String("."))
      i += 2;
    const QString nombre = i < p.size() ? p[i] : QString();
    const bool conValor = p.size() > i + 1 && p[i + 1] != QLatin1String(";");
    if (nombre.isEmpty() ||
        (conValor && !(consultas.contains(nombre) && p[i + 1] == QLatin1String("("))))
      return QStringLiteral("la sentencia cambia la configuración de la base de datos (PRAGMA)");
  } else if (primera != QLatin1String("SELECT") && primera != QLatin1String("WITH") &&
             primera != QLatin1String("VALUES") && primera != QLatin1String("EXPLAIN")) {
    return QStringLiteral("la sentencia no es una consulta de solo lectura (") + primera +
           QLatin1Char(')');
  }
  QString motivo;
  const std::optional<bool> lee = SQLiteLoDaPorLectura(conexion, sql, motivo);
  return lee.value_or(true) ? QString() : motivo;
}

} // namespace

QStringList PalabrasSql(const QString &sql, bool mysql, bool barraEscapa) {
  return Lector(sql, mysql, barraEscapa).Lee();
}

QString MotivoNoSoloLectura(const QSqlDatabase &conexion, const QString &sql) {
  if (PalabrasSql(sql, true, false).isEmpty())
    return {}; // nothing to run
  const QString protocolo = ProtocoloDe(conexion);
  if (protocolo == QLatin1String("sqlite-3"))
    return MotivoSQLite(conexion, sql, PalabrasSql(sql, false, false));
  if (protocolo == QLatin1String("mysql-5")) {
    // Either reading of a backslash: the server's sql_mode decides which one it uses.
    QString motivo = MotivoMySQL(PalabrasSql(sql, true, true));
    // With SELECT 'a\' INTO OUTFILE 'f' the first reading keeps INTO OUTFILE inside the string and
    // finds nothing; the second closes the string at the quote after the backslash and refuses.
    if (motivo.isEmpty())
      motivo = MotivoMySQL(PalabrasSql(sql, true, false));
    return motivo;
  }
  // An unknown engine is refused rather than run without a guard.
  return QStringLiteral("la conexión no tiene modo de solo lectura");
}
