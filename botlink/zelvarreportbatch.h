#pragma once

#include "botlink/zelvarobjectinfo.h"
#include "botlink/zelvarobjectmovinginfo.h"

#include <QMetaType>

#include <vector>

// The reports the bot server decoded in one turn of the event loop, over all
// connections. Each list keeps the order in which its reports arrived; a
// connection's reports keep their order within it.
struct ZelvarReportBatch
{
    std::vector<ZelvarObjectInfo> infos;
    std::vector<ZelvarObjectMovingInfo> movings;

    bool empty() const { return infos.empty() && movings.empty(); }
    void clear()
    {
        infos.clear();
        movings.clear();
    }
};

Q_DECLARE_METATYPE(ZelvarReportBatch)
