#pragma once

#if defined(__SSE__) || defined(_M_X64)
    #include <xmmintrin.h>
#endif

#include <cstdint>

// Denormal results flushed to zero (and denormal inputs read as zero) for the scope,
// as the plug-in runs every block; without JUCE, so engine-only builds can use it.
class ScopedFlushToZero
{
public:
    ScopedFlushToZero() noexcept
    {
#if defined(__SSE__) || defined(_M_X64)
        saved = _mm_getcsr();
        _mm_setcsr (saved | 0x8040u); // FTZ and DAZ
#elif defined(__aarch64__)
        asm volatile ("mrs %0, fpcr" : "=r"(saved));
        const std::uint64_t withFlush = saved | (1ull << 24); // FZ
        asm volatile ("msr fpcr, %0" : : "r"(withFlush));
#endif
    }

    ~ScopedFlushToZero()
    {
#if defined(__SSE__) || defined(_M_X64)
        _mm_setcsr (saved);
#elif defined(__aarch64__)
        asm volatile ("msr fpcr, %0" : : "r"(saved));
#endif
    }

    ScopedFlushToZero (const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator= (const ScopedFlushToZero&) = delete;

private:
#if defined(__aarch64__)
    std::uint64_t saved = 0;
#else
    unsigned int saved = 0;
#endif
};
