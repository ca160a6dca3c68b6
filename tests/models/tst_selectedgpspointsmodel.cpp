/*
 * Checks the table model of selected GPS points through its public interface: cell values,
 * headers, editing, the current row and the copy commands. Most tests fill a model with setPoints,
 * call it as a view would, and watch its signals with QSignalSpy or lambdas. Edits are followed as
 * requests: setData emits a signal naming the point and the new value, while the tests confirm
 * that the point keeps its old data. Copying depends on state left by earlier calls, namely which
 * points were set and which row was last passed to rowChanged. The clipboard outlives each test,
 * so the copy tests rely on their own writes to it.
 */
#include "models/selectedgpspointsmodel.h"

#include "database/gpspoint.h"
#include "support/testenvironment.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>
#include <QVector3D>

#include <memory>

using PointPtr = std::shared_ptr<GpsPoint>;

// Builds a separate heap object on each call, so a test that edits through a model can hold its
// own point without disturbing the shared ones.
static PointPtr makePoint(int id, const QVector3D& position, const QString& name)
{
    auto point = std::make_shared<GpsPoint>();
    point->setId(id);
    point->setPosition(position);
    point->setName(name);
    return point;
}

// QtTest runs the private slots in declaration order. A slot whose name ends in _data is not run
// as a test: it fills the table for the slot of the same name, which then runs once per row and
// reads its columns by name with QFETCH. A column renamed in one must be renamed in the other.
class tst_SelectedGpsPointsModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void data();
    void flags_data();
    void flags();
    void headers_data();
    void headers();
    void emptyModelKeepsHeaders();

    void setDataUnchangedValue_data();
    void setDataUnchangedValue();
    void setDataChangesPoint_data();
    void setDataChangesPoint();
    void coordinateInput_data();
    void coordinateInput();
    void setHeaderData();

    void rowChangedReportsPoint();
    void rowChangedToInvalidIndex();
    void foreignIndexIgnored();

    void copyToClipboard_data();
    void copyToClipboard();
    void copyWithoutCurrentRow();
    void copySinglePointWithoutCurrentRow();

private:
    // Filled once in initTestCase and shared by pointer with several models. Tests that call
    // setData build their own points instead, so the values here hold for the whole run.
    QVector<PointPtr> m_points;
};

void tst_SelectedGpsPointsModel::initTestCase()
{
    // This slot runs before all the tests, so the environment is ready before the first model is
    // created.
    TestEnvironment::prepare();
    // QSignalSpy stores signal arguments as QVariant, so the orientation type has to be registered
    // for setHeaderData to read it back from headerDataChanged.
    qRegisterMetaType<Qt::Orientation>();
    // The first point has large coordinates of both signs and a non-Latin name; the second has
    // fractions below one. The ids 3 and 11 differ from the row numbers 0 and 1, so a key column
    // that returned the row would be noticed.
    m_points = {makePoint(3, {152340.7f, -84012.2f, -3120.9f}, QStringLiteral("Ворота")),
                makePoint(11, {0.9f, -0.9f, 5.0f}, QStringLiteral("Mine"))};
}

void tst_SelectedGpsPointsModel::data()
{
    SelectedGpsPointsModel model;
    model.setPoints(m_points);
    // The tester checks the model's structure on construction and again as the model emits
    // signals; in QtTest mode a broken rule fails the running test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 5);
    // Display and edit roles must give the same typed value: an editor starts from the number
    // itself, not from formatted text. The casts make the list a plain list of int.
    for (int role : {int(Qt::DisplayRole), int(Qt::EditRole)}) {
        QCOMPARE(model.data(model.index(1, SelectedGpsPointsModel::KeyColumn), role), QVariant(11));
        QCOMPARE(model.data(model.index(0, SelectedGpsPointsModel::XColumn), role),
                 QVariant(152340.7f));
        QCOMPARE(model.data(model.index(0, SelectedGpsPointsModel::YColumn), role),
                 QVariant(-84012.2f));
        QCOMPARE(model.data(model.index(0, SelectedGpsPointsModel::ZColumn), role),
                 QVariant(-3120.9f));
        QCOMPARE(model.data(model.index(0, SelectedGpsPointsModel::NameColumn), role),
                 QVariant(QStringLiteral("Ворота")));
    }
    // Roles other than the two above yield an invalid QVariant, and so does an invalid index.
    QCOMPARE(model.data(model.index(0, SelectedGpsPointsModel::NameColumn), Qt::ToolTipRole),
             QVariant());
    QCOMPARE(model.data(QModelIndex()), QVariant());
}

void tst_SelectedGpsPointsModel::flags_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("editable");

    QTest::newRow("key") << int(SelectedGpsPointsModel::KeyColumn) << false;
    QTest::newRow("x") << int(SelectedGpsPointsModel::XColumn) << true;
    QTest::newRow("y") << int(SelectedGpsPointsModel::YColumn) << true;
    QTest::newRow("z") << int(SelectedGpsPointsModel::ZColumn) << true;
    QTest::newRow("name") << int(SelectedGpsPointsModel::NameColumn) << true;
}

void tst_SelectedGpsPointsModel::flags()
{
    QFETCH(int, column);
    QFETCH(bool, editable);

    SelectedGpsPointsModel model;
    model.setPoints(m_points);
    // Every column is selectable and enabled, and only the edit flag varies. The key column lacks
    // it, so the id cannot be edited in a view.
    const Qt::ItemFlags flags = model.flags(model.index(0, column));
    QVERIFY(flags.testFlag(Qt::ItemIsSelectable));
    QVERIFY(flags.testFlag(Qt::ItemIsEnabled));
    QCOMPARE(flags.testFlag(Qt::ItemIsEditable), editable);
    // An invalid index must give no flags at all, not the defaults of a real cell.
    QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
}

void tst_SelectedGpsPointsModel::headers_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("title");

    // The sections are literal numbers, not column names, so these rows also pin the visible order
    // of the columns.
    QTest::newRow("ru key") << false << 0 << QStringLiteral("Ключ");
    QTest::newRow("ru x") << false << 1 << QStringLiteral("X");
    QTest::newRow("ru y") << false << 2 << QStringLiteral("Y");
    QTest::newRow("ru z") << false << 3 << QStringLiteral("Z");
    QTest::newRow("ru name") << false << 4 << QStringLiteral("Имя");
    QTest::newRow("en key") << true << 0 << QStringLiteral("key");
    QTest::newRow("en x") << true << 1 << QStringLiteral("X");
    QTest::newRow("en y") << true << 2 << QStringLiteral("Y");
    QTest::newRow("en z") << true << 3 << QStringLiteral("Z");
    QTest::newRow("en name") << true << 4 << QStringLiteral("Name");
}

void tst_SelectedGpsPointsModel::headers()
{
    QFETCH(bool, english);
    QFETCH(int, section);
    QFETCH(QString, title);

    // The Russian titles are the untranslated ones, so the false rows install nothing. The
    // translator is local and its destructor removes it from the application, which keeps later
    // tests, such as setHeaderData, on the Russian titles.
    QTranslator translator;
    if (english) {
        QVERIFY(translator.load(QStringLiteral(":/new/translations/Marlwick_en.qm")));
        QVERIFY(QCoreApplication::installTranslator(&translator));
    }

    // The model is built after the translator is installed, so its titles are asked for with the
    // language already in place.
    SelectedGpsPointsModel model;
    QCOMPARE(model.headerData(section, Qt::Horizontal), QVariant(title));
    // Rows have no titles, and the horizontal ones answer the display role only.
    QCOMPARE(model.headerData(section, Qt::Vertical), QVariant());
    QCOMPARE(model.headerData(section, Qt::Horizontal, Qt::ToolTipRole), QVariant());
}

void tst_SelectedGpsPointsModel::emptyModelKeepsHeaders()
{
    SelectedGpsPointsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    // No points means no rows, but the five columns and their titles stay. Section 5 is the first
    // past the end and gives an invalid QVariant.
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 5);
    for (int section = 0; section < 5; ++section)
        QVERIFY(!model.headerData(section, Qt::Horizontal).toString().isEmpty());
    QCOMPARE(model.headerData(5, Qt::Horizontal), QVariant());
}

void tst_SelectedGpsPointsModel::setDataUnchangedValue_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");

    // The value is passed as a float because the point stores floats. 152340.7f is really
    // 152340.703125, so the double 152340.7 would not equal the stored number.
    QTest::newRow("x same float") << int(SelectedGpsPointsModel::XColumn) << QVariant(152340.7f);
    QTest::newRow("z same float") << int(SelectedGpsPointsModel::ZColumn) << QVariant(-3120.9f);
    QTest::newRow("name same text")
        << int(SelectedGpsPointsModel::NameColumn) << QVariant(QStringLiteral("Ворота"));
    // The key column is read-only, so setData returns false here whatever the value.
    QTest::newRow("key same id") << int(SelectedGpsPointsModel::KeyColumn) << QVariant(3);
}

void tst_SelectedGpsPointsModel::setDataUnchangedValue()
{
    QFETCH(int, column);
    QFETCH(QVariant, value);

    const PointPtr point = makePoint(3, {152340.7f, -84012.2f, -3120.9f}, QStringLiteral("Ворота"));
    SelectedGpsPointsModel model;
    model.setPoints({point});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The spies are attached after setPoints, so they count only what setData emits.
    QSignalSpy edited(&model, &SelectedGpsPointsModel::coordinateEdited);
    QSignalSpy renamed(&model, &SelectedGpsPointsModel::nameEdited);
    QSignalSpy changed(&model, &SelectedGpsPointsModel::dataChanged);

    // Writing back the current value returns false and emits nothing, so closing an editor without
    // a change causes no save request and no repaint.
    QVERIFY(!model.setData(model.index(0, column), value));
    QCOMPARE(edited.count(), 0);
    QCOMPARE(renamed.count(), 0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(point->position(), QVector3D(152340.7f, -84012.2f, -3120.9f));
    QCOMPARE(point->name(), QStringLiteral("Ворота"));
}

void tst_SelectedGpsPointsModel::setDataChangesPoint_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("request"); // what the owner is asked to write

    // Editors may deliver text, a double or an int, and each must arrive as the same kind of
    // coordinate request.
    QTest::newRow("x from editor text")
        << int(SelectedGpsPointsModel::XColumn) << QVariant(QStringLiteral("-17.5")) << "X -17.5";
    QTest::newRow("y from double")
        << int(SelectedGpsPointsModel::YColumn) << QVariant(1250.25) << "Y 1250.25";
    QTest::newRow("z from int") << int(SelectedGpsPointsModel::ZColumn) << QVariant(-4) << "Z -4";
    QTest::newRow("new name") << int(SelectedGpsPointsModel::NameColumn)
                              << QVariant(QStringLiteral("Мост")) << "name Мост";
    // An empty name is a valid edit, not a refusal. The expected request is "name " with its
    // trailing blank, since nothing follows the prefix.
    QTest::newRow("empty name") << int(SelectedGpsPointsModel::NameColumn) << QVariant(QString())
                                << "name ";
}

// The model only asks: the point changes once the owner has saved it.
void tst_SelectedGpsPointsModel::setDataChangesPoint()
{
    QFETCH(int, column);
    QFETCH(QVariant, value);
    QFETCH(QString, request);

    // This point sits in row 0 and the edit goes to row 1, so a model that used the wrong row
    // would be caught by the reported point or by the row in dataChanged.
    const PointPtr other = makePoint(2, {1.0f, 2.0f, 3.0f}, QStringLiteral("Other"));
    const PointPtr point = makePoint(5, {10.0f, 20.0f, 30.0f}, QStringLiteral("Ворота"));
    SelectedGpsPointsModel model;
    model.setPoints({other, point});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    // Both kinds of signal append to one list, so the final comparison checks their order as well
    // as their content. The lambdas hold references to these locals; the connections end when the
    // model is destroyed on return.
    QStringList events;
    PointPtr editedPoint;
    connect(
        &model, &SelectedGpsPointsModel::coordinateEdited, this,
        [&](const PointPtr& edited, GpsDatabase::Axis axis, double coordinate) {
            // The axis serves as an array index, so X, Y and Z must have the values 0, 1 and 2 in
            // that order.
            const char* names[] = {"X", "Y", "Z"};
            events << QStringLiteral("%1 %2").arg(QLatin1String(names[int(axis)])).arg(coordinate);
            editedPoint = edited;
        });
    connect(&model, &SelectedGpsPointsModel::nameEdited, this,
            [&](const PointPtr& edited, const QString& name) {
                events << QStringLiteral("name ") + name;
                editedPoint = edited;
            });
    QVector<int> changedRoles;
    connect(
        &model, &SelectedGpsPointsModel::dataChanged, this,
        [&](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles) {
            events << QStringLiteral("dataChanged %1,%2 %3,%4")
                          .arg(topLeft.row())
                          .arg(topLeft.column())
                          .arg(bottomRight.row())
                          .arg(bottomRight.column());
            changedRoles = roles;
        });

    QVERIFY(model.setData(model.index(1, column), value, Qt::EditRole));

    // The request must come first and dataChanged second, each exactly once. Both %1 marks take
    // the same column, so column 4 gives "dataChanged 1,4 1,4": a single cell in row 1.
    QCOMPARE(events, QStringList({request, QStringLiteral("dataChanged 1,%1 1,%1").arg(column)}));
    QCOMPARE(changedRoles, QVector<int>({Qt::EditRole}));
    // Compares the shared pointers, so the signal must carry the very object given to setPoints,
    // not an equal copy.
    QCOMPARE(editedPoint, point);
    QCOMPARE(point->position(), QVector3D(10.0f, 20.0f, 30.0f));
    QCOMPARE(point->name(), QStringLiteral("Ворота"));
    QCOMPARE(other->position(), QVector3D(1.0f, 2.0f, 3.0f));
}

void tst_SelectedGpsPointsModel::coordinateInput_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("value");

    for (const char* language : {"ru", "en"}) {
        // The explicit reference return type is needed because the caller streams its values into
        // the row that newRow created. The language prefix keeps tags distinct, for example "ru:
        // empty" and "en: empty".
        const auto row = [language](const char* name) -> QTestData& {
            return QTest::newRow(qPrintable(
                QStringLiteral("%1: %2").arg(QLatin1String(language), QString::fromUtf8(name))));
        };
        const bool russian = QLatin1String(language) == QLatin1String("ru");
        const QString lang = QLatin1String(language);
        const auto text = [](const char* t) { return QString::fromUtf8(t); };
        row("C notation") << lang << text("12.5") << true << 12.5;
        // The value travels as a double. Rounded to float, -10.7 would differ by about 2e-7, more
        // than the fuzzy comparison of doubles allows.
        row("negative") << lang << text("-10.7") << true << -10.7;
        row("blanks around") << lang << text(" 42 ") << true << 42.0;
        // The comma is the Russian decimal sign, so "12,5" reads as 12.5 there and is refused in
        // English. The value column is not read for refused rows.
        row("decimal comma") << lang << text("12,5") << russian << 12.5;
        row("letters") << lang << text("abc") << false << 0.0;
        // Blanks are tolerated around a number but not between its digits, in either language.
        row("blank inside") << lang << text("1 000") << false << 0.0;
        row("empty") << lang << text("") << false << 0.0;
        row("beyond what the file holds") << lang << text("3e9") << false << 0.0;
        // 16777217 is 2^24 + 1, the first positive whole number a float cannot hold; it would be
        // stored as 16777216. The limit itself is accepted, as the next row shows for the negative
        // side.
        row("just beyond the limit") << lang << text("16777217") << false << 0.0;
        row("the limit") << lang << text("-16777216") << true << -16777216.0;
        // Qt's number parsing accepts "nan" and "inf" as numbers, so a successful parse alone is
        // not enough to accept the input.
        row("nan") << lang << text("nan") << false << 0.0;
        row("inf") << lang << text("inf") << false << 0.0;
        row("negative inf") << lang << text("-inf") << false << 0.0;
    }
}

// A coordinate cell takes a number in the interface language's notation or
// in C notation, within what the file and memory hold exactly; anything else
// is refused with a reason and the point is not touched.
void tst_SelectedGpsPointsModel::coordinateInput()
{
    QFETCH(QString, language);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(double, value);

    // A default-constructed QLocale copies the current default, which is kept here to be put back
    // later.
    const QLocale previous;
    QLocale::setDefault(QLocale(language));
    const PointPtr point = makePoint(5, {10.0f, 20.0f, 30.0f}, QStringLiteral("Ворота"));
    SelectedGpsPointsModel model;
    model.setPoints({point});
    QSignalSpy edited(&model, &SelectedGpsPointsModel::coordinateEdited);
    QSignalSpy refused(&model, &SelectedGpsPointsModel::inputRefused);

    const bool result = model.setData(model.index(0, SelectedGpsPointsModel::XColumn), text);
    // Restored before the first comparison, because a failing QCOMPARE returns from the function
    // at once and would leave the changed locale to the tests that follow.
    QLocale::setDefault(previous);

    QCOMPARE(result, accepted);
    // Exactly one of the two signals fires for each input: a request when accepted, a refusal when
    // not.
    QCOMPARE(edited.count(), accepted ? 1 : 0);
    QCOMPARE(refused.count(), accepted ? 0 : 1);
    if (accepted) {
        // The spy is indexed by emission and then by argument: argument 0 is the point, 1 the
        // axis, 2 the coordinate.
        QCOMPARE(edited.at(0).at(1).value<GpsDatabase::Axis>(), GpsDatabase::Axis::X);
        QCOMPARE(edited.at(0).at(2).toDouble(), value);
    } else {
        QVERIFY(!refused.at(0).at(0).toString().isEmpty());
    }
    QCOMPARE(point->position(), QVector3D(10.0f, 20.0f, 30.0f));
}

void tst_SelectedGpsPointsModel::setHeaderData()
{
    SelectedGpsPointsModel model;
    QSignalSpy spy(&model, &SelectedGpsPointsModel::headerDataChanged);

    // Setting the title that is already shown counts as no change: false is returned and no signal
    // is sent.
    QVERIFY(!model.setHeaderData(4, Qt::Horizontal, QStringLiteral("Имя"), Qt::DisplayRole));
    QCOMPARE(spy.count(), 0);

    // A different title returns true and reports section 4 as both first and last, yet headerData
    // goes on returning the built-in title, as the last check shows.
    QVERIFY(model.setHeaderData(4, Qt::Horizontal, QStringLiteral("Название"), Qt::DisplayRole));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<Qt::Orientation>(), Qt::Horizontal);
    QCOMPARE(spy.at(0).at(1).toInt(), 4);
    QCOMPARE(spy.at(0).at(2).toInt(), 4);
    QCOMPARE(model.headerData(4, Qt::Horizontal), QVariant(QStringLiteral("Имя")));
}

void tst_SelectedGpsPointsModel::rowChangedReportsPoint()
{
    SelectedGpsPointsModel model;
    model.setPoints(m_points);
    QSignalSpy spy(&model, &SelectedGpsPointsModel::pointChanged);

    // The expected message has to be announced before the call that prints it, and the test fails
    // if it never appears. The pattern stops after row and column because the rest of a printed
    // index holds a pointer that varies between runs.
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral("^row changed QModelIndex\\(1,4,")));
    // The first argument is the new current index and the second the previous one, so row 1 is the
    // one to be reported. The column does not matter for that.
    model.rowChanged(model.index(1, SelectedGpsPointsModel::NameColumn), model.index(0, 0));

    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<PointPtr>(), m_points.at(1));
}

void tst_SelectedGpsPointsModel::rowChangedToInvalidIndex()
{
    SelectedGpsPointsModel model;
    model.setPoints(m_points);
    model.rowChanged(model.index(0, 0), QModelIndex());
    // Created after the first rowChanged, so the count covers only the move to the invalid index.
    QSignalSpy spy(&model, &SelectedGpsPointsModel::pointChanged);

    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral("^row changed QModelIndex\\(-1,-1,")));
    model.rowChanged(QModelIndex(), model.index(0, 0));

    QCOMPARE(spy.count(), 0);
}

void tst_SelectedGpsPointsModel::foreignIndexIgnored()
{
    // An index of another table, with a row this one does not have.
    SelectedGpsPointsModel other;
    other.setPoints({makePoint(1, {}, QString()), makePoint(2, {}, QString()),
                     makePoint(4, {}, QStringLiteral("Far"))});
    const QModelIndex foreign = other.index(2, SelectedGpsPointsModel::NameColumn);
    const PointPtr point = makePoint(3, {1.0f, 2.0f, 3.0f}, QStringLiteral("Ворота"));
    SelectedGpsPointsModel model;
    model.setPoints({point});
    QSignalSpy edited(&model, &SelectedGpsPointsModel::nameEdited);
    QSignalSpy changed(&model, &SelectedGpsPointsModel::pointChanged);

    // A valid index is not enough: the row must also exist here. Using row 2 with a single point
    // would read past the end of the list.
    QCOMPARE(model.data(foreign), QVariant());
    QVERIFY(!model.setData(foreign, QStringLiteral("Мост")));
    // The message is still expected, so the call is logged even though no point is reported.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^row changed ")));
    model.rowChanged(foreign, QModelIndex());

    QCOMPARE(edited.count(), 0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(point->name(), QStringLiteral("Ворота"));
}

void tst_SelectedGpsPointsModel::copyToClipboard_data()
{
    QTest::addColumn<QVector3D>("position");
    QTest::addColumn<QString>("commaText");
    QTest::addColumn<QString>("spaceText");

    QTest::newRow("large values of both signs")
        << QVector3D(152340.7f, -84012.2f, -3120.9f) << QStringLiteral("152340, -84012, -3120")
        << QStringLiteral("152340 -84012 -3120");
    // Coordinates are cut, not rounded: 0.9 and -0.9 both become 0, with no minus sign left.
    // Likewise -3120.9 gives -3120, where rounding down would give -3121.
    QTest::newRow("fractions truncate toward zero")
        << QVector3D(0.9f, -0.9f, 5.0f) << QStringLiteral("0, 0, 5") << QStringLiteral("0 0 5");
}

void tst_SelectedGpsPointsModel::copyToClipboard()
{
    QFETCH(QVector3D, position);
    QFETCH(QString, commaText);
    QFETCH(QString, spaceText);

    SelectedGpsPointsModel model;
    // Row 0 is a decoy: copying it instead of the current row 1 would put "7, 7, 7" on the
    // clipboard.
    model.setPoints(
        {makePoint(1, {7.0f, 7.0f, 7.0f}, QString()), makePoint(2, position, QString())});
    model.rowChanged(model.index(1, SelectedGpsPointsModel::KeyColumn), QModelIndex());
    QClipboard* clipboard = QGuiApplication::clipboard();

    model.pointsToBuffer();
    QCOMPARE(clipboard->text(QClipboard::Clipboard), commaText);
    model.pointsToBufferSpace();
    QCOMPARE(clipboard->text(QClipboard::Clipboard), spaceText);
}

void tst_SelectedGpsPointsModel::copyWithoutCurrentRow()
{
    const QString untouched = QStringLiteral("left by someone else");
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A known text is placed first, so that a copy that should do nothing can be told from one
    // that writes an empty string.
    clipboard->setText(untouched, QClipboard::Clipboard);

    SelectedGpsPointsModel model;
    model.setPoints(m_points);
    // With two points and no current row there is no single point to choose, so both copy commands
    // leave the clipboard alone.
    model.pointsToBuffer();
    model.pointsToBufferSpace();
    QCOMPARE(clipboard->text(QClipboard::Clipboard), untouched);

    // Leaving the table clears the current row again.
    model.rowChanged(model.index(0, 0), QModelIndex());
    model.rowChanged(QModelIndex(), model.index(0, 0));
    model.pointsToBuffer();
    QCOMPARE(clipboard->text(QClipboard::Clipboard), untouched);
}

void tst_SelectedGpsPointsModel::copySinglePointWithoutCurrentRow()
{
    // A point just selected on the map: the table has one row and no
    // current row, and the copy buttons copy that point.
    QClipboard* clipboard = QGuiApplication::clipboard();
    SelectedGpsPointsModel model;
    // canCopy follows the same rule as the copy commands: false with no points, true with exactly
    // one, and with several only once a row is current.
    QVERIFY(!model.canCopy());
    model.setPoints({makePoint(4, {12.5f, -3.0f, 8.0f}, QString())});
    QVERIFY(model.canCopy());
    model.pointsToBuffer();
    QCOMPARE(clipboard->text(QClipboard::Clipboard), QStringLiteral("12, -3, 8"));
    model.pointsToBufferSpace();
    QCOMPARE(clipboard->text(QClipboard::Clipboard), QStringLiteral("12 -3 8"));

    SelectedGpsPointsModel several;
    // Two points make the choice ambiguous again, until rowChanged names row 1.
    several.setPoints(m_points);
    QVERIFY(!several.canCopy());
    several.rowChanged(several.index(1, 0), QModelIndex());
    QVERIFY(several.canCopy());
}

// The generated main creates the application object before running the tests; the clipboard tests
// need a GUI application. The moc include below is required because the Q_OBJECT class is defined
// in a source file.
QTEST_MAIN(tst_SelectedGpsPointsModel)
#include "tst_selectedgpspointsmodel.moc"
