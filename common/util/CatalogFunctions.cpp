#include "CatalogFunctions.h"

#include "ModuleExport.h"
#include "SystemLibrary.h"
#include "UniqueHandle.h"

namespace {

template <typename F>
void Bind(F& slot, const CatalogExportLookup& lookup, const char* name)
{
    slot = FunctionCast<F>(lookup(name));
}

// Bound by the first caller, not while the library loads (a library load under
// the loader lock can deadlock); the module lives until the library unloads.
struct BoundCatalog {
    BoundCatalog() noexcept
    {
        module.reset(LoadSystemLibrary(L"wintrust.dll"));
        if (!module)
            return;
        try {
            BindCatalogFunctions(table, [this](const char* name) { return GetProcAddress(module.get(), name); });
        } catch (...) {
            table = {};
        }
    }
    ~BoundCatalog() { table = {}; }
    BoundCatalog(const BoundCatalog&) = delete;
    BoundCatalog& operator=(const BoundCatalog&) = delete;

    unique_module module;
    CatalogFunctionTable table;
};
}  // namespace

void BindCatalogFunctions(CatalogFunctionTable& table, const CatalogExportLookup& lookup)
{
    table = {};
    Bind(table.pfVerifyTrust, lookup, "WinVerifyTrust");
    Bind(table.pfEnumCatalogFromHash, lookup, "CryptCATAdminEnumCatalogFromHash");
    Bind(table.pfCatalogInfoFromContext, lookup, "CryptCATCatalogInfoFromContext");
    Bind(table.pfReleaseCatalogContext, lookup, "CryptCATAdminReleaseCatalogContext");
    Bind(table.pfReleaseContext, lookup, "CryptCATAdminReleaseContext");
    if (!table.pfEnumCatalogFromHash || !table.pfCatalogInfoFromContext || !table.pfReleaseCatalogContext ||
        !table.pfReleaseContext)
        return;

    Bind(table.pfCalcHashFromFileHandle2, lookup, "CryptCATAdminCalcHashFromFileHandle2");
    Bind(table.pfAcquireContext2, lookup, "CryptCATAdminAcquireContext2");
    if (table.pfCalcHashFromFileHandle2 && table.pfAcquireContext2) {
        table.bAvailable = true;
        table.bSecondGeneration = true;
        return;
    }
    Bind(table.pfCalcHashFromFileHandle, lookup, "CryptCATAdminCalcHashFromFileHandle");
    Bind(table.pfAcquireContext, lookup, "CryptCATAdminAcquireContext");
    table.bAvailable = table.pfCalcHashFromFileHandle && table.pfAcquireContext;
}

const CatalogFunctionTable& CatalogFunctions() noexcept
{
    // A concurrent first caller waits for the binding.
    static const BoundCatalog catalog;
    return catalog.table;
}
