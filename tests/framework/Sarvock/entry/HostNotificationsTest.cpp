// The host's notifications about the plug-in's components, its log folder and
// its removal, through the module with stand-in components.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ComponentInfo.h"
#include "ComponentRecords.h"
#include "FakePorts.h"
#include "HostStandin.h"
#include "InstallStandin.h"
#include "LogCapture.h"
#include "PluginExports.h"
#include "PluginModule.h"
#include "PrivateHklm.h"
#include "RegKey.h"
#include "VeskLog.h"
#include "VeskRecordItems.h"

namespace {

class HostNotificationsTest : public testing::Test {
protected:
    void SetUp() override
    {
        HostStandin_Reset();
        InstallStandin_Reset();
        HostStandin_SetModulePath(L"C:\\VESK\\6.6.6764\\Sarvock.dll");
    }
    void TearDown() override
    {
        module.Uninitialize();
        HostStandin_Reset();
        InstallStandin_Reset();
    }

    // The host's message; the answer is its first child of `nameId`.
    void AnswerOf(uint32_t id, uint32_t nameId, VESK_DataHandleWrapper& child)
    {
        EXPECT_EQ(module.OnNotify(id, nullptr, &message), VESK_OK);
        VESK_Msg_GetDataAt(message.Handle(), nameId, 0, &child.Handle());
    }

    FakeComponents components;
    CPluginModule module{components};
    VESK_DataHandleWrapper message;
};

int32_t Int32Of(const VESK_DataHandleWrapper& message, uint32_t nameId)
{
    int32_t value = 0x7FFFFFFF;
    VESK_Msg_GetInt32At(message.Handle(), nameId, 0, &value);
    return value;
}

uint32_t UInt32Of(const VESK_DataHandleWrapper& message, uint32_t nameId)
{
    uint32_t value = 0xFFFFFFFF;
    message.GetUInt32At(nameId, &value);
    return value;
}

std::wstring TextOf(const VESK_DataHandleWrapper& message, uint32_t nameId)
{
    std::wstring text;
    message.GetWStringAt(nameId, text);
    return text;
}

TEST_F(HostNotificationsTest, UpdateComponentTableHasFourteenEntriesInOrder)
{
    VESK_DataHandleWrapper table(nullptr);
    AnswerOf(NOTIFY_ID_QUERY_UPDATE_COMPONENTS, MSG_NAME_UPDATE_COMPONENT_TABLE, table);
    ASSERT_EQ(UInt32Of(table, UPDATE_TABLE_COUNT), 14u);
    const int32_t ids[] = {0x40200000, 0x48000243, 0x3A1, 0x3A9, 0x3C0, 0x48000241, 0x3C3,
                           0x3B4,      0x3BA,      0x3A0, 0x39F, 0x3AE, 0x3AA,      0x48040206};
    for (uint32_t k = 1; k <= 14; ++k) {
        const uint32_t base = 30 * k;
        EXPECT_EQ(Int32Of(table, base + UPDATE_TABLE_COMPONENT), ids[k - 1]) << k;
        for (uint32_t word = 3; word <= 6; ++word)
            EXPECT_EQ(Int32Of(table, base + word), 0) << k;
    }
    EXPECT_EQ(TextOf(table, 30 + UPDATE_TABLE_FOLDER), L".\\");
    EXPECT_EQ(UInt32Of(table, 30 * 5 + UPDATE_TABLE_MODULE_ID), 40003u);
    EXPECT_EQ(UInt32Of(table, 30 * 5 + UPDATE_TABLE_FLAGS), 3u);
    EXPECT_EQ(Int32Of(table, 30 * 14 + UPDATE_TABLE_TYPE), 3);
    EXPECT_EQ(TextOf(table, 30 * 6 + UPDATE_TABLE_FOLDER), L"");

    VESK_DataHandleWrapper info(nullptr);
    AnswerOf(NOTIFY_ID_QUERY_MODULE_INFO, MSG_NAME_MODULE_INFO, info);
    EXPECT_EQ(UInt32Of(info, 1), 20001u);
    EXPECT_EQ(UInt32Of(info, 5), 6764u);
    EXPECT_EQ(Int32Of(info, 6), 2);
}

TEST_F(HostNotificationsTest, QuestionsWithoutAnAnswerBufferAreRefused)
{
    EXPECT_EQ(module.OnNotify(NOTIFY_ID_QUERY_UPDATE_COMPONENTS, nullptr, nullptr), VESK_E_INVALID_ARG);
    EXPECT_EQ(module.OnNotify(NOTIFY_ID_QUERY_MODULE_INFO, nullptr, nullptr), VESK_E_INVALID_ARG);
    EXPECT_EQ(module.OnNotify(NOTIFY_ID_QUERY_COMPONENT_VERSIONS, nullptr, &message), VESK_E_SYSINFO_NOT_READY);
    ASSERT_EQ(module.Initialize(HostStandin_Table()), VESK_OK);
    EXPECT_EQ(module.OnNotify(NOTIFY_ID_QUERY_COMPONENT_VERSIONS, nullptr, nullptr), VESK_E_INVALID_ARG);
    EXPECT_EQ(module.OnNotify(NOTIFY_ID_COMPONENT_UPDATED, nullptr, nullptr), VESK_E_INVALID_ARG);
    for (const uint32_t id : {NOTIFY_ID_REFUSED_1012, NOTIFY_ID_REFUSED_1013, 0x1017u})
        EXPECT_EQ(module.OnNotify(id, nullptr, nullptr), VESK_E_NOT_SUPPORTED);
}

// Each notification id as the host sends it, before start-up: what it answers
// with an answer message and no input. The shut-down ids come last.
TEST_F(HostNotificationsTest, EachIdAnswersAsTheHostExpectsBeforeStartUp)
{
    PrivateHklm hklm;
    ASSERT_TRUE(hklm.Ready());
    InstallStandin_SetInstalledFolder(L"C:\\VESK\\");
    const std::pair<uint32_t, VESKSTATUS> rows[] = {
        {0x1007, 0xE0FF0002},  {0x1009, 0x60FF0013},  {0x100A, 0xE0020001},  {0x100C, 0x20FF0000},
        {0x100D, 0x20FF0000},  {0x100E, 0x20FF0000},  {0x100F, 0x20FF0000},  {0x1010, 0xE0020001},
        {0x1011, 0xE0020001},  {0x1012, 0xE0FF0002},  {0x1013, 0xE0FF0002},  {0x1016, 0xE0FF0031},
        {0x1017, 0xE0FF0002},  {0x12170, 0xE0FF0002}, {0x12171, 0xE0020001}, {0x12172, 0xE0020001},
        {0x12173, 0xE0FF0002}, {0x1008, 0x60FF0013},  {0x1015, 0x60FF0013},
    };
    for (const auto& [id, expected] : rows) {
        VESK_DataHandleWrapper answer;
        EXPECT_EQ(module.OnNotify(id, nullptr, &answer), expected) << std::hex << id;
    }
}

TEST_F(HostNotificationsTest, ConfigHandlerNeedsTheInterfaceObject)
{
    EXPECT_EQ(module.OnNotify(NOTIFY_ID_REGISTER_CONFIG_HANDLER, nullptr, nullptr), VESK_E_PLUGIN_INIT_FAILED);
    ASSERT_EQ(module.Initialize(HostStandin_Table()), VESK_OK);
    EXPECT_EQ(module.OnNotify(NOTIFY_ID_REGISTER_CONFIG_HANDLER, nullptr, nullptr), VESK_OK);
    EXPECT_EQ(module.OnNotify(NOTIFY_ID_UNREGISTER_CONFIG_HANDLER, nullptr, nullptr), VESK_OK);
}

// An updated-component record as the host sends it.
void PutComponent(VESK_DataHandleWrapper& message, int32_t type, int32_t id)
{
    VESK_DataHandleWrapper record(MSG_NAME_COMPONENT_INFO);
    record.PutUInt32(MSG_ITEM_RECORD_VERSION, 0);
    record.PutInt32(MSG_ITEM_COMPONENT_TYPE, type);
    record.PutInt32(MSG_ITEM_COMPONENT_TYPE + 1, id);
    message.PutData(record);
}

TEST_F(HostNotificationsTest, AnUpdatedComponentReachesItsHelper)
{
    LogCapture log;
    ASSERT_EQ(module.Initialize(HostStandin_Table()), VESK_OK);
    struct Case {
        int32_t nType, nId;
        VESKSTATUS driverAnswer, amsiAnswer;
        const char* pszJournal;  // null: nothing asked
        VESKSTATUS answer;
    };
    const Case cases[] = {
        {3, COMPONENT_ID_DRIVER_CONFIG, 0x20FF0123, VESK_OK, "update driver config", 0x20FF0123},
        {2, COMPONENT_ID_AMSI_PROVIDER, VESK_OK, 0xE0FF0044, "update amsi C:\\VESK\\6.6.6764\\", VESK_OK},
        {3, 0x48040207, VESK_OK, VESK_OK, nullptr, VESK_OK},
        {2, COMPONENT_ID_DRIVER, VESK_OK, VESK_OK, nullptr, VESK_OK},
    };
    for (const Case& c : cases) {
        components.journal.entries.clear();
        components.driver->answer = c.driverAnswer;
        components.amsi->updateAnswer = c.amsiAnswer;
        VESK_DataHandleWrapper update;
        PutComponent(update, c.nType, c.nId);
        EXPECT_EQ(module.OnNotify(NOTIFY_ID_COMPONENT_UPDATED, &update, nullptr), c.answer) << c.nId;
        if (c.pszJournal)
            EXPECT_EQ(components.journal.Count(c.pszJournal), 1u) << c.pszJournal;
        else
            EXPECT_TRUE(components.journal.entries.empty()) << c.nId;
    }
    // Once at the error level and once more at level 4.
    std::vector<uint32_t> levels;
    for (const CapturedLine& line : log.Lines())
        if (line.text.find(L"Update AMSI Provider failed. asStatus = 0xe0ff0044") != std::wstring::npos)
            levels.push_back(line.level);
    EXPECT_EQ(levels, (std::vector<uint32_t>{LOG_LEVEL_ERROR, 4}));
}

TEST_F(HostNotificationsTest, VersionListNamesEveryInstalledFile)
{
    LogCapture log;
    FakeAmsiHelper amsi(components.journal, true, VESK_OK);
    amsi.providers = {L"C:\\sys\\missing64.dll", L"C:\\sys\\p32.dll"};
    Journal journal;
    FakeDriver driver(journal);
    driver.configVersion = L"2.0.1";
    ComponentVersionSources sources;
    sources.wstrPluginFolder = L"C:\\VESK\\6.6.6764\\";
    sources.wstrDriversFolder = L"C:\\windows\\system32\\drivers\\";
    sources.readFileVersion = [](const std::wstring& path, std::wstring& version) {
        version = path.find(L"qxdorn") != std::wstring::npos ? L"6.6.6764" : L"6.6.7000";
        return true;
    };
    sources.pAmsi = &amsi;
    sources.pDriver = &driver;
    const std::vector<ComponentInfoRecord> records = BuildComponentVersions(sources);
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[0].wstrVersion, L"6.6.6764");  // the folder's name
    EXPECT_EQ(records[0].wstrPath, L"C:\\windows\\system32\\drivers\\");
    EXPECT_EQ(records[1].wstrPath, L"qxdorn.sys");
    EXPECT_EQ(records[3].wstrVersion, L"6.6.7000");
    EXPECT_EQ(records[3].anWords[0], 1);
    EXPECT_EQ(records[4].wstrVersion, L"?");
    EXPECT_EQ(records[5].wstrVersion, L"1.2.3");
    EXPECT_EQ(records[5].wstrPath, L"C:\\sys\\p32.dll");
    EXPECT_EQ(records[6].nType, 3);
    EXPECT_EQ(records[6].wstrVersion, L"2.0.1");
    EXPECT_TRUE(log.Contains(L"Cannot get the version of the engine DLL file: C:\\sys\\missing64.dll"));
    EXPECT_TRUE(log.Contains(L"The version of engine DLL file \"(C:\\VESK\\6.6.6764\\QxSysEvt.dll\" is 6.6.7000"));
    EXPECT_FALSE(log.Contains(L"The version of driver file "));

    // Below Windows 10, no drivers folder and no configuration version.
    sources.pAmsi = nullptr;
    sources.wstrDriversFolder.clear();
    driver.configVersion.clear();
    const std::vector<ComponentInfoRecord> fewer = BuildComponentVersions(sources);
    ASSERT_EQ(fewer.size(), 4u);
    EXPECT_EQ(fewer[1].wstrVersion, L"?");
    EXPECT_FALSE(log.Contains(L"Cannot get the version of the driver file: "));
}

TEST_F(HostNotificationsTest, VersionListAnswerThroughTheNotification)
{
    ASSERT_EQ(module.Initialize(HostStandin_Table()), VESK_OK);
    VESK_DataHandleWrapper list(nullptr);
    AnswerOf(NOTIFY_ID_QUERY_COMPONENT_VERSIONS, MSG_NAME_COMPONENT_VERSION_LIST, list);
    uint32_t entries = 0;
    VESK_Msg_GetSizeOf(list.Handle(), MSG_NAME_COMPONENT_VERSION, &entries);
    EXPECT_EQ(entries, 4u);  // no provider paths, no configuration version
    VESK_DataHandleWrapper third(nullptr);
    VESK_Msg_GetDataAt(list.Handle(), MSG_NAME_COMPONENT_VERSION, 2, &third.Handle());
    EXPECT_EQ(TextOf(third, MSG_ITEM_COMPONENT_PATH), L"C:\\VESK\\6.6.6764\\");
    EXPECT_EQ(UInt32Of(third, MSG_ITEM_COMPONENT_MODULE_ID), 20001u);
    uint32_t index = 0;
    VESK_Msg_GetUInt32At(list.Handle(), MSG_ITEM_COMPONENT_INDEX, 3, &index);
    EXPECT_EQ(index, 3u);
}

TEST_F(HostNotificationsTest, LogFolderAndRemovalWorkOnTheEngineKey)
{
    LogCapture log;
    PrivateHklm hklm;
    ASSERT_TRUE(hklm.Ready());
    InstallStandin_SetInstalledFolder(L"C:\\VESK\\");
    EXPECT_EQ(module.OnNotify(NOTIFY_ID_SET_SYSEVT_LOG_FOLDER, nullptr, nullptr), VESK_OK);
    RegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Orlith\\BRASK", KEY_READ), ERROR_SUCCESS);
    std::wstring folder;
    EXPECT_EQ(key.QueryStringValue(L"SysEvtLogFolder", folder), ERROR_SUCCESS);
    EXPECT_EQ(folder, L"C:\\VESK\\debug\\20001");
    key.Close();

    InstallStandin_SetInstalledFolder(nullptr);
    EXPECT_EQ(module.OnNotify(NOTIFY_ID_SET_SYSEVT_LOG_FOLDER, nullptr, nullptr), VESK_OK);
    EXPECT_TRUE(log.Contains(L"InstallComm::Utility::GetInstalledFolder( ) failed."));

    EXPECT_EQ(module.OnNotify(NOTIFY_ID_UNINSTALL_CLEANUP, nullptr, nullptr), VESK_OK);
    EXPECT_FALSE(hklm.KeyExists(L"SOFTWARE\\Orlith\\BRASK"));
    EXPECT_TRUE(log.Contains(L"Delete BRASK registry key successed."));
    EXPECT_EQ(components.journal.Count("uninstall amsi"), 1u);

    components.bWindows10 = false;
    EXPECT_EQ(module.OnNotify(NOTIFY_ID_UNINSTALL_CLEANUP, nullptr, nullptr), VESK_OK);
    EXPECT_TRUE(log.Contains(L"Delete BRASK registry key failed."));
    EXPECT_EQ(components.journal.Count("uninstall amsi"), 1u);
}

}  // namespace
