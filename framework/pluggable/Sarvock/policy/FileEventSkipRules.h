#pragma once
// The last two decisions of a file event's translation; false means the event
// is answered with allow and not inspected:
// - PassTrustedMsiFilter: files a trusted msiexec process writes with a listed
//   extension, and the ones a good installer creates;
// - PassOfficeSearchFilter: Office temporary and deleted files, and files that
//   Windows Search touches.
// Both run on workers and only read; the process sets they ask keep their own locks.
#include <cstdint>
#include <string_view>

#include "AskEvent.h"
#include "EventReport.h"
#include "FileGoodness.h"
#include "PolicyEnvironment.h"
#include "PluginHost.h"

// The known-process sets and the extension list the rules consult.
class IKnownProcessFacts {
public:
    virtual bool IsMsiExecProcess(uint32_t pid) = 0;
    virtual bool IsOfficeProcess(uint32_t pid) = 0;
    virtual bool IsWindowsSearchProcess(uint32_t pid) = 0;
    // The extension (without its dot) is in the MSI skip list.
    virtual bool IsMsiSkipExtension(std::wstring_view extension) = 0;
    // The skip list asked that installers' created files exclude their writer.
    virtual bool IsGclFirst() = 0;
    virtual bool IsOfficeTempFileName(const wchar_t* path) = 0;

protected:
    ~IKnownProcessFacts() = default;
};

class CFileEventSkipRules {
public:
    CFileEventSkipRules(PluginInterfaceOrganizer* host, IPolicyEnvironment& environment, IKnownProcessFacts& facts,
                        const CFileGoodness& goodness) noexcept
        : m_pPluginOrg(host), m_environment(environment), m_facts(facts), m_goodness(goodness)
    {
    }

    // bInstallerKernelExclusion: the installer handling's switch.
    bool PassTrustedMsiFilter(const AskEvent& slot, const EVENT_REPORT& report, VESK_SysEvent& record, uint32_t pid,
                              bool bInstallerKernelExclusion);
    bool PassOfficeSearchFilter(const EVENT_REPORT& report, const VESK_SysEvent& record, uint32_t pid);

private:
    // Tells the real-time scan cache that the file is good, when it takes it.
    void AddToScanCache(VESK_SysEvent& record, const wchar_t* path);

    PluginInterfaceOrganizer* const m_pPluginOrg;
    IPolicyEnvironment& m_environment;
    IKnownProcessFacts& m_facts;
    const CFileGoodness& m_goodness;
};
