// Protected items: every item is checked before a list reaches the driver, and
// a removal may not touch the default items.
#include "DriverTestSupport.h"

namespace {

ProtectedItem Pid(uint32_t pid)
{
    ProtectedItem item{};
    item.Type = PROTECTED_ITEM_PID;
    item.Pid = pid;
    return item;
}

ProtectedItem Path(uint32_t type, const wchar_t* path)
{
    ProtectedItem item{};
    item.Type = type;
    item.pwszPath = path;
    item.PathLength = path ? static_cast<uint32_t>(wcslen(path)) : 0;
    item.Flags = 1;
    return item;
}

ProtectedItem WithLength(ProtectedItem item, uint32_t length)
{
    item.PathLength = length;
    return item;
}

// A flat list as another plug-in hands it over.
struct FlatList {
    explicit FlatList(std::vector<ProtectedItem> items)
        : storage((ProtectedItemListSize(static_cast<uint32_t>(items.size())) + 7) / 8)
    {
        List()->Count = static_cast<uint32_t>(items.size());
        for (size_t i = 0; i < items.size(); ++i)
            List()->Items[i] = items[i];
    }
    ProtectedItemList* List() { return reinterpret_cast<ProtectedItemList*>(storage.data()); }
    std::vector<uint64_t> storage;
};

class DriverProtectedItems : public DriverHelperTest {
protected:
    void SetUp() override
    {
        DriverHelperTest::SetUp();
        ASSERT_EQ(Helper().SaveDefaultProtectedItems(
                      {Pid(400), Pid(0), Path(PROTECTED_ITEM_REG_PATH, L"HKLM\\SOFTWARE\\A"), Path(7, L"x")}),
                  VESK_OK);
    }
};

TEST_F(DriverProtectedItems, InvalidItemsStopTheWholeList)
{
    struct Case {
        const char* name;
        std::vector<ProtectedItem> items;
        const wchar_t* line;
    };
    const Case cases[] = {
        {"second item of type 5", {Pid(10), Path(5, L"C:\\x")}, L"Invalid Item Type: 0x5"},
        {"process id 0", {Pid(0)}, L"PID: 0"},
        {"empty registry path", {Path(PROTECTED_ITEM_REG_PATH, L"")}, L"RegPath: "},
        {"null file path", {Path(PROTECTED_ITEM_FILE_PATH, nullptr)}, L"FilePath: (NULL)"},
        {"null image path", {Path(PROTECTED_ITEM_IMAGE_PATH, nullptr)}, L"ImagePath: (NULL)"},
        // The library reads as many characters as the item states.
        {"a 5-character path stated as 5000",
         {WithLength(Path(PROTECTED_ITEM_FILE_PATH, L"C:\\ab"), 5000)},
         L"PathLength: 0x1388 for C:\\ab"},
        {"a 6-character path stated as 7",
         {WithLength(Path(PROTECTED_ITEM_REG_PATH, L"HKLM\\B"), 7)},
         L"PathLength: 0x7"},
        {"a path stated as 0 characters", {WithLength(Path(PROTECTED_ITEM_IMAGE_PATH, L"C:\\x"), 0)}, L"PathLength: 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlatList list(c.items);
        EXPECT_EQ(Helper().AddProtectedItems(list.List()), VESK_E_INVALID_ARG);
        EXPECT_TRUE(m_log.Contains(c.line));
    }
    EXPECT_EQ(Helper().AddProtectedItems(std::vector<ProtectedItem>{}), VESK_E_INVALID_ARG);
    EXPECT_EQ(Helper().AddProtectedItems(static_cast<const ProtectedItemList*>(nullptr)), VESK_E_INVALID_ARG);
    EXPECT_EQ(QxStandin_CallCount("AddProtectedItems"), 0u) << "nothing of a refused list reaches the driver";
}

// The library reads the stated number of characters: up to the whole string
// the item goes through as that leading part; past it the list is refused.
TEST_F(DriverProtectedItems, AStatedLengthUpToTheStringsLengthSendsThatLeadingPart)
{
    const wchar_t* path = L"C:\\Data\\a.txt";  // 13 characters
    struct Row {
        uint32_t length;
        VESKSTATUS expected;
        const wchar_t* sent;
    } const rows[] = {
        {12, VESK_OK, L"C:\\Data\\a.tx"},
        {13, VESK_OK, L"C:\\Data\\a.txt"},
        {14, 0xE0FF0007, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.length);
        QxStandin_Reset();
        FlatList list({WithLength(Path(PROTECTED_ITEM_FILE_PATH, path), row.length)});
        EXPECT_EQ(Helper().AddProtectedItems(list.List()), row.expected);
        EXPECT_EQ(QxStandin_ProtectedItemCount(), row.sent ? 1u : 0u);
        if (row.sent)
            EXPECT_TRUE(QxStandin_IsProtectedPath(PROTECTED_ITEM_FILE_PATH, row.sent));
    }

    // A removal is judged on the whole string, so a short length hides no default.
    FlatList shortDefault({WithLength(Path(PROTECTED_ITEM_REG_PATH, L"HKLM\\SOFTWARE\\A\\Sub"), 4)});
    EXPECT_EQ(Helper().RemoveProtectedItems(shortDefault.List()), VESK_E_PROTECTED_ITEM_IS_DEFAULT);
    EXPECT_EQ(QxStandin_CallCount("RemoveProtectedItems"), 0u);
}

TEST_F(DriverProtectedItems, DefaultItemsCannotBeRemovedButCanBeAdded)
{
    FlatList defaultPid({Pid(400)});
    EXPECT_EQ(Helper().RemoveProtectedItems(defaultPid.List()), VESK_E_PROTECTED_ITEM_IS_DEFAULT);
    for (const wchar_t* path : {L"hklm\\software\\a", L"HKLM\\SOFTWARE\\AB", L"HKLM\\SOFTWARE\\A\\Sub"}) {
        FlatList list({Path(PROTECTED_ITEM_REG_PATH, path)});
        EXPECT_EQ(Helper().RemoveProtectedItems(list.List()), VESK_E_PROTECTED_ITEM_IS_DEFAULT);
        EXPECT_EQ(Helper().AddProtectedItems(list.List()), VESK_OK);
    }
    EXPECT_EQ(QxStandin_CallCount("RemoveProtectedItems"), 0u);

    FlatList other({Pid(401), Path(PROTECTED_ITEM_FILE_PATH, L"HKLM\\SOFTWARE\\A")});
    EXPECT_EQ(Helper().AddProtectedItems(other.List()), VESK_OK);
    EXPECT_TRUE(QxStandin_IsProtectedPid(401));
    EXPECT_EQ(Helper().RemoveProtectedItems(other.List()), VESK_OK) << "defaults are per type";
    EXPECT_FALSE(QxStandin_IsProtectedPid(401));
}

TEST_F(DriverProtectedItems, VectorFormSendsOneFlatListAndLibraryFailureIsNotTranslated)
{
    EXPECT_EQ(Helper().AddProtectedItems(std::vector<ProtectedItem>{Pid(77)}), VESK_OK);
    EXPECT_EQ(QxStandin_LastProtectedListCount(), 1u);
    EXPECT_TRUE(QxStandin_IsProtectedPid(77));
    EXPECT_TRUE(m_log.Contains(L"QXCESTATUS: 0x20000000"));

    QxStandin_SetFailure("AddProtectedItems", 0xE0000031, 1);
    EXPECT_EQ(Helper().AddProtectedItems(std::vector<ProtectedItem>{Pid(78)}), VESK_E_NOT_INITIALIZED);
    Helper().m_bDriverUnavailable = true;
    EXPECT_EQ(Helper().AddProtectedItems(std::vector<ProtectedItem>{Pid(79)}), VESK_E_HELPER_CALL_FAILED);
    uint32_t result = 0;
    EXPECT_EQ(Helper().ProtectionCheck(nullptr, &result), VESK_E_HELPER_CALL_FAILED);
}

}  // namespace
