#pragma once

#include "database/routeids.h"

#include <QDockWidget>
#include <QPoint>

class MapNavigator;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

// The find panel: a field taking a name (any part of it, in any case), an
// id ("#123" or a bare number) or a world position ("x, y", "x y", with or
// without z), the matches listed as one types (at most MaxShown, the total
// counted) and the choice of one by Enter, a click or a double click. Esc
// closes the panel.
class FindDock : public QDockWidget
{
    Q_OBJECT

public:
    static constexpr int MaxShown = 200;

    explicit FindDock(QWidget* parent);

    // The search to ask; the panel repeats it when the graph changes.
    void setNavigator(MapNavigator* navigator);
    // Shows the panel and puts the keyboard into its field, text selected.
    void activate();

    QLineEdit* field() const { return m_field; }
    QListWidget* results() const { return m_results; }
    QString summary() const;

signals:
    void pointChosen(PointId id);
    void positionChosen(const QPoint& position);
    // Esc: the panel closed itself and the map may take the keyboard.
    void dismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void refresh();
    void choose(const QListWidgetItem* item);

    MapNavigator* m_navigator = nullptr;
    QLineEdit* m_field;
    QLabel* m_summary;
    QListWidget* m_results;
};
