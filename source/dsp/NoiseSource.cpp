#include "NoiseSource.h"

namespace rq::noise
{
void reseed (NoiseSource& n) noexcept
{
    n.state = NoiseSource::seed;
    n.pink = {};
}
} // namespace rq::noise
