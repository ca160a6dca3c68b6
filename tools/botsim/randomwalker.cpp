/*
 * Keeps a position and heading between calls to step(), with all randomness drawn from one seeded
 * generator.
 */
#include "botsim/randomwalker.h"

#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;
// The largest change of heading in one step.
constexpr double MaxTurn = 0.5;

} // namespace

RandomWalker::RandomWalker(const WorldPosition& home, double stepSize, quint32 seed,
                           double roamingRadius)
    : m_home(home)
    , m_stepSize(stepSize)
    , m_roamingRadius(roamingRadius)
    , m_random(seed)
    , m_x(home.x)
    , m_y(home.y)
    , m_heading(m_random.bounded(2.0 * Pi))
{}

WorldPosition RandomWalker::step()
{
    const double dx = m_home.x - m_x;
    const double dy = m_home.y - m_y;
    // Outside the radius the heading is first aimed straight at home; the random turn below still
    // applies, so the way back wavers by up to 0.5 radians.
    if (std::hypot(dx, dy) > m_roamingRadius)
        m_heading = std::atan2(dy, dx);
    m_heading += m_random.bounded(2.0 * MaxTurn) - MaxTurn;
    m_x += m_stepSize * std::cos(m_heading);
    m_y += m_stepSize * std::sin(m_heading);
    // Only the returned copy is rounded; m_x and m_y keep their fractions, so rounding errors do
    // not add up.
    return {qint32(std::floor(m_x + 0.5)), qint32(std::floor(m_y + 0.5)), m_home.z};
}
