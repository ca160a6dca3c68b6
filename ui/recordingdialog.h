#pragma once

#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;
class QEvent;
class QLabel;

// The "Recording" settings: how reports of the recorded character become
// route points. Shows the stored options and stores them when accepted;
// every distance is in world units, 0 switching its option off.
class RecordingDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RecordingDialog(QWidget* parent = nullptr);

    // Loads the stored options into the controls.
    void load();
    // Stores the controls' options.
    void save() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QLabel* m_intro = nullptr;
    QLabel* m_spacingLabel = nullptr;
    QLabel* m_snapLabel = nullptr;
    QLabel* m_jumpLabel = nullptr;
    QDoubleSpinBox* m_spacing = nullptr;
    QCheckBox* m_skipRepeats = nullptr;
    QDoubleSpinBox* m_snap = nullptr;
    QDoubleSpinBox* m_jump = nullptr;
};
