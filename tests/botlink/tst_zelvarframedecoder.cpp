/*
 * Checks how a stream of length-prefixed binary frames, cut into chunks in various ways, becomes
 * info and moving records. The helpers build frames byte by byte and render the expected records
 * as text. Run feeds chunks to a decoder and renders what its two callbacks receive with the same
 * text functions, so the tests compare lists of strings. Besides the records, they look at the
 * decoder's status and at how many bytes it still holds. A bad length ends decoding for good,
 * while short, empty or unknown frames let the stream go on.
 */
#include "botlink/zelvarframedecoder.h"

#include "support/testenvironment.h"

#include <QtEndian>
#include <QtTest>

namespace {

// The type of the argument fixes the width on the wire: a qint16 gives 2 bytes, a quint32 gives 4.
template <typename T>
QByteArray le(T value)
{
    // Can stay uninitialized because qToLittleEndian overwrites the whole array.
    QByteArray bytes(int(sizeof(T)), Qt::Uninitialized);
    qToLittleEndian<T>(value, bytes.data());
    return bytes;
}

QByteArray frame(const QByteArray& body)
{
    // The prefix counts the body alone, not its own 4 bytes: an 18-byte body makes a 22-byte
    // frame.
    return le<qint32>(body.size()) + body;
}

QByteArray movingBody(quint32 objId, qint32 x, qint32 y, qint32 z)
{
    // Type 1 marks a movement. The body is 2 + 4 + 3 * 4 = 18 bytes, with x at offset 6.
    return le<qint16>(1) + le(objId) + le(x) + le(y) + le(z);
}

// An info body whose name field holds nameBytes behind the length n.
QByteArray infoBody(quint32 objId, qint16 n, const QByteArray& nameBytes, qint32 x, qint32 y,
                    qint32 z, qint32 reserved)
{
    // Type 0 marks an info report. n is written as given and need not match nameBytes, so a row
    // can claim any length. With a matching n the body takes 24 + n bytes and x starts at offset 8
    // + n.
    return le<qint16>(0) + le(objId) + le(n) + nameBytes + le(x) + le(y) + le(z) + le(reserved);
}

QString moving(quint32 objId, qint32 x, qint32 y, qint32 z)
{
    return QStringLiteral("moving %1 (%2, %3, %4)").arg(objId).arg(x).arg(y).arg(z);
}

// reserved is part of the text, so a row that sends a non-zero value must pass it here too; the
// default fits bodies that carry 0 or end before that field.
QString info(quint32 objId, const QString& name, qint32 x, qint32 y, qint32 z, qint32 reserved = 0)
{
    return QStringLiteral("info %1 \"%2\" (%3, %4, %5) %6")
        .arg(objId)
        .arg(name)
        .arg(x)
        .arg(y)
        .arg(z)
        .arg(reserved);
}

// Feeds chunks to a fresh decoder and writes down every record it yields.
struct Run
{
    // Declared ahead of the decoder, so it exists before the callbacks that append to it and is
    // destroyed after them.
    QStringList records;
    // Both callbacks append to one list, which keeps the order between the two kinds of record.
    // They hold this, so a Run must stay where it was built.
    ZelvarFrameDecoder decoder{
        [this](const ZelvarObjectInfo& i) {
            records << info(i.objId, i.name, i.x, i.y, i.z, i.reserved);
        },
        [this](const ZelvarObjectMovingInfo& m) { records << moving(m.objId, m.x, m.y, m.z); }};

    // The result of feed is not looked at, so chunks that follow a bad length are still handed
    // over; tests read status() afterwards.
    explicit Run(const QList<QByteArray>& chunks)
    {
        for (const QByteArray& chunk : chunks)
            decoder.feed(chunk);
    }
};

// Prefix 0x12 = 18, type 1, objId 7, then 100, -200 (38 FF FF FF) and 300 (2C 01 00 00). Written
// in hex, it checks the layout without the helpers above.
const QByteArray movementExample =
    QByteArray::fromHex("12 00 00 00 01 00 07 00 00 00 64 00 00 00 38 FF FF FF 2C 01 00 00");
// Prefix 0x1C = 28 = 24 + 4 name bytes: type 0, objId 5, N = 4, "AB" in little-endian UTF-16, then
// 1, 2, 3 and a reserved 0.
const QByteArray infoExample =
    QByteArray::fromHex("1C 00 00 00 00 00 05 00 00 00 04 00 41 00 42 00"
                        "01 00 00 00 02 00 00 00 03 00 00 00 00 00 00 00");

} // namespace

using Status = ZelvarFrameDecoder::Status;
// addColumn and QFETCH carry the enum through Qt's meta-type system, which needs this declaration.
// The macro specializes a Qt template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Status)

class TestZelvarFrameDecoder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void decode_data();
    void decode();
    void everySplitPoint();
    void brokenStreamIgnoresLaterChunks();
    void largeFrameAcrossManyChunks();
};

void TestZelvarFrameDecoder::initTestCase()
{
    TestEnvironment::prepare();
}

void TestZelvarFrameDecoder::decode_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<Status>("status");
    // Bytes still held after the last chunk. A complete prefix no longer counts, as the "partial
    // body waits" row shows.
    QTest::addColumn<int>("buffered");

    const QByteArray move7 = frame(movingBody(7, 100, -200, 300));
    const QByteArray move8 = frame(movingBody(8, -1, 0, 2147483647));
    const QString moved7 = moving(7, 100, -200, 300);
    const QString moved8 = moving(8, -1, 0, 2147483647);
    const QByteArray ab = QByteArray::fromHex("41004200");

    QTest::newRow("movement example")
        << QList<QByteArray>{movementExample} << QStringList{moved7} << Status::Ok << 0;
    QTest::newRow("info example") << QList<QByteArray>{infoExample}
                                  << QStringList{info(5, QStringLiteral("AB"), 1, 2, 3)}
                                  << Status::Ok << 0;
    QTest::newRow("prefix in two halves, body third")
        << QList<QByteArray>{movementExample.left(2), movementExample.mid(2, 2),
                             movementExample.mid(4)}
        << QStringList{moved7} << Status::Ok << 0;
    QTest::newRow("two frames in one chunk")
        << QList<QByteArray>{infoExample + movementExample}
        << QStringList{info(5, QStringLiteral("AB"), 1, 2, 3), moved7} << Status::Ok << 0;
    // Each frame is 22 bytes. The second chunk holds the last 12 bytes of move7 and the first 6 of
    // move8, its prefix and type.
    QTest::newRow("frame end and next start in one chunk")
        << QList<QByteArray>{move7.left(10), move7.mid(10) + move8.left(6), move8.mid(6)}
        << QStringList{moved7, moved8} << Status::Ok << 0;
    QTest::newRow("empty frame skipped")
        << QList<QByteArray>{le<qint32>(0) + move7} << QStringList{moved7} << Status::Ok << 0;
    QTest::newRow("empty chunks") << QList<QByteArray>{QByteArray(), move7, QByteArray()}
                                  << QStringList{moved7} << Status::Ok << 0;
    // mid(2) cuts off the type of a movement body, so only the type differs from a valid one.
    QTest::newRow("type 5 dropped, next decoded")
        << QList<QByteArray>{frame(le<qint16>(5) + movingBody(1, 1, 1, 1).mid(2)) + move7}
        << QStringList{moved7} << Status::Ok << 0;
    QTest::newRow("type -1 dropped") << QList<QByteArray>{frame(le<qint16>(-1)) + move8}
                                     << QStringList{moved8} << Status::Ok << 0;
    QTest::newRow("N = 0, x at offset 8")
        << QList<QByteArray>{frame(infoBody(9, 0, {}, 11, 12, 13, 14))}
        << QStringList{info(9, QString(), 11, 12, 13, 14)} << Status::Ok << 0;
    QTest::newRow("mark FF FE: little-endian, dropped")
        << QList<QByteArray>{frame(infoBody(1, 6, QByteArray::fromHex("FFFE41004200"), 1, 2, 3, 4))}
        << QStringList{info(1, QStringLiteral("AB"), 1, 2, 3, 4)} << Status::Ok << 0;
    QTest::newRow("mark FE FF: big-endian, dropped")
        << QList<QByteArray>{frame(infoBody(1, 6, QByteArray::fromHex("FEFF00410042"), 1, 2, 3, 4))}
        << QStringList{info(1, QStringLiteral("AB"), 1, 2, 3, 4)} << Status::Ok << 0;
    QTest::newRow("no mark: little-endian beyond Latin-1")
        << QList<QByteArray>{frame(infoBody(1, 4, QByteArray::fromHex("01043604"), 0, 0, 0, 0))}
        << QStringList{info(1, QString(QChar(0x0401)) + QChar(0x0436), 0, 0, 0)} << Status::Ok << 0;
    QTest::newRow("mark alone: empty name")
        << QList<QByteArray>{frame(infoBody(1, 2, QByteArray::fromHex("FFFE"), 5, 6, 7, 8))}
        << QStringList{info(1, QString(), 5, 6, 7, 8)} << Status::Ok << 0;
    QTest::newRow("body ends after the name")
        << QList<QByteArray>{frame(le<qint16>(0) + le<quint32>(5) + le<qint16>(4) + ab)}
        << QStringList{info(5, QStringLiteral("AB"), 0, 0, 0)} << Status::Ok << 0;
    // N claims 40 bytes but 5 are there: two UTF-16 units are read and the odd last byte is
    // dropped.
    QTest::newRow("body ends inside the name")
        << QList<QByteArray>{frame(le<qint16>(0) + le<quint32>(5) + le<qint16>(40) + ab + "C")}
        << QStringList{info(5, QStringLiteral("AB"), 0, 0, 0)} << Status::Ok << 0;
    // 14 bytes are the 12 up to the end of the name and 2 of the 4 bytes of x; a field cut short
    // reads as 0.
    QTest::newRow("body ends inside x")
        << QList<QByteArray>{frame(infoBody(5, 4, ab, 1, 2, 3, 4).left(14))}
        << QStringList{info(5, QStringLiteral("AB"), 0, 0, 0)} << Status::Ok << 0;
    // One byte is too short for the 2-byte type, which then reads as 0, an info report, although
    // the byte itself is 1.
    QTest::newRow("one-byte body: info of zeros")
        << QList<QByteArray>{frame(QByteArray::fromHex("01"))}
        << QStringList{info(0, QString(), 0, 0, 0)} << Status::Ok << 0;
    QTest::newRow("short movement body")
        << QList<QByteArray>{frame(movingBody(3, 4, 5, 6).left(10))}
        << QStringList{moving(3, 4, 0, 0)} << Status::Ok << 0;
    QTest::newRow("bytes beyond the last field ignored")
        << QList<QByteArray>{frame(movingBody(3, 4, 5, 6) + "tail")}
        << QStringList{moving(3, 4, 5, 6)} << Status::Ok << 0;
    QTest::newRow("negative N: empty name, fields at offset 8")
        << QList<QByteArray>{frame(infoBody(2, -4, {}, 1, 2, 3, 4))}
        << QStringList{info(2, QString(), 1, 2, 3, 4)} << Status::Ok << 0;
    QTest::newRow("most negative N")
        << QList<QByteArray>{frame(infoBody(2, -32768, {}, 1, 2, 3, 4))}
        << QStringList{info(2, QString(), 1, 2, 3, 4)} << Status::Ok << 0;
    // x is read at offset 8 + 5 = 13: the odd byte is left out of the name but still counts
    // towards N.
    QTest::newRow("odd N: last byte ignored, fields after it")
        << QList<QByteArray>{frame(infoBody(2, 5, ab + "C", -7, 8, 9, 10))}
        << QStringList{info(2, QStringLiteral("AB"), -7, 8, 9, 10)} << Status::Ok << 0;
    QTest::newRow("objId above 2^31 stays unsigned")
        << QList<QByteArray>{frame(movingBody(4000000000u, 0, 0, 0))}
        << QStringList{moving(4000000000u, 0, 0, 0)} << Status::Ok << 0;
    QTest::newRow("partial prefix waits")
        << QList<QByteArray>{move7 + move8.left(3)} << QStringList{moved7} << Status::Ok << 3;
    // 21 bytes are the 4 of the prefix and 17 of the 18 body bytes.
    QTest::newRow("partial body waits")
        << QList<QByteArray>{move7.left(21)} << QStringList{} << Status::Ok << 17;
    QTest::newRow("negative length breaks the stream")
        << QList<QByteArray>{move7 + le<qint32>(-1) + move8} << QStringList{moved7}
        << Status::NegativeLength << 0;
    QTest::newRow("oversize length breaks the stream")
        << QList<QByteArray>{move7 + le<qint32>(ZelvarFrameDecoder::MaxFrameLength + 1) + move8}
        << QStringList{moved7} << Status::OversizeLength << 0;
    QTest::newRow("oversize length in a split prefix")
        << QList<QByteArray>{move7 + le<qint32>(2147483647).left(1),
                             le<qint32>(2147483647).mid(1) + move8}
        << QStringList{moved7} << Status::OversizeLength << 0;
    // 18 bytes of movement and MaxFrameLength - 18 of padding make a body of exactly the limit,
    // one less than the oversize row above.
    QTest::newRow("longest accepted body")
        << QList<QByteArray>{frame(movingBody(6, 1, 2, 3)
                                   + QByteArray(ZelvarFrameDecoder::MaxFrameLength - 18, 'x'))
                             + move8}
        << QStringList{moving(6, 1, 2, 3), moved8} << Status::Ok << 0;
}

void TestZelvarFrameDecoder::decode()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, expected);
    QFETCH(Status, status);
    QFETCH(int, buffered);

    Run run(chunks);
    QCOMPARE(run.records, expected);
    QCOMPARE(run.decoder.status(), status);
    QCOMPARE(run.decoder.bufferedBytes(), buffered);
}

// However a stream is split in two, the same records come out in order.
void TestZelvarFrameDecoder::everySplitPoint()
{
    // 32 + 4 + 22 + 34 + 6 + 22 = 120 bytes. The empty frame and the type 5 frame yield nothing,
    // which leaves four records.
    const QByteArray stream =
        infoExample + le<qint32>(0) + movementExample
        + frame(infoBody(1, 6, QByteArray::fromHex("FEFF00410042"), 1, 2, 3, 4))
        + frame(QByteArray::fromHex("0500")) + movementExample;
    const QStringList expected = Run({stream}).records;
    // The expected list comes from the decoder itself; without this check, a decoder that yields
    // nothing would match itself.
    QCOMPARE(expected.size(), 4);
    // Both ends are included, so the first and last rounds feed an empty chunk.
    for (int split = 0; split <= stream.size(); ++split) {
        Run run({stream.left(split), stream.mid(split)});
        QVERIFY2(run.records == expected, qPrintable(QStringLiteral("split at %1").arg(split)));
    }
    QList<QByteArray> bytes;
    for (char byte : stream)
        bytes << QByteArray(1, byte);
    QCOMPARE(Run(bytes).records, expected);
}

void TestZelvarFrameDecoder::brokenStreamIgnoresLaterChunks()
{
    Run run({le<qint32>(-5)});
    QCOMPARE(run.decoder.status(), Status::NegativeLength);
    // Once the stream is broken, feed returns false even for a valid frame.
    QVERIFY(!run.decoder.feed(movementExample));
    QVERIFY(run.records.isEmpty());
}

// A body arriving in many small chunks is decoded once, when it is whole.
void TestZelvarFrameDecoder::largeFrameAcrossManyChunks()
{
    // The first frame takes 4 + 18 + 200000 = 200022 bytes, the whole stream 200044.
    const QByteArray stream =
        frame(movingBody(3, 4, 5, 6) + QByteArray(200000, 'x')) + movementExample;
    Run run({});
    for (int at = 0; at < stream.size(); at += 1000) {
        // Also holds before the last chunk: 200000 bytes have been fed by then, 22 short of the
        // first frame's end.
        QVERIFY(run.records.isEmpty());
        run.decoder.feed(stream.mid(at, 1000));
    }
    QCOMPARE(run.records, (QStringList{moving(3, 4, 5, 6), moving(7, 100, -200, 300)}));
    QCOMPARE(run.decoder.bufferedBytes(), 0);
}

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestZelvarFrameDecoder)
#include "tst_zelvarframedecoder.moc"
