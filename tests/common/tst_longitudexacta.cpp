// Which containers state their length exactly, by the names FFmpeg's own demuxers carry.
#include <QTest>

extern "C" {
#include <libavformat/avformat.h>
}

#include "common/LongitudExacta.h"

// Checks LongitudExacta() both with the names FFmpeg reports and with made-up lists that test how
// a list is split.
class TestLongitudExacta : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void demuxer_data() {
    QTest::addColumn<QByteArray>("formato");
    QTest::addColumn<bool>("exacta");
    QTest::newRow("m4a") << QByteArray("m4a") << true;
    QTest::newRow("wav") << QByteArray("wav") << true;
    QTest::newRow("w64") << QByteArray("w64") << true;
    QTest::newRow("aiff") << QByteArray("aiff") << true;
    QTest::newRow("flac") << QByteArray("flac") << true;
    QTest::newRow("mp3") << QByteArray("mp3") << false;
    QTest::newRow("aac") << QByteArray("aac") << false;
    QTest::newRow("ogg") << QByteArray("ogg") << false;
    QTest::newRow("matroska") << QByteArray("matroska") << false;
  }
  // The demuxer that FFmpeg picks for the format, by its full name (a list for MP4's family).
  void demuxer() {
    QFETCH(QByteArray, formato);
    QFETCH(bool, exacta);
    // Looking up "m4a" gives a demuxer whose name is a comma-separated list containing it, so that
    // row also tests the search in a list.
    const AVInputFormat *f = av_find_input_format(formato.constData());
    // The result is null if this FFmpeg build lacks the demuxer; it must be checked before f->name
    // is read.
    QVERIFY2(f, formato.constData());
    QCOMPARE(LongitudExacta(f->name), exacta);
  }

  void nombres_data() {
    QTest::addColumn<QByteArray>("nombres");
    QTest::addColumn<bool>("exacta");
    QTest::newRow("al final de la lista") << QByteArray("aac,flac") << true;
    // Names must match whole: "mov" and "wav" are only the beginnings of these two.
    QTest::newRow("parte de un nombre") << QByteArray("movx,wave") << false;
    QTest::newRow("vacío") << QByteArray("") << false;
    // Empty pieces between commas count as no name.
    QTest::newRow("comas") << QByteArray(",,") << false;
  }
  void nombres() {
    QFETCH(QByteArray, nombres);
    QFETCH(bool, exacta);
    QCOMPARE(LongitudExacta(nombres.constData()), exacta);
  }

  // A null name is accepted and means not exact.
  void sinContenedor() { QVERIFY(!LongitudExacta(nullptr)); }
};

// No application object is created, as these calls need no event loop.
QTEST_APPLESS_MAIN(TestLongitudExacta)
#include "tst_longitudexacta.moc"
