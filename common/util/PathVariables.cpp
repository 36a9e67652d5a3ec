#include "PathVariables.h"

#include <windows.h>

#include <shlobj.h>

#include "PathEnvironment.h"

namespace {

// The system names, in the order the table is built.
constexpr const wchar_t* kSystemNames[] = {
    L"%COMPUTERNAME%",
    L"%COMSPEC%",
    L"%HOMEDRIVE%",
    L"%HOMEPATH%",
    L"%PATH%",
    L"%PATHEXT%",
    L"%PROGRAMFILES%",
    L"%PROMPT%",
    L"%SYSTEMDRIVE%",
    L"%SYSTEMROOT%",
    L"%TEMP%",
    L"%TMP%",
    L"%USERNAME%",
    L"%USERPROFILE%",
    L"%WINDIR%",
    L"%PROCESSOR_ARCHITECTURE%",
    L"%PROCESSOR_IDENTIFIER%",
    L"%PROCESSOR_LEVEL%",
    L"%PROCESSOR_REVISION%",
    L"%NUMBER_OF_PROCESSORS%",
    L"%OS%",
};

// The platform's folders below the all-users application-data folder.
struct DataFolder {
    const wchar_t* name;
    const wchar_t* suffix;
};
constexpr DataFolder kDataFolders[] = {
    {L"%vesk_data_path%", L"\\Orlith\\VESK\\"},
    {L"%vesk_temp_path%", L"\\Orlith\\VESK\\temp\\"},
    {L"%vesk_quarantine_path%", L"\\Orlith\\VESK\\quarantine\\"},
    {L"%vesk_virus_path%", L"\\Orlith\\VESK\\temp\\virus\\"},
    {L"%vesk_kmt_path%", L"\\Orlith\\VESK\\data\\10012\\"},
    {L"%vesk_qxfbe_path%", L"\\Orlith\\VESK\\data\\10012\\"},
};

}  // namespace

PathVariableTable BuildPathVariableTable()
{
    PathVariableTable table;
    table.emplace(L"%vesk_install_path%", GetInstallDir());
    table.emplace(L"%ALLUSERSPROFILE%", ExpandVariable(L"%ALLUSERSPROFILE%"));
    const std::wstring commonAppData = GetFolderPath(CSIDL_COMMON_APPDATA);
    table.emplace(L"%APPDATA%", commonAppData);
    for (const wchar_t* name : kSystemNames)
        table.emplace(name, ExpandVariable(name));
    for (const DataFolder& folder : kDataFolders)
        table.emplace(folder.name, commonAppData + folder.suffix);
    return table;
}

const PathVariableTable& PathVariables() noexcept
{
    // Built by the first caller, not while the library loads: the registry, the
    // log and the shell's folder query must not run under the loader lock. A
    // concurrent first caller waits for it; a failure leaves the table empty.
    static const PathVariableTable table = [] {
        try {
            return BuildPathVariableTable();
        } catch (...) {
            return PathVariableTable();
        }
    }();
    return table;
}

namespace NS_StringUtils {

bool FindVariableSpans(const std::wstring& text, std::vector<VariableSpan>& spans)
{
    size_t start = text.find(L'%');
    while (start != std::wstring::npos) {
        if (start + 1 >= text.size())
            return false;
        const size_t end = text.find(L'%', start + 1);
        if (end == std::wstring::npos)
            return false;
        spans.emplace_back(start, end - start + 1);
        start = text.find(L'%', end + 1);
    }
    return true;
}

bool ReplaceVariables(const std::wstring& in, std::wstring& out, bool unescape, const PathVariableTable& table)
{
    std::wstring copy;  // only when `in` is `out` itself
    const std::wstring& source = &in == &out ? (copy = in) : in;
    out = source;
    std::vector<VariableSpan> spans;
    if (!FindVariableSpans(source, spans))
        return false;

    bool result = true;
    // From the last span to the first, so earlier positions stay valid.
    for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
        const auto [position, length] = *span;
        if (length == 2) {
            if (unescape)
                out.replace(position, length, L"%");
            continue;
        }
        const auto known = table.find(source.substr(position, length));
        if (known == table.end())
            continue;
        if (known->second.empty())
            result = false;
        out.replace(position, length, known->second);
    }
    return result;
}

bool ReplaceVariables(const std::wstring& in, std::wstring& out, bool unescape)
{
    return ReplaceVariables(in, out, unescape, PathVariables());
}

}  // namespace NS_StringUtils
