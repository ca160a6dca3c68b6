/*
 * Presents the results of the route checks as a two-level tree that is read straight from the
 * analyzer, without a copy of the findings. Each row's parent is encoded in the internal id of its
 * index: index() writes it, and parent(), checkOf() and findingOf() decode it, so no node objects
 * are needed. data() resolves an index to its check and, where there is one, its finding, then
 * returns a line of text or a colour swatch. When the analyzer announces new findings the whole
 * model is reset, so finding pointers taken earlier must not be used afterwards.
 */
#include "models/routechecksmodel.h"

#include "models/routeanalyzer.h"

#include <QPainter>
#include <QPixmap>

namespace {

// Check rows carry 0 as their internal id, finding rows their check + 1.
constexpr quintptr CheckRowId = 0;

// Whole values print without decimals, others with one: 12 gives "12" and 12.34 gives "12.3".
// Rounding comes after that choice, so 2.96 gives "3.0".
QString number(double value)
{
    return QString::number(value, 'f', value == double(qint64(value)) ? 0 : 1);
}

// A finding without a position gives an empty text, which lets describe() append the result
// without a test.
QString position(const RouteFinding& finding)
{
    if (!finding.hasPosition)
        return QString();
    return QStringLiteral(" (%1, %2, %3)")
        .arg(number(finding.x), number(finding.y), number(finding.z));
}

// An index past the end gives an empty text, so a finding with too few ids leaves a gap in its
// message instead of reading out of bounds.
QString pointAt(const RouteFinding& finding, size_t index)
{
    return index < finding.pointIds.size() ? QString::number(finding.pointIds[index]) : QString();
}

QString linkAt(const RouteFinding& finding, size_t index)
{
    return index < finding.linkIds.size() ? QString::number(finding.linkIds[index]) : QString();
}

} // namespace

RouteChecksModel::RouteChecksModel(const RouteAnalyzer* analyzer, QObject* parent)
    : QAbstractItemModel(parent)
    , m_analyzer(analyzer)
{
    // A full reset is needed because any number of finding rows may have changed at once; views
    // lose their selection and expanded rows. Passing this as the context ends the connection when
    // the model is destroyed.
    connect(analyzer, &RouteAnalyzer::findingsChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

// The third finding under check row 4 gets row 2 and internal id 5, from which parent() gets back
// to row 4. Without the added one, findings of check 0 would look like check rows.
QModelIndex RouteChecksModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return QModelIndex();
    if (!parent.isValid())
        return row < RouteChecks::CheckCount ? createIndex(row, 0, CheckRowId) : QModelIndex();
    // Finding rows are leaves, so they are refused as parents.
    if (parent.internalId() != CheckRowId || row >= rowCount(parent))
        return QModelIndex();
    return createIndex(row, 0, quintptr(parent.row()) + 1);
}

QModelIndex RouteChecksModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == CheckRowId)
        return QModelIndex();
    // Must equal the index that index() creates for the same check row, column and id included,
    // because views compare the two.
    return createIndex(int(child.internalId() - 1), 0, CheckRowId);
}

int RouteChecksModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return RouteChecks::CheckCount;
    if (parent.internalId() != CheckRowId)
        return 0;
    // The row number of a check is its enum value, so the checks have to run from 0 to CheckCount
    // - 1 without gaps.
    return int(findings(RouteChecks::Check(parent.row())).size());
}

int RouteChecksModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant RouteChecksModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const RouteChecks::Check check = checkOf(index);
    // Finding rows get no decoration: they fall through to the role test below and return an empty
    // value.
    if (role == Qt::DecorationRole && index.internalId() == CheckRowId)
        return swatch(check);
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return QVariant();
    // findingOf() gives null for a check row, which goes on to the title and count.
    if (const RouteFinding* finding = findingOf(index))
        return describe(check, *finding);
    // The ellipsis keeps "not checked yet" apart from a finished run that found nothing, which
    // shows 0.
    if (!m_analyzer->hasFindings())
        return tr("%1 (%2): …").arg(title(check), RouteChecks::name(check));
    return tr("%1 (%2): %3")
        .arg(title(check), RouteChecks::name(check))
        .arg(findings(check).size());
}

// Needs a valid index. An invalid one has internal id 0 and row -1 and would be taken for a check
// row, so data() and findingOf() test for that first.
RouteChecks::Check RouteChecksModel::checkOf(const QModelIndex& index)
{
    if (index.internalId() == CheckRowId)
        return RouteChecks::Check(index.row());
    return RouteChecks::Check(index.internalId() - 1);
}

const RouteFinding* RouteChecksModel::findingOf(const QModelIndex& index) const
{
    if (!index.isValid() || index.internalId() == CheckRowId)
        return nullptr;
    const RouteChecks::Findings& list = findings(checkOf(index));
    // The pointer leads into the analyzer's own list; nothing is copied.
    return size_t(index.row()) < list.size() ? &list[size_t(index.row())] : nullptr;
}

const RouteChecks::Findings& RouteChecksModel::findings(RouteChecks::Check check) const
{
    // Static because the function returns a reference, which must outlive the call.
    static const RouteChecks::Findings none;
    const auto& all = m_analyzer->findings();
    return size_t(check) < all.size() ? all[size_t(check)] : none;
}

// A check not named here, including one added later, counts as not fixable.
bool RouteChecksModel::isFixable(RouteChecks::Check check)
{
    return check == RouteChecks::Isolated || check == RouteChecks::Duplicate
           || check == RouteChecks::ZeroLength;
}

const QIcon& RouteChecksModel::swatch(RouteChecks::Check check) const
{
    // A null icon means not drawn yet; each check's swatch is painted once and then reused.
    QIcon& icon = m_swatches[size_t(check)];
    if (!icon.isNull())
        return icon;
    // The item views' decoration size, and twice it for dense screens: a
    // square inset by an eighth of the side, its rim a sixteenth wide.
    for (const int side : {16, 32}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        // Side 16 gives inset 2 and rim 1, so a 12 pixel square with a 10 pixel coloured centre;
        // side 32 doubles each of these.
        const int inset = side / 8;
        const int rim = side / 16;
        const QRect square(inset, inset, side - 2 * inset, side - 2 * inset);
        painter.fillRect(square, QColor(0, 0, 0, 160));
        // Painted over the dark square, leaving only its edge visible as the rim.
        painter.fillRect(square.adjusted(rim, rim, -rim, -rim), color(check));
        // Painting has to end before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QColor RouteChecksModel::color(RouteChecks::Check check)
{
    // Saturated and distinct from each other, from the links' own colours
    // and from the path probe's cyan.
    switch (check) {
    case RouteChecks::Isolated:
        return QColor(255, 64, 64);
    case RouteChecks::Duplicate:
        return QColor(255, 0, 255);
    case RouteChecks::Islands:
        return QColor(255, 160, 0);
    case RouteChecks::Traps:
        return QColor(160, 64, 255);
    case RouteChecks::DeadEnd:
        return QColor(255, 255, 0);
    case RouteChecks::LongLink:
        return QColor(0, 200, 0);
    case RouteChecks::SteepLink:
        return QColor(0, 128, 255);
    case RouteChecks::ZeroLength:
        return QColor(255, 255, 255);
    case RouteChecks::FileRows:
        return QColor(128, 255, 128);
    }
    // Reached only for a value outside the cases above. With no default label, compilers can warn
    // when a new check lacks a colour; title() is built the same way.
    return QColor();
}

QString RouteChecksModel::title(RouteChecks::Check check)
{
    switch (check) {
    case RouteChecks::Isolated:
        return tr("Точки без связей");
    case RouteChecks::Duplicate:
        return tr("Совпадающие точки");
    case RouteChecks::Islands:
        return tr("Острова");
    case RouteChecks::Traps:
        return tr("Ловушки");
    case RouteChecks::DeadEnd:
        return tr("Тупики");
    case RouteChecks::LongLink:
        return tr("Длинные связи");
    case RouteChecks::SteepLink:
        return tr("Крутые связи");
    case RouteChecks::ZeroLength:
        return tr("Связи нулевой длины");
    case RouteChecks::FileRows:
        return tr("Строки файла");
    }
    return QString();
}

QString RouteChecksModel::describe(RouteChecks::Check check, const RouteFinding& finding)
{
    const QString where = position(finding);
    switch (check) {
    case RouteChecks::Isolated:
    case RouteChecks::DeadEnd:
        return tr("Точка %1").arg(pointAt(finding, 0)) + where;
    case RouteChecks::Duplicate:
        return tr("Точки %1 и %2, расстояние %3")
                   .arg(pointAt(finding, 0), pointAt(finding, 1), number(finding.value))
               + where;
    case RouteChecks::Islands:
        // tr() fills %n from its last argument and picks the plural form by it; %1 stays for
        // arg().
        return tr("Часть из %n точек, первая %1", nullptr, int(finding.pointIds.size()))
                   .arg(pointAt(finding, 0))
               + where;
    case RouteChecks::Traps: {
        QString text =
            tr("Компонента из %n точек, первая %1", nullptr, int(finding.pointIds.size()))
                .arg(pointAt(finding, 0));
        // The flags are tested separately, so a component closed in both directions gets both
        // remarks.
        if (finding.flags & RouteFinding::NoWayOut)
            text += tr(", из неё не выйти");
        if (finding.flags & RouteFinding::NoWayIn)
            text += tr(", в неё не попасть");
        return text + where;
    }
    case RouteChecks::LongLink:
        return tr("Связь %1 (%2 → %3), длина %4")
                   .arg(linkAt(finding, 0), pointAt(finding, 0), pointAt(finding, 1),
                        number(finding.value))
               + where;
    case RouteChecks::SteepLink:
        return tr("Связь %1 (%2 → %3), перепад высоты %4")
                   .arg(linkAt(finding, 0), pointAt(finding, 0), pointAt(finding, 1),
                        number(finding.value))
               + where;
    case RouteChecks::ZeroLength:
        // Both ends are the same point here, so one id is enough.
        if (finding.flags & RouteFinding::SelfLink)
            return tr("Связь %1 точки %2 с самой собой")
                       .arg(linkAt(finding, 0), pointAt(finding, 0))
                   + where;
        return tr("Связь %1 (%2 → %3) нулевой длины")
                   .arg(linkAt(finding, 0), pointAt(finding, 0), pointAt(finding, 1))
               + where;
    case RouteChecks::FileRows: {
        QString text = tr("Строка связи %1 (%2 → %3)")
                           .arg(linkAt(finding, 0), pointAt(finding, 0), pointAt(finding, 1));
        // Remarks add up: a row from 1 to 2 with both ends missing names point 1 and then point 2.
        // For a repeated row, the second link id is the link it repeats.
        if (finding.flags & RouteFinding::DuplicateRow)
            text += tr(": повторяет связь %1").arg(linkAt(finding, 1));
        if (finding.flags & RouteFinding::StartMissing)
            text += tr(": нет точки %1").arg(pointAt(finding, 0));
        if (finding.flags & RouteFinding::EndMissing)
            text += tr(": нет точки %1").arg(pointAt(finding, 1));
        return text + where;
    }
    }
    return QString();
}
