#include "SysConfigPath.h"

#include <tinyxml.h>

#include "CodePage.h"

namespace {
constexpr char kRootName[] = "SysConfigManager";
constexpr wchar_t kRootPath[] = L"/SysConfigManager";

void Walk(TiXmlNode& parent, const std::vector<std::string>& steps, size_t depth, std::vector<TiXmlElement*>& found,
          bool firstOnly)
{
    for (TiXmlElement* child = parent.FirstChildElement(steps[depth]); child;
         child = child->NextSiblingElement(steps[depth])) {
        if (depth + 1 == steps.size())
            found.push_back(child);
        else
            Walk(*child, steps, depth + 1, found, firstOnly);
        if (firstOnly && !found.empty())
            return;
    }
}
}  // namespace

bool SysConfigPath::Build(const std::wstring& group, const std::wstring& name, SysConfigPath& path)
{
    path.m_vecSteps.assign(1, kRootName);
    path.m_wstrText = kRootPath;
    for (const std::wstring* part : {&group, &name}) {
        if (part == &name && name.empty())
            break;
        std::string utf8;
        if (Failed(NS_StringUtils::WideToMultiByte(*part, utf8, CP_UTF8)))
            return false;
        path.m_vecSteps.push_back(std::move(utf8));
        path.m_wstrText += L"/" + *part;
    }
    return true;
}

SysConfigPath SysConfigPath::Root()
{
    SysConfigPath path;
    path.m_vecSteps.assign(1, kRootName);
    path.m_wstrText = kRootPath;
    return path;
}

std::vector<TiXmlElement*> SysConfigPath::Select(TiXmlDocument& document) const
{
    std::vector<TiXmlElement*> found;
    if (document.RootElement())
        Walk(document, m_vecSteps, 0, found, false);
    return found;
}

TiXmlElement* SysConfigPath::Find(TiXmlDocument& document) const
{
    std::vector<TiXmlElement*> found;
    if (document.RootElement())
        Walk(document, m_vecSteps, 0, found, true);
    return found.empty() ? nullptr : found.front();
}
