#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

// Decides what each reported position of the recorded character adds to the
// route graph: nothing, a new point continuing the chain, a new point that
// begins another chain, or a link to a point that is already there. Plain
// logic without the graph: the caller finds existing points near a position.
// A run starts when recording is switched on; with every option off, each
// report adds one point to the chain.
class RecordingPolicy
{
public:
    struct Position
    {
        double x = 0;
        double y = 0;
        double z = 0;
    };

    struct Options
    {
        // A report closer than this (3D) to the last recorded position adds
        // nothing; 0 is off.
        double minSpacing = 0;
        // A report at exactly the last recorded position adds nothing.
        bool skipRepeats = true;
        // A report this close (3D) to an existing point continues the chain
        // at that point instead of adding one; 0 is off.
        double snapDistance = 0;
        // A report farther than this (3D) from the last recorded position
        // begins a new chain; 0 is off.
        double jumpLimit = 0;
    };

    enum class Action {
        Skip,
        // A new point at the report, linked from the chain's end.
        Add,
        // A new point at the report, linked from nothing.
        AddNewChain,
        // The chain goes on from the existing point pointId, linked from
        // the chain's end.
        Snap,
        // The existing point pointId begins a new chain.
        SnapNewChain,
    };

    struct Step
    {
        Action action = Action::Skip;
        qint64 pointId = 0;
    };

    struct NearPoint
    {
        qint64 id = 0;
        Position position;
    };
    // The existing point nearest to a position within a distance, if any.
    using FindNear = std::function<std::optional<NearPoint>(const Position& at, double within)>;

    void setOptions(const Options& options) { m_options = options; }
    const Options& options() const { return m_options; }

    // Forgets the last recorded position and the count.
    void startRun();
    // The step for one report; the policy takes it as done.
    Step decide(const Position& report, const FindNear& findNear);
    // Points added since the run started.
    int pointsRecorded() const { return m_pointsRecorded; }

    static double distance(const Position& a, const Position& b);

private:
    Options m_options;
    std::optional<Position> m_last;
    int m_pointsRecorded = 0;
};
