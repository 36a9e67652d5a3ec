#include "SysConfigManager.h"

#include <windows.h>

#include <tinyxml.h>

#include <cstring>
#include <cwchar>
#include <new>
#include <vector>

#include "CodePage.h"
#include "LogLine.h"
#include "SysConfigFile.h"
#include "SysConfigPath.h"
#include "util_VeskDataCrypto.h"

namespace {

constexpr char kRootName[] = "SysConfigManager";

// Values that never reach the log, not even in the entry line of a change.
constexpr const wchar_t* kSecretNames[] = {
    L"VESK_CFG_QXLNQ_FR_PROXY_AUTHPWD",
    L"VESK_CFG_QXLNQ_CS_PROXY_AUTHPWD",
    L"VESK_CFG_QXLNQ_DC_PROXY_AUTHPWD",
    L"VESK_CFG_ZNT_HANDLER_PROXY_PASSWORD",
};

bool IsSecret(const std::wstring& name)
{
    for (const wchar_t* secret : kSecretNames)
        if (name == secret)
            return true;
    return false;
}

// 1 when the text parses and has a top-level SysConfigManager element.
int32_t ParseDocument(TiXmlDocument* document, const std::string& text)
{
    if (!document)
        return 0;
    try {
        // A document is reused by later loads: what an earlier file held must go.
        document->Clear();
        document->Parse(text.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
        if (document->Error()) {
            // What was parsed before the fault is not a configuration: no read may answer from it.
            document->Clear();
            LOG_NOTICE << L"system_config.cfg parse failed.";
            LOG_NOTICE << L"description: " << document->ErrorDesc();
            LOG_NOTICE << L"detailed: row = " << document->ErrorRow() << L", col = " << document->ErrorCol();
            return 0;
        }
        if (document->RootElement()) {
            for (TiXmlNode* node = document->FirstChild(kRootName); node; node = node->NextSibling(kRootName))
                if (node->ToElement())
                    return 1;
        }
        LOG_NOTICE << L"system_config.cfg parse failed. There's no root element";
        return 0;
    } catch (const std::exception&) {
        LOG_NOTICE << L"system_config.cfg parse failed.";
        return 0;
    }
}

std::string FirstText(const TiXmlElement& element)
{
    const TiXmlNode* child = element.FirstChild();
    const TiXmlText* text = child ? child->ToText() : nullptr;
    return text ? text->ValueStr() : std::string();
}

}  // namespace

SysConfigManager::SysConfigManager(const wchar_t* folderPath, const wchar_t* configFileName)
    : m_wstrFolderPath(folderPath ? folderPath : L""), m_wstrConfigFileName(configFileName ? configFileName : L"")
{
}

SysConfigManager::~SysConfigManager() = default;

int32_t SysConfigManager::Load()
{
    return loadFile(m_wstrFolderPath, m_wstrConfigFileName);
}

int32_t SysConfigManager::loadFile(const std::wstring& folderPath, const std::wstring& configFileName)
{
    LOG_ENTER(L"SysConfigManager::loadFile")
        << L"pwszFolderPath = " << folderPath << L", pwszConfigFileName = " << configFileName;
    try {
        // A file that is missing, unreadable or not decryptable keeps the previous state.
        std::vector<uint8_t> cipher;
        if (ReadSysConfigFile(SysConfigFilePath(folderPath, configFileName), cipher)) {
            CryptoBuffer plain;
            uint32_t plainSize = 0;
            if (DecryptData(nullptr, cipher.data(), static_cast<uint32_t>(cipher.size()), plain, plainSize)) {
                const std::string text(reinterpret_cast<const char*>(plain.get()), plainSize);
                if (!m_pXmlDocument)
                    m_pXmlDocument.reset(new (std::nothrow) TiXmlDocument());
                m_bIsConfigReady = ParseDocument(m_pXmlDocument.get(), text);
            }
        }
    } catch (const std::exception&) {
        LOG_NOTICE << L"system_config.cfg parse failed.";
    }
    LOG_LEAVE(L"SysConfigManager::loadFile") << L"m_bIsConfigReady = " << (m_bIsConfigReady ? L"1" : L"0");
    return m_bIsConfigReady;
}

bool SysConfigManager::Unload()
{
    m_pXmlDocument.reset();
    m_bIsConfigReady = 0;
    return true;
}

VESKSTATUS SysConfigManager::GetSysConfig(const std::wstring& group, const std::wstring& name, std::wstring& value)
{
    if (name.empty())
        return VESK_E_NOT_INITIALIZED;
    try {
        SysConfigPath path;
        if (!SysConfigPath::Build(group, name, path))
            return VESK_E_NOT_INITIALIZED;
        const std::vector<TiXmlElement*> found =
            m_pXmlDocument ? path.Select(*m_pXmlDocument) : std::vector<TiXmlElement*>();
        if (!found.empty()) {
            // An element without text is an empty value.
            std::wstring text;
            if (Succeeded(NS_StringUtils::MultiByteToWide(FirstText(*found.front()), text, CP_UTF8))) {
                value.swap(text);
                return VESK_OK;
            }
        }
        LOG_NOTICE << L"GetSysConfig failed, id=" << name << L", xpath=[" << path.Text() << L"]";
    } catch (const std::exception&) {
        LOG_NOTICE << L"GetSysConfig failed, id=" << name;
    }
    return VESK_E_NOT_INITIALIZED;
}

VESKSTATUS SysConfigManager::SetSysConfig(const std::wstring& group, const std::wstring& name,
                                          const std::wstring& value)
{
    if (!IsSecret(name)) {
        LOG_ENTER(L"SysConfigManager::SetSysConfig")
            << L"wstrGroupName = " << group << L", wstrConfigName = " << name << L", wstrNewValue = " << value;
    }
    bool bRet = false;
    try {
        std::string utf8;
        SysConfigPath path;
        if (m_pXmlDocument && Succeeded(NS_StringUtils::WideToMultiByte(value, utf8, CP_UTF8)) &&
            SysConfigPath::Build(group, name, path)) {
            if (TiXmlElement* element = path.Find(*m_pXmlDocument)) {
                TiXmlNode* first = element->FirstChild();
                if (TiXmlText* text = first ? first->ToText() : nullptr)
                    text->SetValue(utf8);
                else
                    element->LinkEndChild(new TiXmlText(utf8));
                bRet = true;
            }
        }
    } catch (const std::exception&) {
        bRet = false;
    }
    LOG_LEAVE(L"SysConfigManager::SetSysConfig") << L"bRet = " << (bRet ? L"1" : L"0");
    return bRet ? VESK_OK : VESK_E_NOT_INITIALIZED;
}

VESKSTATUS SysConfigManager::AddSysConfig(const std::wstring& group, const std::wstring& name,
                                          const std::wstring& value)
{
    // An element needs a name: neither may be empty.
    if (!m_pXmlDocument || group.empty() || name.empty())
        return VESK_E_NOT_INITIALIZED;
    try {
        std::string utf8Group, utf8Name, utf8Value;
        SysConfigPath valuePath, groupPath;
        if (Failed(NS_StringUtils::WideToMultiByte(group, utf8Group, CP_UTF8)) ||
            Failed(NS_StringUtils::WideToMultiByte(name, utf8Name, CP_UTF8)) ||
            Failed(NS_StringUtils::WideToMultiByte(value, utf8Value, CP_UTF8)) ||
            !SysConfigPath::Build(group, name, valuePath) || !SysConfigPath::Build(group, L"", groupPath))
            return VESK_E_NOT_INITIALIZED;
        if (valuePath.Find(*m_pXmlDocument))
            return VESK_E_NOT_INITIALIZED;

        TiXmlElement* groupElement = groupPath.Find(*m_pXmlDocument);
        if (!groupElement) {
            TiXmlElement* root = SysConfigPath::Root().Find(*m_pXmlDocument);
            if (!root)
                return VESK_E_NOT_INITIALIZED;
            groupElement = root->LinkEndChild(new TiXmlElement(utf8Group))->ToElement();
        }
        if (!groupElement)
            return VESK_E_NOT_INITIALIZED;
        auto element = std::make_unique<TiXmlElement>(utf8Name);
        element->LinkEndChild(new TiXmlText(utf8Value));
        // The document owns the element from here on.
        return groupElement->LinkEndChild(element.release()) ? VESK_OK : VESK_E_NOT_INITIALIZED;
    } catch (const std::exception&) {
        return VESK_E_NOT_INITIALIZED;
    }
}
