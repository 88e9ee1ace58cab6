#include "shared/OsGlobalLink.h"

namespace rq
{
OsGlobalLink& OsGlobalLink::instance()
{
    static OsGlobalLink link;
    return link;
}

bool OsGlobalLink::readShared (int&, int&, int&) { return false; }
void OsGlobalLink::publish (int, int) {}
void OsGlobalLink::poll() {}
} // namespace rq
