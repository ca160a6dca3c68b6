#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

// Answers a message box (the store's orphan question) as soon as it shows and
// records what it showed.
class QuestionAnswerer : public QObject
{
public:
    explicit QuestionAnswerer(QMessageBox::StandardButton answer);

    int asked = 0;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool hasDefaultButton = false;
    bool hasParent = false;
    bool modal = false;

private:
    void answer();

    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
};
