#pragma once

#include "database/routeids.h"
#include "graph/routechecks.h"

#include <QObject>
#include <QPointF>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class CheckMarkIndex;
class GpsDatabase;

// The outcome of a path probe, by ids of the database it ran on.
struct RouteProbeResult
{
    enum Status {
        // No probe asked for.
        None,
        Found,
        // The end cannot be reached; reachable lists what can.
        Unreachable,
        // An end point no longer exists.
        EndGone,
    };
    Status status = None;
    PointId from = 0;
    PointId to = 0;
    // The path from start to end: its points, their x and y, its links.
    std::vector<PointId> points;
    std::vector<QPointF> line;
    std::vector<LinkId> links;
    double length = 0;
    // Unreachable: the x and y of every point reachable from the start.
    std::vector<QPointF> reachable;
};

// One mark of the checks' overlay: a point (a == b) or a link from a to b,
// in world x and y, of one check.
struct RouteCheckMark
{
    QPointF a;
    QPointF b;
    RouteChecks::Check check;
    bool link;
};

// Runs the route checks and the path probe on the open database without
// blocking the GUI thread. After an edit (debounced) the graph is copied
// into rows on the GUI thread, in slices between which the event loop runs
// (an edit meanwhile starts the copy again), and the graph, the checks and
// the path are built from that copy on a worker thread. One run at a time: edits made
// meanwhile start one more run when it ends, and a run made stale by a newer
// edit, another database or other options is thrown away. GUI thread only.
class RouteAnalyzer : public QObject
{
    Q_OBJECT

public:
    // How long after an edit a run starts, unless more edits follow.
    static constexpr int DebounceMs = 150;
    // Rows copied per turn of the event loop.
    static constexpr size_t CopySlice = 100000;

    explicit RouteAnalyzer(QObject* parent = nullptr);
    ~RouteAnalyzer() override;

    // The database to follow (not owned; null: none). Drops every result.
    void setDatabase(GpsDatabase* database);
    // Whether the checks run (the checks dock is open).
    void setChecksEnabled(bool enabled);
    bool checksEnabled() const { return m_checksEnabled; }
    void setOptions(const RouteCheckOptions& options);
    const RouteCheckOptions& options() const { return m_options; }

    // Starts a probe from one point to another; it follows every edit until
    // cleared.
    void setProbe(PointId from, PointId to);
    void clearProbe();
    bool hasProbe() const { return m_probe.has_value(); }
    // The ends asked for; only while hasProbe().
    PointId probeFrom() const { return m_probe ? m_probe->from : 0; }
    PointId probeTo() const { return m_probe ? m_probe->to : 0; }

    // The graph changed: a run follows after DebounceMs.
    void graphChanged();

    // The findings of every check, indexed by RouteChecks::Check; empty
    // until the first run with the checks on has ended.
    const std::vector<RouteChecks::Findings>& findings() const { return m_findings; }
    bool hasFindings() const { return !m_findings.empty(); }
    // Every point and link of every finding, for the map, and the same by
    // where they lie.
    const std::vector<RouteCheckMark>& marks() const { return m_marks; }
    const CheckMarkIndex& markIndex() const { return *m_markIndex; }
    const RouteProbeResult& probe() const { return m_probeResult; }
    // Whether a run is waiting or going.
    bool isBusy() const { return m_running || m_timer.isActive(); }

    // The probe's result as the status bar shows it; empty for None.
    static QString describe(const RouteProbeResult& result);

signals:
    void findingsChanged();
    void probeChanged();

private:
    struct Result;

    void schedule(int delayMs);
    void start();
    void copySlice();
    void finish(std::shared_ptr<Result> result);

    GpsDatabase* m_database = nullptr;
    bool m_checksEnabled = false;
    RouteCheckOptions m_options;
    struct Probe
    {
        PointId from;
        PointId to;
    };
    std::optional<Probe> m_probe;
    // Counts every change that makes earlier runs stale.
    quint64 m_generation = 0;
    bool m_running = false;
    // The copy being made for the next run.
    struct Copy;
    std::shared_ptr<Copy> m_copy;
    bool m_rerun = false;
    QTimer m_timer;
    std::vector<RouteChecks::Findings> m_findings;
    std::vector<RouteCheckMark> m_marks;
    std::shared_ptr<const CheckMarkIndex> m_markIndex;
    RouteProbeResult m_probeResult;
    // Last: destroyed first, waiting for a run still going.
    QThreadPool m_pool;
};
