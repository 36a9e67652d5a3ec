#pragma once
// The host's questions about the plug-in's components: the update-component
// table, the module information and the versions of the installed files,
// and the record of a component the host has updated.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DataHandleWrapper.h"

class IAmsiCommandPort;
class IDriverCommandPort;

struct ComponentInfoRecord {
    int32_t nType = 0;
    int32_t nId = 0;
    int32_t anWords[4] = {};
    uint32_t uiModuleId = 0;
    int32_t nClass = 0;
    std::wstring wstrVersion;
    std::wstring wstrPath;
};

// Reads the message's next updated-component child; with none the record stays as it was.
void ReadComponentInfoRecord(VESK_DataHandleWrapper& message, ComponentInfoRecord& record);
// The fourteen components the host updates for the plug-in, into one child of `out`.
VESKSTATUS WriteUpdateComponentTable(VESK_DataHandleWrapper& out);
VESKSTATUS WriteModuleInfo(VESK_DataHandleWrapper& out);
// Each record, after its index, as one child of `list`.
void WriteComponentInfoRecords(VESK_DataHandleWrapper& list, const std::vector<ComponentInfoRecord>& records);

// What the version list is made of. A version reader answers "a.b.c" of a file.
struct ComponentVersionSources {
    std::wstring wstrPluginFolder;   // with its trailing backslash
    std::wstring wstrDriversFolder;  // "<system>\drivers\"; empty when the system folder is unknown
    std::function<bool(const std::wstring& path, std::wstring& version)> readFileVersion;
    IAmsiCommandPort* pAmsi = nullptr;      // none below Windows 10
    IDriverCommandPort* pDriver = nullptr;  // the driver configuration's version
};
std::vector<ComponentInfoRecord> BuildComponentVersions(const ComponentVersionSources& sources);
// "<system folder>\drivers\", or empty (logged) when the system folder cannot be read.
std::wstring SystemDriversFolder();
