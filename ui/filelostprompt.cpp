/*
 * Shows one non-modal warning about a lost route file and turns its two buttons into signals,
 * leaving the actual reopening or closing to whoever listens. The box deletes itself on closing,
 * and guarded pointers keep the accessors from returning a destroyed object.
 */
#include "ui/filelostprompt.h"

#include <QMessageBox>
#include <QPushButton>

FileLostPrompt::FileLostPrompt(QWidget* window)
    : QObject(window)
    , m_window(window)
{}

// The box belongs to the window, not to this object, so it would otherwise stay on screen.
FileLostPrompt::~FileLostPrompt()
{
    dismiss();
}

QMessageBox* FileLostPrompt::box() const
{
    return m_box;
}

QPushButton* FileLostPrompt::reopenButton() const
{
    return m_reopen;
}

QPushButton* FileLostPrompt::closeButton() const
{
    return m_close;
}

void FileLostPrompt::show(const QString& path, bool replaced)
{
    dismiss();
    const QString text =
        replaced ? tr("Файл %1 заменён другой программой. Редактор больше ничего не записывает в "
                      "прежний файл. Открыть файл, который теперь лежит по этому пути, или "
                      "закрыть базу данных?")
                       .arg(path)
                 : tr("Файл %1 удалён другой программой. Редактор больше ничего не записывает в "
                      "него. Открыть этот путь заново (будет создана пустая база) или закрыть "
                      "базу данных?")
                       .arg(path);
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Файл маршрутов потерян"), text,
                                QMessageBox::NoButton, m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setAccessibleName(tr("Файл маршрутов потерян"));
    m_reopen = box->addButton(tr("Открыть снова"), QMessageBox::AcceptRole);
    m_reopen->setAccessibleName(tr("Открыть файл снова"));
    // As the only button with the reject role, it is also the one that Esc presses.
    m_close = box->addButton(tr("Закрыть базу"), QMessageBox::RejectRole);
    m_close->setAccessibleName(tr("Закрыть базу данных"));
    // The path is captured by value because the click comes long after show() has returned.
    connect(m_reopen, &QPushButton::clicked, this, [this, path] { emit reopenRequested(path); });
    connect(m_close, &QPushButton::clicked, this, &FileLostPrompt::closeRequested);
    m_box = box;
    box->show();
}

void FileLostPrompt::dismiss()
{
    if (m_box)
        m_box->close();
    // Deletion after closing is deferred, so the pointer is cleared by hand to make box() null at
    // once.
    m_box = nullptr;
}
