#include "shared/OsGlobalLink.h"

namespace rq
{
OsGlobalLink& OsGlobalLink::instance()
{
    static OsGlobalLink link;
    return link;
}

void OsGlobalLink::poll()
{
}
} // namespace rq
