#pragma once
// The platform's component-info library: the components installed in a folder.
#include <cstdint>
#include <string>

#include "VeskApi.h"
#include "VeskStatus.h"

#ifdef VESK_COMPONENTINFO_EXPORTS
#define VESK_COMPONENTINFO_API VESK_DLLEXPORT
#else
#define VESK_COMPONENTINFO_API VESK_DLLIMPORT
#endif

struct COMPONENT_INFO {
    uint32_t uiType;
    uint32_t uiAUID;
    wchar_t wszName[64];
    wchar_t wszVersion[32];
};

using ComponentInfoHandle = void*;

extern "C" {
VESK_COMPONENTINFO_API ComponentInfoHandle ComponentInfo_Create(const wchar_t* folder);
VESK_COMPONENTINFO_API VESKSTATUS ComponentInfo_Initialize(ComponentInfoHandle info);
// 1 when found (the record filled), 0 otherwise.
VESK_COMPONENTINFO_API int ComponentInfo_SearchComponentByTypeAndAUID(ComponentInfoHandle info, uint32_t type,
                                                                      uint32_t auid, COMPONENT_INFO* component);
VESK_COMPONENTINFO_API void ComponentInfo_Destroy(ComponentInfoHandle info);
}

// The components of one installed folder; owns its handle.
class CComponentInfo {
public:
    explicit CComponentInfo(const std::wstring& folder) : m_hInfo(ComponentInfo_Create(folder.c_str())) {}
    ~CComponentInfo() { ComponentInfo_Destroy(m_hInfo); }
    CComponentInfo(const CComponentInfo&) = delete;
    CComponentInfo& operator=(const CComponentInfo&) = delete;

    VESKSTATUS Initialize() { return ComponentInfo_Initialize(m_hInfo); }
    bool SearchComponentByTypeAndAUID(uint32_t type, uint32_t auid, COMPONENT_INFO& component)
    {
        return ComponentInfo_SearchComponentByTypeAndAUID(m_hInfo, type, auid, &component) != 0;
    }
    ComponentInfoHandle Handle() const noexcept { return m_hInfo; }

private:
    ComponentInfoHandle m_hInfo;
};
