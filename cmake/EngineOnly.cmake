# The engine by itself, without JUCE: its library and the tests that hold its paths
# to each other and to the scalar formulas. A short build for checking the engine
# under another target, e.g. -DCMAKE_CXX_FLAGS=-march=x86-64-v3 (FMA by default).
find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB BRONK_ENGINE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/source/dsp/*.cpp)
list(REMOVE_ITEM BRONK_ENGINE_SOURCES ${CMAKE_SOURCE_DIR}/source/dsp/OutputGuard.cpp) # the one JUCE piece

include(cmake/EngineRules.cmake)

add_library(bronk_engine STATIC ${BRONK_ENGINE_SOURCES})
target_include_directories(bronk_engine PUBLIC ${CMAKE_SOURCE_DIR}/source)
target_compile_options(bronk_engine PRIVATE -Wall -Wextra ${BRONK_ENGINE_FP_OPTIONS})
set_property(SOURCE ${BRONK_WIDE_SOURCES} APPEND PROPERTY COMPILE_OPTIONS ${BRONK_WIDE_OPTIONS})

enable_testing()
add_executable(bronk_path_tests
  ${CMAKE_SOURCE_DIR}/tests/dsp/WidePathTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/dsp/VoiceAndNoiseTest.cpp)
target_include_directories(bronk_path_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(bronk_path_tests PRIVATE ${BRONK_ENGINE_FP_OPTIONS})
target_link_libraries(bronk_path_tests PRIVATE bronk_engine GTest::gtest GTest::gtest_main)
gtest_discover_tests(bronk_path_tests DISCOVERY_TIMEOUT 60)
