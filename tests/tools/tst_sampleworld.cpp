/*
 * Runs the sample world generator as a separate program and inspects what it leaves on disk: map
 * tiles for two levels and a route database. initTestCase() generates one world with small tiles
 * that the tile and database tests only read. The test of repeated runs uses a folder of its own,
 * because it damages and replaces files. generate() returns the exit code with the printed text,
 * which the tests search for counts of tiles written and kept.
 */
#include "sampleworld/sampleworld.h"

#include "database/gpsdatabase.h"
#include "support/testenvironment.h"

#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int Patience = 60000; // ms; bounds every run of the generator
constexpr int CellSize = 32750;

// The code stays at -1 unless the program ended normally, so a failed start, a crash or a timeout
// cannot pass for success.
struct Run
{
    int exitCode = -1;
    QString output;
};

Run generate(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(MARLWICK_SAMPLEWORLD), arguments);
    Run run;
    if (process.waitForFinished(Patience) && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    // Standard output comes first and errors after it, whatever order they were printed in. The
    // tests therefore only search the text for phrases.
    run.output =
        QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    return run;
}

// Average of the three channels over the whole image, 0 to 255.
double brightness(const QImage& image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            sum += qRed(pixel) + qGreen(pixel) + qBlue(pixel);
        }
    }
    // An image that failed to load has no pixels, so this is zero divided by zero; the result is
    // not a number and the comparison with it fails.
    return sum / (3.0 * image.width() * image.height());
}

} // namespace

class TestSampleWorld : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tileFileName_data();
    void tileFileName();
    void writesTilesForBothLevels();
    void writesRouteDatabase();
    void keepsOutputsUnlessForced();

private:
    // Filled once by initTestCase() and deleted with the test object.
    QTemporaryDir m_world;
};

void TestSampleWorld::initTestCase()
{
    TestEnvironment::prepare();
    QVERIFY(m_world.isValid());
    // Small tiles keep the run short. If a check fails here, QtTest skips the test functions,
    // which would have nothing to look at.
    const Run run = generate({QStringLiteral("--tile-size"), QStringLiteral("64"), m_world.path()});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QVERIFY2(run.output.contains(m_world.path() + QStringLiteral("/maps")), qPrintable(run.output));
    QVERIFY2(run.output.contains(m_world.path() + QStringLiteral("/sample.db3")),
             qPrintable(run.output));
}

void TestSampleWorld::tileFileName_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("name");

    // Level 0 has no level suffix; the other levels add theirs after the row.
    QTest::newRow("origin cell at level 0") << 20 << 18 << 0 << QStringLiteral("20_18.jpg");
    QTest::newRow("level 1") << 18 << 16 << 1 << QStringLiteral("18_16_1.jpg");
    QTest::newRow("level 2") << 20 << 18 << 2 << QStringLiteral("20_18_2.jpg");
    QTest::newRow("negative cell") << -1 << -3 << 1 << QStringLiteral("-1_-3_1.jpg");
}

void TestSampleWorld::tileFileName()
{
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(int, level);
    QFETCH(QString, name);

    QCOMPARE(SampleWorld::tileFileName(column, row, level), name);
}

void TestSampleWorld::writesTilesForBothLevels()
{
    const QDir maps(m_world.filePath(QStringLiteral("maps")));
    QStringList expected;
    // Five columns by five rows at two levels make 50 tiles. keepsOutputsUnlessForced() relies on
    // the same number.
    for (int column = 18; column <= 22; ++column) {
        for (int row = 16; row <= 20; ++row) {
            expected << QStringLiteral("%1_%2.jpg").arg(column).arg(row)
                     << QStringLiteral("%1_%2_1.jpg").arg(column).arg(row);
        }
    }
    // entryList returns the names sorted, so the expected list must be sorted too. The dot sorts
    // before the underscore, which puts 18_16.jpg ahead of 18_16_1.jpg.
    expected.sort();
    QCOMPARE(maps.entryList(QDir::Files, QDir::Name), expected);

    for (const QString& name : expected) {
        QImageReader reader(maps.filePath(name));
        // The format is detected before the image is read, so a file that is only named .jpg would
        // be noticed.
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(name + QLatin1Char(' ') + reader.errorString()));
        QCOMPARE(image.size(), QSize(64, 64));
    }

    // The underground is the darker world.
    const QImage surface(maps.filePath(QStringLiteral("20_18.jpg")));
    const QImage underground(maps.filePath(QStringLiteral("20_18_1.jpg")));
    // The margin of 20 on a scale of 255 demands a difference that can be seen, beyond compression
    // noise.
    QVERIFY2(brightness(underground) < brightness(surface) - 20,
             qPrintable(QStringLiteral("underground %1, surface %2")
                            .arg(brightness(underground))
                            .arg(brightness(surface))));
}

void TestSampleWorld::writesRouteDatabase()
{
    GpsDatabase database(m_world.filePath(QStringLiteral("sample.db3")));
    QVERIFY2(database.isOpen(), qPrintable(database.errorString()));

    QVERIFY(database.points().size() >= 24);
    QVERIFY(database.links().size() >= 24);
    int named = 0;
    for (const auto& entry : database.points()) {
        const QVector3D at = entry.second->position();
        // Cell (20, 18) and its neighbours.
        QVERIFY(at.x() >= -CellSize && at.x() < 2 * CellSize);
        QVERIFY(at.y() >= -CellSize && at.y() < 2 * CellSize);
        if (!entry.second->name().isEmpty())
            ++named;
    }
    QVERIFY(named >= 4);
    // Some points have names but fewer than half, so the sample shows both kinds.
    QVERIFY(named < int(database.points().size()) / 2);

    int oneWay = 0;
    for (const auto& entry : database.links()) {
        // A link from a point to itself would be of no use on a route.
        QVERIFY(entry.second->start() != entry.second->end());
        if (entry.second->isOneWay())
            ++oneWay;
    }
    QVERIFY(oneWay >= 3);
    QVERIFY(oneWay < int(database.links().size()));
}

void TestSampleWorld::keepsOutputsUnlessForced()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList small{QStringLiteral("--tile-size"), QStringLiteral("32"), dir.path()};
    QCOMPARE(generate(small).exitCode, 0);
    const QString database = dir.filePath(QStringLiteral("sample.db3"));
    const QString tile = dir.filePath(QStringLiteral("maps/21_17_1.jpg"));

    // The second run has the same arguments and finds everything in place, so it must write
    // nothing and still succeed.
    Run again = generate(small);
    QCOMPARE(again.exitCode, 0);
    QVERIFY2(again.output.contains(QStringLiteral("kept 50 tiles")), qPrintable(again.output));
    QVERIFY2(again.output.contains(QStringLiteral("kept the route database")),
             qPrintable(again.output));

    // A damaged tile and a missing database are made again, the rest kept.
    QFile damaged(tile);
    // Truncating leaves a file that exists but is no image. The generator has to look inside a
    // tile and not just check that it is there.
    QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("not a picture");
    damaged.close();
    QVERIFY(QFile::remove(database));
    again = generate(small);
    QCOMPARE(again.exitCode, 0);
    QVERIFY2(again.output.contains(QStringLiteral("wrote 1 tiles")), qPrintable(again.output));
    QVERIFY2(again.output.contains(QStringLiteral("kept 49 tiles")), qPrintable(again.output));
    QCOMPARE(QImage(tile).size(), QSize(32, 32));
    QVERIFY(QFileInfo::exists(database));

    // --force replaces everything, the database with a fresh one.
    {
        // The block ends the life of this database object before the generator replaces the file.
        GpsDatabase edited(database);
        edited.addPoint(1, 2, 3, QStringLiteral("extra"));
    }
    // A new tile size shows in the picture itself that the old tile was replaced: 48 now, where it
    // was 32.
    again = generate({QStringLiteral("--force"), QStringLiteral("--tile-size"),
                      QStringLiteral("48"), dir.path()});
    QCOMPARE(again.exitCode, 0);
    QVERIFY2(again.output.contains(QStringLiteral("wrote 50 tiles")), qPrintable(again.output));
    QVERIFY2(again.output.contains(QStringLiteral("wrote the route database")),
             qPrintable(again.output));
    QCOMPARE(QImage(tile).size(), QSize(48, 48));
    GpsDatabase fresh(database);
    // The added point would still be here if the old database had been kept or merely added to.
    for (const auto& entry : fresh.points())
        QVERIFY(entry.second->name() != QStringLiteral("extra"));
}

QTEST_GUILESS_MAIN(TestSampleWorld)
#include "tst_sampleworld.moc"
