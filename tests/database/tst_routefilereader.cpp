/*
 * Writes small SQLite files into a temporary folder, reads them as routes and compares the rows
 * that come back with short texts. One group of rows must be read, another must be refused with a
 * given reason and empty results, and a last test checks that a read leaves file and folder as
 * they were. Each data row starts with an empty folder, which the checks on the folder's content
 * rely on.
 */
#include "database/routefilereader.h"

#include "support/routefixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

namespace {

using RouteFixture::texts;

// Joins the points as id:x,y,z. Fifteen significant digits print 2147483647 in full, where the
// default of six would give 2.14748e+09.
QString pointsText(const std::vector<RoutePointRow>& points)
{
    QStringList rows;
    for (const RoutePointRow& p : points)
        rows << QStringLiteral("%1:%2,%3,%4")
                    .arg(QString::number(p.id), QString::number(p.x, 'g', 15),
                         QString::number(p.y, 'g', 15), QString::number(p.z, 'g', 15));
    return rows.join(QLatin1Char(' '));
}

// Writes a one-way link as 1:1>2 and a two-way link as 2:2-1, so the direction flag is part of the
// comparison.
QString linksText(const std::vector<RouteLinkRow>& links)
{
    QStringList rows;
    for (const RouteLinkRow& l : links) {
        rows << QStringLiteral("%1:%2%3%4")
                    .arg(l.id)
                    .arg(l.startId)
                    .arg(l.oneWay ? QLatin1Char('>') : QLatin1Char('-'))
                    .arg(l.endId);
    }
    return rows.join(QLatin1Char(' '));
}

using RouteFixture::fileHash;

} // namespace

class TestRouteFileReader : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void rows_data();
    void rows();
    void unreadable_data();
    void unreadable();
    void leavesTheFileAlone();

private:
    // Replaced by init(); destroying the old object removes its folder with all that is in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before each data row, so no file from an earlier row is in the way.
void TestRouteFileReader::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The statements go to the fixture and the two texts are the expected rows. In the rounding row
// 10.5 becomes 11 and -10.5 becomes -10, -0.6 becomes -1, 1e12 is held at the largest 32-bit int,
// and NULL reads as 0.
void TestRouteFileReader::rows_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("points");
    QTest::addColumn<QString>("links");

    QTest::newRow("empty tables") << QStringList() << QString() << QString();
    // Positions as the editor loads them: nearest whole number, halves up.
    QTest::newRow("positions rounded like the editor")
        << texts({"INSERT INTO point (id, x, y, z) VALUES (1, 10.5, -10.5, 0.4);",
                  "INSERT INTO point (id, x, y, z) VALUES (2, -0.6, 2.49, 1e12);",
                  "INSERT INTO point (id, x, y, z, name) VALUES (3, NULL, NULL, NULL, 'a');"})
        << "1:11,-10,0 2:-1,2,2147483647 3:0,0,0" << QString();
    // The fourth link value is the flag: 1 gives '>', while 2 and 0 both give '-'. Point 2 has no
    // row, yet the links that name it are still returned, as is link 3 from point 1 to itself.
    QTest::newRow("one-way only when 1") << texts(
        {"INSERT INTO point (id, x, y, z) VALUES (1, 0, 0, 0);",
         "INSERT INTO link VALUES (1, 1, 2, 1, 0);", "INSERT INTO link VALUES (2, 2, 1, 2, 0);",
         "INSERT INTO link VALUES (3, 1, 1, 0, 0);"})
                                         << "1:0,0,0"
                                         << "1:1>2 2:2-1 3:1-1";
    // These ids do not fit in 32 bits. The larger id is inserted first in both tables, so the
    // expected texts also show that rows come back by ascending id.
    QTest::newRow("64-bit ids in row order")
        << texts({"INSERT INTO point (id, x, y, z) VALUES (5000000000, 1, 2, 3);",
                  "INSERT INTO point (id, x, y, z) VALUES (7, 4, 5, 6);",
                  "INSERT INTO link VALUES (6000000000, 5000000000, 7, 0, 0);",
                  "INSERT INTO link VALUES (4, 7, 8000000000, 1, 0);"})
        << "7:4,5,6 5000000000:1,2,3"
        << "4:7>8000000000 6000000000:5000000000-7";
}

void TestRouteFileReader::rows()
{
    QFETCH(QStringList, statements);
    QFETCH(QString, points);
    QFETCH(QString, links);
    const QString path = m_dir->filePath(QStringLiteral("route.db3"));
    QString error;
    QVERIFY2(RouteFixture::create(path, statements, &error), qPrintable(error));
    std::vector<RoutePointRow> pointRows;
    std::vector<RouteLinkRow> linkRows;
    QVERIFY2(RouteFileReader::read(path, &pointRows, &linkRows, &error), qPrintable(error));
    QCOMPARE(pointsText(pointRows), points);
    QCOMPARE(linksText(linkRows), links);
}

// The start of the name and the two middle columns decide what is put at the path: nothing, a
// folder, raw bytes or a database made from the statements. The reason is the expected end of the
// error text.
void TestRouteFileReader::unreadable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing file") << "missing.db3" << QByteArray() << QStringList()
                                  << "no such file";
    QTest::newRow("folder") << "folder.db3" << QByteArray() << QStringList() << "not a file";
    QTest::newRow("text file") << "notes.db3" << QByteArray("x y z\n1 2 3\n") << QStringList()
                               << "file is not a database";
    // SQLite takes a file of zero bytes for an empty database, so this one is refused for its
    // tables and not for its format.
    QTest::newRow("empty file") << "empty.db3" << QByteArray("") << QStringList()
                                << "no point and link tables";
    QTest::newRow("other tables") << "other.db3" << QByteArray()
                                  << texts({"CREATE TABLE items (id INTEGER);"})
                                  << "no point and link tables";
    QTest::newRow("only a point table")
        << "half.db3" << QByteArray() << texts({"CREATE TABLE point (id INTEGER, x, y, z);"})
        << "no point and link tables";
    // Both tables exist here, so the refusal has to come from counting the columns.
    QTest::newRow("narrow link table")
        << "narrow.db3" << QByteArray()
        << texts({"CREATE TABLE point (id INTEGER, x, y, z);",
                  "CREATE TABLE link (id INTEGER, a, b);"})
        << "table link has 3 columns, a route database has at least 4";
}

void TestRouteFileReader::unreadable()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, statements);
    QFETCH(QString, reason);
    const QString path = m_dir->filePath(name);
    if (name.startsWith(QLatin1String("folder"))) {
        QVERIFY(QDir(m_dir->path()).mkdir(name));
    } else if (!statements.isEmpty()) {
        // Opening a path that does not exist yet creates the database file when the first
        // statement writes to it.
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        for (const QString& statement : statements)
            QCOMPARE(sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, nullptr),
                     SQLITE_OK);
        // Closed before the hash is taken, so no other connection is open while the reader works.
        sqlite3_close(db);
    } else if (!name.startsWith(QLatin1String("missing"))) {
        // Opening for writing creates the file even if the content is empty, which is how the row
        // with zero bytes gets its file. The object closes the file at the end of this block,
        // before it is hashed.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const QByteArray before = fileHash(path);

    // Filled beforehand so that the checks for empty lists show that a failed read clears them,
    // not just that it adds nothing.
    std::vector<RoutePointRow> points{{1, 2, 3, 4}};
    std::vector<RouteLinkRow> links{{1, 2, 3, false}};
    QString error;
    QVERIFY(!RouteFileReader::read(path, &points, &links, &error));
    QVERIFY(points.empty());
    QVERIFY(links.empty());
    QVERIFY2(error.startsWith(QStringLiteral("cannot read %1 as a route database: ").arg(path)),
             qPrintable(error));
    // Start and end are checked apart, which leaves room for other text between the path and the
    // reason.
    QVERIFY2(error.endsWith(reason), qPrintable(error));
    // Nothing was created or changed.
    QCOMPARE(QFileInfo::exists(path), !name.startsWith(QLatin1String("missing")));
    QCOMPARE(fileHash(path), before);
    // A journal or a newly created database would raise this count; the folder row counts its own
    // folder as the one entry.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(),
             name.startsWith(QLatin1String("missing")) ? 0 : 1);
}

// Reading is only reading: same bytes, same modification time, no journal
// left behind, and the file opens for reading even when it is read-only.
void TestRouteFileReader::leavesTheFileAlone()
{
    const QString path = m_dir->filePath(QStringLiteral("route.db3"));
    QString error;
    QVERIFY2(RouteFixture::create(path,
                                  texts({"INSERT INTO point (id, x, y, z) VALUES (1, 0.5, 0, 0);",
                                         "INSERT INTO point (id, x, y, z) VALUES (2, 5, 0, 0);",
                                         "INSERT INTO link VALUES (1, 1, 2, 0, 0);",
                                         "INSERT INTO link VALUES (2, 1, 9, 0, 0);"}),
                                  &error),
             qPrintable(error));
    // Set only after the fixture has written the file, since the fixture needs write access.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup);
    // Hash and time describe the file as the read finds it, with the permissions already changed.
    const QByteArray before = fileHash(path);
    const QDateTime modified = QFileInfo(path).lastModified();
    std::vector<RoutePointRow> points;
    std::vector<RouteLinkRow> links;
    QVERIFY2(RouteFileReader::read(path, &points, &links, &error), qPrintable(error));
    QCOMPARE(int(points.size()), 2);
    // Link 2 leads to point 9, which has no row, and is counted all the same.
    QCOMPARE(int(links.size()), 2);
    QCOMPARE(fileHash(path), before);
    QCOMPARE(QFileInfo(path).lastModified(), modified);
    // Comparing names and not just a count shows which extra file a read left behind.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             texts({"route.db3"}));
}

QTEST_APPLESS_MAIN(TestRouteFileReader)
#include "tst_routefilereader.moc"
