/*
 * Edits four recording options held in the settings. The constructor builds the form, sets the
 * texts through retranslate and then fills the controls through load; save writes all four values
 * back. OK and Cancel only close the dialog with a result, and the values reach the settings when
 * save is called. A dialog that is shown again needs another load to drop edits left from a
 * cancelled round.
 */
#include "ui/recordingdialog.h"

#include "app/settings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QDoubleSpinBox* distanceBox(QWidget* parent)
{
    // The box holds whole units from 0 to 1000000. A stored value is rounded and clamped to that
    // on loading, so 12.6 shows as 13, and a later save writes 13.
    auto* box = new QDoubleSpinBox(parent);
    box->setDecimals(0);
    box->setRange(0, 1000000);
    box->setSingleStep(10);
    return box;
}

} // namespace

// The controls are created in the order they appear in the form, which is also the order the Tab
// key follows by default.
RecordingDialog::RecordingDialog(QWidget* parent)
    : QDialog(parent)
    , m_intro(new QLabel(this))
    , m_spacingLabel(new QLabel(this))
    , m_snapLabel(new QLabel(this))
    , m_jumpLabel(new QLabel(this))
    , m_spacing(distanceBox(this))
    , m_skipRepeats(new QCheckBox(this))
    , m_snap(distanceBox(this))
    , m_jump(distanceBox(this))
{
    setObjectName(QStringLiteral("recordingDialog"));
    m_intro->setWordWrap(true);
    auto* form = new QFormLayout;
    form->addRow(m_spacingLabel, m_spacing);
    form->addRow(m_skipRepeats);
    form->addRow(m_snapLabel, m_snap);
    form->addRow(m_jumpLabel, m_jump);
    // The buddy gets the focus when the label's mnemonic, the letter after & in its text, is
    // pressed.
    m_spacingLabel->setBuddy(m_spacing);
    m_snapLabel->setBuddy(m_snap);
    m_jumpLabel->setBuddy(m_jump);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_intro);
    layout->addLayout(form);
    layout->addWidget(buttons);
    retranslate();
    load();
}

void RecordingDialog::load()
{
    m_spacing->setValue(Settings::recordMinSpacing());
    m_skipRepeats->setChecked(Settings::recordSkipRepeats());
    m_snap->setValue(Settings::recordSnapDistance());
    m_jump->setValue(Settings::recordJumpLimit());
}

void RecordingDialog::save() const
{
    Settings::setRecordMinSpacing(m_spacing->value());
    Settings::setRecordSkipRepeats(m_skipRepeats->isChecked());
    Settings::setRecordSnapDistance(m_snap->value());
    Settings::setRecordJumpLimit(m_jump->value());
}

void RecordingDialog::changeEvent(QEvent* event)
{
    // Qt sends LanguageChange when a translator is installed or removed, so an open dialog changes
    // its texts at once and keeps the values entered.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void RecordingDialog::retranslate()
{
    setWindowTitle(tr("Запись пути"));
    m_intro->setText(
        tr("Как перемещения выбранного персонажа становятся точками. Расстояния в единицах "
           "мира, 0 выключает. Для пешей прогулки подойдут интервал 200, притяжение 100 и "
           "скачок 2000."));
    m_spacingLabel->setText(tr("&Наименьший интервал:"));
    m_skipRepeats->setText(tr("&Пропускать повторы последней точки"));
    m_snapLabel->setText(tr("П&ритягивать к точкам ближе:"));
    m_jumpLabel->setText(tr("&Новая цепочка после скачка дальше:"));
    const QString off = tr("выкл.");
    // A spin box shows its special text in place of its minimum, here 0, so a distance of 0 reads
    // as switched off.
    for (QDoubleSpinBox* box : {m_spacing, m_snap, m_jump})
        box->setSpecialValueText(off);
    const auto describe = [](QWidget* widget, const QString& name, const QString& description) {
        widget->setAccessibleName(name);
        widget->setAccessibleDescription(description);
    };
    describe(m_spacing, tr("Наименьший интервал"),
             tr("Точка ближе этого расстояния к последней записанной не добавляется"));
    describe(m_skipRepeats, tr("Пропускать повторы"),
             tr("Повтор последней записанной позиции ничего не добавляет"));
    describe(m_snap, tr("Притяжение к точкам"),
             tr("Позиция ближе этого расстояния к существующей точке связывается с ней вместо "
                "новой точки"));
    describe(m_jump, tr("Предел скачка"),
             tr("Позиция дальше этого расстояния от последней записанной начинает новую "
                "цепочку"));
}
