#pragma once

#include <atomic>

namespace rq
{
// The suite's oversampling pair as last published or adopted in this process.
struct OsRack
{
    std::atomic<int> live { 2 };
    std::atomic<int> render { 4 };

    static OsRack& global();
};
} // namespace rq
