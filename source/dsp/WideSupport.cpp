#include "WideFilters.h"

namespace rq::wide
{
// Compiled for the baseline instruction set: it runs before anything wide is chosen.
bool available() noexcept
{
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    return compiledWide && __builtin_cpu_supports ("avx2");
#else
    return false;
#endif
}
} // namespace rq::wide
