#include "ProcessImageTable.h"

#include <cwchar>
#include <iterator>
#include <boost/thread/locks.hpp>
#include <string_view>

#include "BraskTrie.h"
#include "LogLine.h"
#include "PathEnvironment.h"
#include "StringUtils.h"

namespace {

enum KnownSet { MSIEXEC, OFFICE, WINSEARCH };

struct KnownProgram {
    std::wstring_view name;
    KnownSet set;
    const wchar_t* logText;
};

// Tested in this order. msiexec counts only at its system locations; the
// others are named by the image's whole file name, in any folder.
constexpr KnownProgram kKnownPrograms[] = {
    {L"msiexec.exe", MSIEXEC, L"MSIEXEC process is found: "},
    {L"winword.exe", OFFICE, L"MSOFFICEWORD process is found: "},
    {L"excel.exe", OFFICE, L"MSOFFICEEXCELL process is found: "},
    {L"msaccess.exe", OFFICE, L"MSOFFICEACCESS process is found: "},
    {L"outlook.exe", OFFICE, L"MSOFFICEOUTLOOK process is found: "},
    {L"powerpnt.exe", OFFICE, L"MSOFFICEPOWERPOINT process is found: "},
    {L"searchfilterhost.exe", WINSEARCH, L"WINDOWSSEARCHFILTER process is found: "},
    {L"searchprotocolhost.exe", WINSEARCH, L"WINDOWSSEARCHPROTOCOL process is found: "},
};

constexpr std::wstring_view kMsiServiceCommandTail = L"msiexec.exe /V";

// Only a text longer than the tail counts: the tail alone is no match.
bool HasTailIgnoringCase(std::wstring_view text, std::wstring_view tail) noexcept
{
    return text.size() > tail.size() && BraskTrie::EqualsFoldAscii(text.substr(text.size() - tail.size()), tail);
}

// The installer's own images. A user may name any program msiexec.exe; only
// the system's folders, which a user cannot write, hold the real one.
bool IsSystemMsiExec(std::wstring_view image)
{
    // Expanded once, on first use by any thread; read-only afterwards.
    static const std::vector<std::wstring> kImages = [] {
        std::vector<std::wstring> images{L"%windir%\\System32\\msiexec.exe", L"%windir%\\SysWOW64\\msiexec.exe"};
        for (std::wstring& image : images)
            ExpandPathEnvironment(image);
        return images;
    }();
    for (const std::wstring& system : kImages)
        if (BraskTrie::EqualsFoldAscii(image, system))
            return true;
    return false;
}

// The whole file name: a backslash stands before the name.
bool HasFileNameIgnoringCase(std::wstring_view image, std::wstring_view name) noexcept
{
    return HasTailIgnoringCase(image, name) && image[image.size() - name.size() - 1] == L'\\';
}

bool IsKnownProgram(std::wstring_view image, const KnownProgram& program)
{
    return program.set == MSIEXEC ? IsSystemMsiExec(image) : HasFileNameIgnoringCase(image, program.name);
}

}  // namespace

VESKSTATUS ProcessImageTable::SetProcessImagePathList(const std::wstring& list)
{
    LOG_INFO << L"SetProcessImagePathList: " << list;
    std::vector<std::wstring> paths;
    NS_StringUtils::SplitString(list, paths, L";");
    for (std::wstring& path : paths)
        ExpandPathEnvironment(path);
    boost::unique_lock<boost::shared_mutex> lock(m_lock);
    m_vecImagePath = std::move(paths);
    return VESK_OK;
}

bool ProcessImageTable::AddExcludedProcess(uint32_t pid, const wchar_t* path, const wchar_t* commandLine)
{
    if (!path)
        return false;
    bool found = false;
    {
        boost::shared_lock<boost::shared_mutex> lock(m_lock);
        for (const std::wstring& entry : m_vecImagePath)
            if (BraskTrie::EqualsFoldAscii(entry, path)) {
                found = true;
                break;
            }
    }
    if (found) {
        boost::unique_lock<boost::shared_mutex> lock(m_lock);
        LOG_INFO << L"add excluded process. pid: " << pid << L" path: " << path;
        m_setExcludedPid.insert(pid);
    }
    ClassifyKnownProcess(pid, path, commandLine);
    return found;
}

void ProcessImageTable::ClassifyKnownProcess(uint32_t pid, const wchar_t* path, const wchar_t* commandLine)
{
    if (!path)
        return;
    const std::wstring_view image(path);
    for (const KnownProgram& program : kKnownPrograms) {
        if (!IsKnownProgram(image, program))
            continue;
        bool isService = false;
        if (program.set == MSIEXEC && commandLine && HasTailIgnoringCase(commandLine, kMsiServiceCommandTail)) {
            m_dwMsiServicePid.exchange(pid);
            isService = true;
        }
        boost::unique_lock<boost::shared_mutex> lock(m_lock);
        std::set<uint32_t>& set = program.set == MSIEXEC  ? m_setMsiExecPid
                                  : program.set == OFFICE ? m_setOfficePid
                                                          : m_setWinSearchPid;
        set.insert(pid);
        if (program.set == MSIEXEC)
            LOG_INFO << program.logText << pid << L" path: " << path << L" IsService:" << isService;
        else
            LOG_INFO << program.logText << pid << L" path: " << path;
        return;
    }
}

bool ProcessImageTable::RemoveExcludedProcess(uint32_t pid)
{
    boost::unique_lock<boost::shared_mutex> lock(m_lock);
    LOG_INFO << L"remove excluded process. pid: " << pid;
    const bool wasExcluded = m_setExcludedPid.erase(pid) != 0;
    // Ids are reused: a stale entry must not classify the next process.
    m_setMsiExecPid.erase(pid);
    m_setOfficePid.erase(pid);
    m_setWinSearchPid.erase(pid);
    uint32_t expected = pid;
    m_dwMsiServicePid.compare_exchange_strong(expected, 0);
    return wasExcluded;
}

void ProcessImageTable::ClearExcludedProcessSet()
{
    boost::unique_lock<boost::shared_mutex> lock(m_lock);
    LOG_INFO << L"clear excluded process set";
    m_setExcludedPid.clear();
}

bool ProcessImageTable::IsExcludedProcess(uint32_t pid) const
{
    boost::shared_lock<boost::shared_mutex> lock(m_lock);
    return m_setExcludedPid.count(pid) != 0;
}

bool ProcessImageTable::IsMsiExecProcess(uint32_t pid) const
{
    boost::shared_lock<boost::shared_mutex> lock(m_lock);
    return m_setMsiExecPid.count(pid) != 0;
}

bool ProcessImageTable::IsOfficeProcess(uint32_t pid) const
{
    boost::shared_lock<boost::shared_mutex> lock(m_lock);
    return m_setOfficePid.count(pid) != 0;
}

bool ProcessImageTable::IsWinSearchProcess(uint32_t pid) const
{
    boost::shared_lock<boost::shared_mutex> lock(m_lock);
    return m_setWinSearchPid.count(pid) != 0;
}

std::vector<std::wstring> ProcessImageTable::ImagePaths() const
{
    boost::shared_lock<boost::shared_mutex> lock(m_lock);
    return m_vecImagePath;
}
