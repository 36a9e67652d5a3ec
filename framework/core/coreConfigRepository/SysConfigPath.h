#pragma once
// The two paths of the system configuration, "/SysConfigManager/<group>" and
// "/SysConfigManager/<group>/<name>", as plain walks over element names. A
// group or name is matched as one exact element name, so its text can never
// change the shape of a query; the path text is kept for log lines.
#include <string>
#include <vector>

class TiXmlDocument;
class TiXmlElement;

class SysConfigPath {
public:
    // An empty name selects the group itself. Fails only when the names cannot
    // be converted to UTF-8.
    static bool Build(const std::wstring& group, const std::wstring& name, SysConfigPath& path);
    static SysConfigPath Root();

    const std::wstring& Text() const noexcept { return m_wstrText; }

    // Every element the path selects, in document order; none when the document has no root element.
    std::vector<TiXmlElement*> Select(TiXmlDocument& document) const;
    TiXmlElement* Find(TiXmlDocument& document) const;

private:
    std::vector<std::string> m_vecSteps;  // UTF-8 element names below the document
    std::wstring m_wstrText;
};
