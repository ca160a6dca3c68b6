#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QMessageBox;
class QPushButton;
class QWidget;

// Tells the user, without blocking the window, that the open route file was
// removed or replaced by another program, and offers to open the path again
// or to close the database. One message at a time: a newer one replaces it.
class FileLostPrompt : public QObject
{
    Q_OBJECT

public:
    // window is the message's parent and must outlive it.
    explicit FileLostPrompt(QWidget* window);
    ~FileLostPrompt() override;

    // The message shown now, or null.
    QMessageBox* box() const;
    QPushButton* reopenButton() const;
    QPushButton* closeButton() const;

public slots:
    void show(const QString& path, bool replaced);
    // Takes the message away, e.g. once another database is open.
    void dismiss();

signals:
    void reopenRequested(const QString& path);
    void closeRequested();

private:
    QWidget* m_window;
    QPointer<QMessageBox> m_box;
    QPointer<QPushButton> m_reopen;
    QPointer<QPushButton> m_close;
};
