#include "shared/SuiteStore.h"

#include "shared/FileSuiteStore.h"

namespace rq
{
SuiteStore& SuiteStore::shared()
{
    // One file per user, shared by every process of the suite. A platform with a
    // native shared-preferences service can return its own form here.
    static FileSuiteStore store (FileSuiteStore::defaultFile());
    return store;
}
} // namespace rq
