#include "ProcessPolicy.h"

#include "BraskTrie.h"
#include "LogLine.h"
#include "PathEnvironment.h"
#include "PluginInterfaceClass.h"
#include "ProcessQueries.h"
#include "SystemItemEnumeration.h"
#include "VeskModule.h"

namespace {

constexpr wchar_t kGclFirstToken[] = L"gcl_first";

// Every running process, by its normalised image path, to both sets of the
// request's context; a null set is passed over.
VESKSTATUS OnEnumeratedProcess(int32_t kind, const void* record)
{
    if (kind != SYSTEM_ITEM_PROCESS || !record)
        return VESK_OK;
    const auto& process = *static_cast<const ProcessItemRecord*>(record);
    auto* trusted = reinterpret_cast<ProcessImageTable*>(process.uContext1);
    auto* skipped = reinterpret_cast<ProcessImageTable*>(process.uContext2);
    if (!trusted && !skipped)
        return VESK_OK;
    std::wstring path = process.pwszImagePath ? process.pwszImagePath : L"";
    ExpandPathEnvironment(path);
    path = BraskTrie::FoldAsciiCopy(path);
    for (ProcessImageTable* table : {trusted, skipped})
        if (table)
            table->AddExcludedProcess(process.uiPid, path.c_str(), nullptr);
    return VESK_OK;
}

}  // namespace

CProcessPolicy::CProcessPolicy(ProcessPolicyArgs args)
    : m_pPluginOrg(args.pHost),
      m_exclusions(args.pHost, m_processTable, std::move(args.kernelCall), args.dwOwnPid, args.dwWatchDogPid)
{
}

void CProcessPolicy::ApplyProcessLists(const std::wstring& trusted, const std::wstring& skipped,
                                       const std::wstring& msiSkipExt)
{
    m_predefinedTrustedProcs.SetProcessImagePathList(trusted);
    m_predefinedSkippedProcs.SetProcessImagePathList(skipped);
    m_msiSkipExtensions.InsertList(msiSkipExt);
    std::wstring token = kGclFirstToken;
    if (m_msiSkipExtensions.Contains(token))
        m_bGclFirst.store(true);
}

VESKSTATUS CProcessPolicy::BuildTrustedAndSkippedProcesses()
{
    m_predefinedTrustedProcs.ClearExcludedProcessSet();
    m_predefinedSkippedProcs.ClearExcludedProcessSet();
    const SystemItemRequest request{0, reinterpret_cast<uintptr_t>(&m_predefinedTrustedProcs),
                                    reinterpret_cast<uintptr_t>(&m_predefinedSkippedProcs)};
    const VESKSTATUS status = EnumerateSystemItems(m_pPluginOrg, &request, &OnEnumeratedProcess);
    LOG_LEAVE(L"CAdapterEventWorkerThreadPoolImpl::BuildTrustedAndSkippedProcesses") << L"ret: " << status;
    return status;
}

bool CProcessPolicy::QueryImagePath(uint32_t pid, std::wstring& path) const
{
    const PluginInterfaceClass sysInfo(m_pPluginOrg, ID_INTERFACE_UTIL_SYSINFO);
    return QueryImagePathByPid(sysInfo, pid, path);
}

IProcessEventHooks& NoProcessEventHooks() noexcept
{
    struct NoHooks final : IProcessEventHooks {};
    static NoHooks hooks;
    return hooks;
}
