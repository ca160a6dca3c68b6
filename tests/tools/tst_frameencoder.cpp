/*
 * Checks the frames FrameEncoder builds in two ways: byte for byte against written-out wire
 * examples, and by a round trip through ZelvarFrameDecoder. The data functions supply frames or
 * names, and the test functions compare them with hex text, with a separately built UTF-16LE name,
 * or with what the decoder reports through its two callbacks. decode() gathers those reports into
 * one Decoded value, so a test can count the frames and look at their fields.
 */
#include "botsim/frameencoder.h"

#include "botlink/zelvarframedecoder.h"
#include "support/testenvironment.h"

#include <QtEndian>
#include <QtTest>

namespace {

QByteArray fromHex(const char* spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

// The name field as the editor expects it: UTF-16LE code units, no mark.
QByteArray utf16le(const QString& text)
{
    QByteArray bytes;
    // A character outside the basic plane is two QChars and so adds four bytes. The explicit
    // little-endian conversion keeps the bytes the same on any host.
    for (QChar unit : text) {
        char pair[2];
        qToLittleEndian<quint16>(unit.unicode(), pair);
        bytes.append(pair, 2);
    }
    return bytes;
}

struct Decoded
{
    QVector<ZelvarObjectInfo> infos;
    QVector<ZelvarObjectMovingInfo> moves;
};

// Runs bytes through the editor's own frame decoder.
Decoded decode(const QByteArray& bytes)
{
    Decoded decoded;
    // Both callbacks write into decoded by reference, and the result is read as soon as feed()
    // returns, so the frames must be reported during that call.
    ZelvarFrameDecoder decoder([&](const ZelvarObjectInfo& info) { decoded.infos << info; },
                               [&](const ZelvarObjectMovingInfo& move) { decoded.moves << move; });
    decoder.feed(bytes);
    return decoded;
}

} // namespace

class TestFrameEncoder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wireExamples_data();
    void wireExamples();
    void names_data();
    void names();
    void overlongNameIsCutBetweenCharacters();
};

void TestFrameEncoder::initTestCase()
{
    TestEnvironment::prepare();
}

void TestFrameEncoder::wireExamples_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("movement of object 7 to (100, -200, 300)")
        << FrameEncoder::movingFrame(7, 100, -200, 300)
        << fromHex("12 00 00 00 01 00 07 00 00 00 64 00 00 00 38 FF FF FF 2C 01 00 00");
    // The length 1C (28) leaves out its own four bytes: 2 for the type, 4 for the id, 2 for the
    // name size, 4 for AB, 12 for the position and 4 for the last field, which is zero when the
    // caller omits it.
    QTest::newRow("info of object 5 named AB at (1, 2, 3)")
        << FrameEncoder::infoFrame(5, QStringLiteral("AB"), 1, 2, 3)
        << fromHex("1C 00 00 00 00 00 05 00 00 00 04 00 41 00 42 00 01 00 00 00 02 00 00 00 03 "
                   "00 00 00 00 00 00 00");
}

void TestFrameEncoder::wireExamples()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, expected);

    QCOMPARE(frame.toHex(' '), expected.toHex(' '));
}

void TestFrameEncoder::names_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("empty") << QString();
    QTest::newRow("Latin with diaeresis") << QStringLiteral("Öskar");
    QTest::newRow("Cyrillic") << QStringLiteral("Ярослава");
    QTest::newRow("outside the basic plane") << QStringLiteral("Tor \U0001F422 Kvist");
}

void TestFrameEncoder::names()
{
    QFETCH(QString, name);

    // The id lies above the signed 32-bit maximum, so it survives only if it is unsigned all the
    // way.
    const QByteArray frame = FrameEncoder::infoFrame(4000000000u, name, -7, 65536, -1, 9);
    const QByteArray nameBytes = utf16le(name);
    // An empty name gives 24. The name with the surrogate pair has 12 code units, hence 24 bytes
    // and a length of 48.
    QCOMPARE(qFromLittleEndian<qint32>(frame.constData()), 24 + nameBytes.size());
    QCOMPARE(qFromLittleEndian<qint16>(frame.constData() + 10), qint16(nameBytes.size()));
    QCOMPARE(frame.mid(12, nameBytes.size()).toHex(' '), nameBytes.toHex(' '));

    const Decoded decoded = decode(frame);
    QCOMPARE(decoded.infos.size(), 1);
    const ZelvarObjectInfo& info = decoded.infos.first();
    QCOMPARE(info.objId, 4000000000u);
    QCOMPARE(info.name, name);
    QCOMPARE(info.x, -7);
    QCOMPARE(info.y, 65536);
    QCOMPARE(info.z, -1);
    QCOMPARE(info.reserved, 9);
}

void TestFrameEncoder::overlongNameIsCutBetweenCharacters()
{
    // The last character that would fit is a surrogate pair straddling the
    // limit; cutting inside it would leave half a character.
    const QString name =
        QString(FrameEncoder::MaxNameUnits - 1, QLatin1Char('a')) + QStringLiteral("\U0001F422z");

    // The movement frame behind the shortened one is found only if the sizes written for the cut
    // name match the bytes that follow.
    const Decoded decoded =
        decode(FrameEncoder::infoFrame(1, name, 1, 2, 3) + FrameEncoder::movingFrame(1, 4, 5, 6));

    QCOMPARE(decoded.infos.size(), 1);
    QCOMPARE(decoded.infos.first().name, name.left(FrameEncoder::MaxNameUnits - 1));
    QCOMPARE(decoded.infos.first().z, 3);
    QCOMPARE(decoded.moves.size(), 1);
    QCOMPARE(decoded.moves.first().x, 4);
}

QTEST_GUILESS_MAIN(TestFrameEncoder)
#include "tst_frameencoder.moc"
