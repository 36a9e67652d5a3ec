#include "VeskIFEORegistry.h"

#include <shlwapi.h>

#include "RegKey.h"

LONG CreateVeskIFEORegistry()
{
    return CreateVeskIFEORegistry(kVeskIFEOKeys);
}

LONG DeleteVeskIFEORegistry()
{
    return DeleteVeskIFEORegistry(kVeskIFEOKeys);
}

LONG CreateVeskIFEORegistry(const std::array<IFEOKey, 6>& keys)
{
    LONG result = ERROR_SUCCESS;
    // One owner: each new key closes the one before it.
    RegKey key;
    for (const IFEOKey& entry : keys) {
        if (const LONG error = key.Create(entry.hRoot, entry.pwszSubKey, nullptr, 0, KEY_ALL_ACCESS);
            error != ERROR_SUCCESS)
            result = error;
    }
    key.Close();
    return result;
}

LONG DeleteVeskIFEORegistry(const std::array<IFEOKey, 6>& keys)
{
    LONG result = ERROR_SUCCESS;
    for (const IFEOKey& entry : keys) {
        if (const LONG error = static_cast<LONG>(SHDeleteKeyW(entry.hRoot, entry.pwszSubKey)); error != ERROR_SUCCESS)
            result = error;
    }
    return result;
}
