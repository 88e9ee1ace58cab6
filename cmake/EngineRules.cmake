# How the audio engine's code is compiled, in the plug-in and in the engine-only build.
#
# One rounding rule everywhere: every multiply and every add rounds on its own, never
# fused into one multiply-add. The portable path and the AVX2 path agree to the bit
# only so, and the portable path rounds step by step only so; a compiler whose
# default target has FMA (-march=native, a distribution built for x86-64-v3) would
# otherwise fuse them in one path and not the other. The rule holds for every file
# that compiles engine code, tests included, since the engine's headers are inline.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(BRONK_ENGINE_FP_OPTIONS -ffp-contract=off)
endif()

# The wide paths (filters, oscillators, noise): AVX2 for these files only
# (BRONK_WIDE_OPTIONS), chosen at run time. A multi-architecture macOS build keeps
# the portable path: the flag would reach arm64 too.
set(BRONK_WIDE_SOURCES
  ${CMAKE_SOURCE_DIR}/source/dsp/WideFilters.cpp
  ${CMAKE_SOURCE_DIR}/source/dsp/WideVoice.cpp
  ${CMAKE_SOURCE_DIR}/source/dsp/WideNoise.cpp)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang"
   AND (NOT CMAKE_OSX_ARCHITECTURES OR CMAKE_OSX_ARCHITECTURES STREQUAL "x86_64"))
  set(BRONK_WIDE_OPTIONS -mavx2)
endif()
