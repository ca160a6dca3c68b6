/*
 * Checks the recording dialog in both directions: stored options must appear in its controls, and
 * edited controls must reach the settings once save() is called. A second test asks Qt's
 * accessibility interface for each control's name and description. Settings are cleared before
 * each test, so values stored by one don't carry into the next.
 */
#include "ui/recordingdialog.h"

#include "app/settings.h"
#include "support/testenvironment.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QSettings>
#include <QtTest>

// The Recording dialog shows the stored options and stores what it shows.
class TestRecordingDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::prepare(); }
    void init() { QSettings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick")).clear(); }
    void showsAndStoresTheOptions();
    void everyControlIsNamed();
};

void TestRecordingDialog::showsAndStoresTheOptions()
{
    Settings::setRecordMinSpacing(200);
    Settings::setRecordSnapDistance(0);
    Settings::setRecordJumpLimit(2500);
    RecordingDialog dialog;
    // The indexes below rely on child order: spacing, snap distance, jump limit.
    const QList<QDoubleSpinBox*> boxes = dialog.findChildren<QDoubleSpinBox*>();
    QCOMPARE(boxes.size(), 3);
    QCOMPARE(boxes.at(0)->value(), 200.0);
    QCOMPARE(boxes.at(1)->value(), 0.0);
    // 0 reads as "off".
    QCOMPARE(boxes.at(1)->text(), QStringLiteral("выкл."));
    QCOMPARE(boxes.at(2)->value(), 2500.0);
    auto* repeats = dialog.findChild<QCheckBox*>();
    // No value was stored for this option, so the box must start checked from cleared settings.
    QVERIFY(repeats->isChecked());

    boxes.at(0)->setValue(0);
    boxes.at(1)->setValue(120);
    repeats->setChecked(false);
    dialog.save();
    QCOMPARE(Settings::recordMinSpacing(), 0.0);
    QCOMPARE(Settings::recordSnapDistance(), 120.0);
    // This box was not edited, so saving must keep 2500.
    QCOMPARE(Settings::recordJumpLimit(), 2500.0);
    QVERIFY(!Settings::recordSkipRepeats());
}

void TestRecordingDialog::everyControlIsNamed()
{
    RecordingDialog dialog;
    QList<QWidget*> controls;
    for (QDoubleSpinBox* box : dialog.findChildren<QDoubleSpinBox*>())
        controls << box;
    controls << dialog.findChild<QCheckBox*>();
    QSet<QString> names;
    for (QWidget* control : controls) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        // QVERIFY returns on failure, so a null interface is not dereferenced below.
        QVERIFY(accessible);
        const QString name = accessible->text(QAccessible::Name);
        QVERIFY(!name.isEmpty());
        QVERIFY(!accessible->text(QAccessible::Description).isEmpty());
        names.insert(name);
    }
    // The set drops duplicates: two of four controls sharing a name would give 3 against 4.
    QCOMPARE(names.size(), controls.size());
}

QTEST_MAIN(TestRecordingDialog)
#include "tst_recordingdialog.moc"
