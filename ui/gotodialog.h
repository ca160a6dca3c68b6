#pragma once

#include <QDialog>
#include <QPoint>

#include <optional>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

// Asks for a world position in the forms the copy buttons and bot logs
// use: "x, y", "x y", "x, y, z" or "x y z". OK is offered only for a text
// of one of these forms.
class GoToDialog : public QDialog
{
    Q_OBJECT

public:
    // start: the position the field is filled with.
    GoToDialog(const QPoint& start, QWidget* parent);

    // The position typed, when the text is one.
    std::optional<QPoint> position() const;
    QLineEdit* field() const { return m_field; }

private:
    void check();

    QLabel* m_prompt;
    QLineEdit* m_field;
    QLabel* m_problem;
    QDialogButtonBox* m_buttons;
};
