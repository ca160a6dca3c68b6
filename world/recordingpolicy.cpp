/*
 * Turns each report into a step by measuring it against m_last, which moves only when the step is
 * something other than Skip.
 */
#include "world/recordingpolicy.h"

#include <cmath>

void RecordingPolicy::startRun()
{
    m_last.reset();
    m_pointsRecorded = 0;
}

double RecordingPolicy::distance(const Position& a, const Position& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)
                     + (a.z - b.z) * (a.z - b.z));
}

RecordingPolicy::Step RecordingPolicy::decide(const Position& report, const FindNear& findNear)
{
    bool newChain = false;
    if (m_last) {
        const double gap = distance(*m_last, report);
        if (m_options.skipRepeats && gap == 0)
            return {};
        // Tested before the spacing and snap limits, so a jump begins a new chain even if
        // minSpacing exceeds the gap.
        if (m_options.jumpLimit > 0 && gap > m_options.jumpLimit) {
            newChain = true;
        } else {
            if (gap < m_options.minSpacing)
                return {};
            // Still within reach of the chain's end: snapping would only
            // come back to it.
            if (m_options.snapDistance > 0 && gap <= m_options.snapDistance)
                return {};
        }
    }
    if (m_options.snapDistance > 0 && findNear) {
        if (const std::optional<NearPoint> near = findNear(report, m_options.snapDistance)) {
            // The chain's end is now the existing point's position, not the report, so the next
            // gap is measured from there; the count stays, as nothing was added.
            m_last = near->position;
            return {newChain ? Action::SnapNewChain : Action::Snap, near->id};
        }
    }
    m_last = report;
    ++m_pointsRecorded;
    return {newChain ? Action::AddNewChain : Action::Add, 0};
}
