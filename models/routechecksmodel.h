#pragma once

#include "graph/routechecks.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QIcon>

#include <array>

class RouteAnalyzer;

// The checks dock's tree: one row per check with its count, under it one row
// per finding. Follows the analyzer's findings; rows stay valid until its
// next findingsChanged.
class RouteChecksModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit RouteChecksModel(const RouteAnalyzer* analyzer, QObject* parent = nullptr);

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The check a row stands for or lies under.
    static RouteChecks::Check checkOf(const QModelIndex& index);
    // The finding of a finding row; null for a check row.
    const RouteFinding* findingOf(const QModelIndex& index) const;
    // The findings of a check, empty before the first run.
    const RouteChecks::Findings& findings(RouteChecks::Check check) const;
    // Whether the check has a safe fix.
    static bool isFixable(RouteChecks::Check check);
    // The colour the map marks the check's findings in; the check rows show
    // it too, as a swatch with a dark rim, so that the white and yellow ones
    // stand out on a light list as well.
    static QColor color(RouteChecks::Check check);
    // The check's title in the interface language.
    static QString title(RouteChecks::Check check);
    // One finding as a line of text.
    static QString describe(RouteChecks::Check check, const RouteFinding& finding);

private:
    const QIcon& swatch(RouteChecks::Check check) const;

    const RouteAnalyzer* m_analyzer;
    // Drawn when a row first shows.
    mutable std::array<QIcon, RouteChecks::CheckCount> m_swatches;
};
