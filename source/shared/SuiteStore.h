#pragma once

#include <span>

namespace rq
{
// The suite's shared preferences: a per-user store of integer entries that every
// plug-in of the suite reads and writes, from any process. The link talks only to
// this interface, so each platform brings its own form.
class SuiteStore
{
public:
    struct Entry
    {
        const char* key = nullptr;
        int value = 0;
    };

    virtual ~SuiteStore() = default;

    // Brings in what other processes wrote, then fills the entries in order. False
    // when the store or any entry cannot be read as a 32-bit integer; the values are
    // then left unspecified.
    virtual bool readInts (std::span<Entry> entries) = 0;

    // Writes the entries in order and flushes them to storage. False when they did
    // not land (the store could not be locked or written); the store is then as it was.
    virtual bool writeInts (std::span<const Entry> entries) = 0;

    // The store this process shares with the rest of the suite.
    static SuiteStore& shared();
};
} // namespace rq
