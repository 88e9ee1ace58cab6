#include "shared/OsRack.h"

namespace rq
{
OsRack& OsRack::global()
{
    static OsRack rack;
    return rack;
}
} // namespace rq
