/*
 * Asks for world coordinates and allows OK only while the text parses as a position. The check on
 * each edit and the caller's final read both go through position(), so they cannot disagree about
 * what is valid.
 */
#include "ui/gotodialog.h"

#include "navigation/locationquery.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

GoToDialog::GoToDialog(const QPoint& start, QWidget* parent)
    : QDialog(parent)
    , m_prompt(new QLabel(this))
    , m_field(new QLineEdit(this))
    , m_problem(new QLabel(this))
    , m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setObjectName(QStringLiteral("goToDialog"));
    setWindowTitle(tr("Перейти к координатам"));
    m_prompt->setText(tr("Координаты мира (x, y или x y; z можно оставить):"));
    m_prompt->setBuddy(m_field);
    m_field->setObjectName(QStringLiteral("goToField"));
    m_field->setAccessibleName(tr("Координаты"));
    m_field->setAccessibleDescription(m_prompt->text());
    m_field->setText(QStringLiteral("%1, %2").arg(start.x()).arg(start.y()));
    // Selected text lets the first keystroke replace the starting coordinates.
    m_field->selectAll();
    m_problem->setObjectName(QStringLiteral("goToProblem"));
    m_problem->setAccessibleName(tr("Ошибка ввода"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addWidget(m_field);
    layout->addWidget(m_problem);
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_field, &QLineEdit::textChanged, this, &GoToDialog::check);
    // The field was filled before the signal was connected, so the first check has to be made by
    // hand.
    check();
}

std::optional<QPoint> GoToDialog::position() const
{
    const LocationQuery query = LocationQuery::parse(m_field->text());
    // Text that parses as another kind of query, such as a name, is no position here.
    if (query.kind() != LocationQuery::Kind::Position)
        return std::nullopt;
    return query.position();
}

void GoToDialog::check()
{
    const bool valid = position().has_value();
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(valid);
    // An empty field disables OK but shows no error, since nothing wrong has been typed yet.
    m_problem->setText(valid || m_field->text().trimmed().isEmpty()
                           ? QString()
                           : tr("Нужны два или три числа, например 40000, 40000"));
    // Repeats the message for screen readers, as the accessible name holds only a fixed title.
    m_problem->setAccessibleDescription(m_problem->text());
}
