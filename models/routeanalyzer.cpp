/*
 * Carries a run from a request to published results. Every request raises m_generation and goes
 * through schedule to the timer; start stamps a Copy with the generation, copySlice fills it turn
 * by turn, a pool thread builds the graph, findings, marks and probe path from it, and finish
 * takes them over back on the GUI thread. The worker touches only what its lambda captured, never
 * the members. A result is published only if its stamp still equals m_generation, so whatever
 * changes the input must raise the counter.
 */
#include "models/routeanalyzer.h"

#include "database/gpsdatabase.h"
#include "graph/pathfinder.h"
#include "graph/routegraph.h"
#include "models/checkmarkindex.h"

#include <QMetaObject>

// What one run was asked for and what it found.
struct RouteAnalyzer::Result
{
    quint64 generation = 0;
    // False for a run made for the probe alone; finish then leaves the findings as they are.
    bool checks = false;
    std::vector<RouteChecks::Findings> findings;
    std::vector<RouteCheckMark> marks;
    std::shared_ptr<const CheckMarkIndex> markIndex;
    RouteProbeResult probe;
};

struct RouteAnalyzer::Copy
{
    quint64 generation = 0;
    std::vector<RoutePointRow> points;
    std::vector<RouteLinkRow> links;
    // Points are copied first; once this is set, the slices go on with the links.
    bool pointsDone = false;
};

namespace {

std::vector<RouteChecks::Check> allChecks()
{
    std::vector<RouteChecks::Check> checks;
    // In enum order, so that a position in the findings is also the check's value; checkMarks
    // casts it back.
    for (int i = 0; i < RouteChecks::CheckCount; ++i)
        checks.push_back(RouteChecks::Check(i));
    return checks;
}

QPointF planar(const RoutePointRow& point)
{
    return QPointF(point.x, point.y);
}

// The ends are filled in before anything can fail, since describe names them for every outcome but
// None.
RouteProbeResult probeGraph(const RouteGraph& graph, PointId from, PointId to)
{
    RouteProbeResult result;
    result.from = from;
    result.to = to;
    const int start = graph.pointIndex(from);
    const int end = graph.pointIndex(to);
    // The probe outlives edits, so either point may have been deleted since it was set.
    if (start < 0 || end < 0) {
        result.status = RouteProbeResult::EndGone;
        return result;
    }
    const RoutePath path = PathFinder(graph).findPath(start, end);
    if (!path.found) {
        result.status = RouteProbeResult::Unreachable;
        result.reachable.reserve(path.reachable.size());
        for (int index : path.reachable)
            result.reachable.push_back(planar(graph.point(index)));
        return result;
    }
    result.status = RouteProbeResult::Found;
    result.length = path.length;
    result.points.reserve(path.points.size());
    result.line.reserve(path.points.size());
    for (int index : path.points) {
        result.points.push_back(graph.pointId(index));
        result.line.push_back(planar(graph.point(index)));
    }
    result.links.reserve(path.links.size());
    for (int index : path.links)
        result.links.push_back(graph.link(index).id);
    return result;
}

std::vector<RouteCheckMark> checkMarks(const RouteGraph& graph,
                                       const std::vector<RouteChecks::Findings>& findings)
{
    std::vector<RouteCheckMark> marks;
    for (size_t check = 0; check < findings.size(); ++check) {
        const auto kind = RouteChecks::Check(check);
        for (const RouteFinding& finding : findings[check]) {
            bool linked = false;
            // Marks the first link the graph knows. For a repeated row 12 of link 5 the ids are
            // 12, 5: row 12 is not in the graph and is skipped, and link 5 gets the mark.
            for (qint64 id : finding.linkIds) {
                const int index = graph.linkIndex(id);
                if (index < 0)
                    continue;
                const RouteGraph::Link& link = graph.link(index);
                marks.push_back(
                    {planar(graph.point(link.start)), planar(graph.point(link.end)), kind, true});
                linked = true;
                // A duplicate row's second id is the kept link: marked once.
                break;
            }
            if (linked)
                continue;
            // Only for findings without a link in the graph: one mark for each point that exists,
            // so a row naming a missing point still shows at its other end.
            for (qint64 id : finding.pointIds) {
                const int index = graph.pointIndex(id);
                if (index >= 0) {
                    const QPointF at = planar(graph.point(index));
                    marks.push_back({at, at, kind, false});
                }
            }
        }
    }
    return marks;
}

} // namespace

// Starts with an empty index because markIndex() dereferences the pointer without a check.
RouteAnalyzer::RouteAnalyzer(QObject* parent)
    : QObject(parent)
    , m_markIndex(std::make_shared<const CheckMarkIndex>())
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RouteAnalyzer::start);
    m_pool.setMaxThreadCount(1);
}

RouteAnalyzer::~RouteAnalyzer()
{
    // The worker's lambda uses this to post its result, so it must end before the object does.
    m_pool.waitForDone();
}

void RouteAnalyzer::setDatabase(GpsDatabase* database)
{
    m_database = database;
    // The probe's ids belong to the old database and mean nothing in the next one.
    m_probe.reset();
    m_findings.clear();
    m_marks.clear();
    m_markIndex = std::make_shared<const CheckMarkIndex>();
    m_probeResult = RouteProbeResult();
    ++m_generation;
    emit findingsChanged();
    emit probeChanged();
    if (m_database && m_checksEnabled)
        schedule(0);
}

void RouteAnalyzer::setChecksEnabled(bool enabled)
{
    if (enabled == m_checksEnabled)
        return;
    m_checksEnabled = enabled;
    ++m_generation;
    if (!enabled) {
        m_findings.clear();
        m_marks.clear();
        m_markIndex = std::make_shared<const CheckMarkIndex>();
        emit findingsChanged();
    }
    // A run under way has just become stale, its probe part included, so a standing probe needs a
    // new run even when the checks go off.
    if (enabled || m_probe)
        schedule(0);
}

void RouteAnalyzer::setOptions(const RouteCheckOptions& options)
{
    m_options = options;
    ++m_generation;
    if (m_checksEnabled)
        schedule(0);
}

void RouteAnalyzer::setProbe(PointId from, PointId to)
{
    // The previous probe result stays visible until the new run ends.
    m_probe = Probe{from, to};
    ++m_generation;
    schedule(0);
}

void RouteAnalyzer::clearProbe()
{
    if (!m_probe)
        return;
    m_probe.reset();
    m_probeResult = RouteProbeResult();
    // Nothing is scheduled here: a run under way turns stale, and its end leads to another if the
    // checks still need one.
    ++m_generation;
    emit probeChanged();
}

void RouteAnalyzer::graphChanged()
{
    ++m_generation;
    // Each call restarts the timer: edits at 0 and 100 ms give one run at 250 ms.
    if (m_checksEnabled || m_probe)
        schedule(DebounceMs);
}

void RouteAnalyzer::schedule(int delayMs)
{
    // The timer stays idle during a run; the flag is picked up when the run ends.
    if (m_running) {
        m_rerun = true;
        return;
    }
    m_timer.start(delayMs);
}

void RouteAnalyzer::start()
{
    // Checked again here, as the checks, the probe or the database may have gone while the timer
    // ran.
    if (!m_database || (!m_checksEnabled && !m_probe))
        return;
    // Stays set through the copying and the worker's part, until finish or an abandoned copy
    // clears it.
    m_running = true;
    m_rerun = false;
    m_copy = std::make_shared<Copy>();
    m_copy->generation = m_generation;
    m_copy->points.reserve(m_database->points().size());
    m_copy->links.reserve(m_database->links().size());
    copySlice();
}

void RouteAnalyzer::copySlice()
{
    // Keeps the rows alive past m_copy.reset() below, for the worker.
    const std::shared_ptr<Copy> copy = m_copy;
    if (!copy)
        return;
    // Must come before any read of the database in each turn: an edit or another database may have
    // come between two slices.
    if (copy->generation != m_generation || !m_database) {
        // The graph changed under the copy: start afresh once edits pause.
        m_copy.reset();
        // Cleared before schedule, which would otherwise only set m_rerun and never start the
        // timer.
        m_running = false;
        m_rerun = false;
        schedule(DebounceMs);
        return;
    }
    // Only the plain rows are copied here, a slice at a time.
    bool more;
    if (!copy->pointsDone) {
        // The last id copied is where the next slice resumes; an empty vector starts from the
        // beginning.
        const std::optional<PointId> after =
            copy->points.empty() ? std::nullopt : std::optional<PointId>(copy->points.back().id);
        more = m_database->appendPointRows(after, CopySlice, &copy->points);
        copy->pointsDone = !more;
        // The end of the points is not the end of the copy: the links need at least one more turn.
        more = true;
    } else {
        const std::optional<LinkId> after =
            copy->links.empty() ? std::nullopt : std::optional<LinkId>(copy->links.back().id);
        more = m_database->appendShownLinkRows(after, CopySlice, &copy->links);
    }
    if (more) {
        QTimer::singleShot(0, this, &RouteAnalyzer::copySlice);
        return;
    }
    m_copy.reset();
    // Read in the same turn as the last link slice, so no edit can fall between the two.
    auto hidden = std::make_shared<std::vector<RouteLinkRow>>(m_database->hiddenLinkRows());
    auto result = std::make_shared<Result>();
    result->generation = copy->generation;
    // The generation still matches, so the checks, options and probe are those the copy was
    // started for. They are taken by value because the members may change while the worker runs.
    result->checks = m_checksEnabled;
    const RouteCheckOptions options = m_options;
    const std::optional<Probe> probe = m_probe;
    m_pool.start([this, copy, hidden, result, options, probe] {
        const RouteGraph graph(std::move(copy->points),
                               GpsDatabase::mergeLinkRows(copy->links, *hidden));
        if (result->checks) {
            result->findings = RouteChecks(graph, options).run(allChecks());
            result->marks = checkMarks(graph, result->findings);
            result->markIndex = std::make_shared<const CheckMarkIndex>(result->marks);
        }
        if (probe)
            result->probe = probeGraph(graph, probe->from, probe->to);
        // The pool is waited for before this object goes, so it is alive
        // here; the call is delivered on its thread.
        QMetaObject::invokeMethod(
            this, [this, result] { finish(result); }, Qt::QueuedConnection);
    });
}

// A stale result is dropped and another run scheduled: after DebounceMs if one was asked for
// meanwhile, at once otherwise. If nothing is wanted any more, start simply returns.
void RouteAnalyzer::finish(std::shared_ptr<Result> result)
{
    m_running = false;
    if (result->generation == m_generation) {
        if (result->checks) {
            // Marks and index are replaced together, as the index holds positions in exactly this
            // vector.
            m_findings = std::move(result->findings);
            m_marks = std::move(result->marks);
            m_markIndex = std::move(result->markIndex);
            emit findingsChanged();
        }
        if (m_probe) {
            m_probeResult = std::move(result->probe);
            emit probeChanged();
        }
        if (m_rerun)
            schedule(0);
        return;
    }
    // Stale: a newer edit or setting is waiting for its own run.
    if (m_rerun || !m_timer.isActive())
        schedule(m_rerun ? DebounceMs : 0);
}

QString RouteAnalyzer::describe(const RouteProbeResult& result)
{
    const QString from = QString::number(result.from);
    const QString to = QString::number(result.to);
    switch (result.status) {
    case RouteProbeResult::None:
        return QString();
    case RouteProbeResult::Found:
        // tr fills %n with the link count and picks the plural form by it; arg then fills the
        // numbered places. A length of 1234.56 shows as 1234.6.
        return tr("Путь %1 → %2: длина %3, связей: %n", nullptr, int(result.links.size()))
            .arg(from, to, QString::number(result.length, 'f', 1));
    case RouteProbeResult::Unreachable:
        return tr("Нет пути от %1 до %2; отмечены точки, достижимые от %1: %n", nullptr,
                  int(result.reachable.size()))
            .arg(from, to);
    case RouteProbeResult::EndGone:
        return tr("Путь %1 → %2 сброшен: одной из точек больше нет").arg(from, to);
    }
    return QString();
}
