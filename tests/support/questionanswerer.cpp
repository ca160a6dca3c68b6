/*
 * Polls the top-level windows every 10 ms, records the first visible message box and clicks the
 * chosen button. The timer also fires while the box runs its own event loop.
 */
#include "support/questionanswerer.h"

#include <QAbstractButton>
#include <QApplication>

QuestionAnswerer::QuestionAnswerer(QMessageBox::StandardButton answer)
    : m_answer(answer)
{
    connect(&m_timer, &QTimer::timeout, this, &QuestionAnswerer::answer);
    m_timer.start(10);
}

void QuestionAnswerer::answer()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box || !box->isVisible())
            continue;
        ++asked;
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        hasDefaultButton = box->defaultButton() != nullptr;
        hasParent = box->parentWidget() != nullptr;
        modal = box->isModal();
        // Comes last, since the click closes the box. The box must offer this button.
        box->button(m_answer)->click();
        return;
    }
}
