#include <gtest/gtest.h>
#include <process.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "ProtectionInfoHelper.h"

namespace {

// A plain dynamic-programming matcher: the meaning of the patterns, written
// the slow and obvious way, to hold the trie to.
bool ReferenceMatch(std::wstring_view pattern, std::wstring_view text)
{
    std::vector<std::vector<bool>> m(pattern.size() + 1, std::vector<bool>(text.size() + 1, false));
    m[pattern.size()][text.size()] = true;
    for (size_t p = pattern.size(); p-- > 0;) {
        for (size_t t = text.size() + 1; t-- > 0;) {
            const wchar_t pc = BraskTrie::FoldAscii(pattern[p]);
            if (pc == L'*')
                m[p][t] = m[p + 1][t] || (t < text.size() && m[p][t + 1]);
            else if (t < text.size() && (pc == L'?' || pc == BraskTrie::FoldAscii(text[t])))
                m[p][t] = m[p + 1][t + 1];
        }
    }
    return m[0][0];
}

CProtectionInfoHelper& WithPatterns(CProtectionInfoHelper& helper, const std::wstring& list)
{
    bool on = false;
    bool off = false;
    helper.SetProtectedProcessPaths(
        {.bEnabled = true, .wstrPathList = list, .enabledStatus = VESK_OK, .pathListStatus = VESK_OK}, on, off);
    return helper;
}

TEST(ProtectedProcessTrie, MatchesWildcardsFoldingAToZOnly)
{
    struct Case {
        const wchar_t* patterns;
        const wchar_t* path;
        bool protectedPath;
    } const cases[] = {
        {L"c:\\program files\\app\\*", L"C:\\Program Files\\App\\x.exe", true},
        {L"c:\\program files\\app\\*", L"c:\\program files\\app\\", true},
        {L"c:\\program files\\app\\*", L"c:\\program files\\ap.exe", false},
        {L"c:\\a?c.exe", L"c:\\abc.exe", true},
        {L"c:\\a?c.exe", L"c:\\ac.exe", false},
        {L"c:\\a?c.exe", L"c:\\abbc.exe", false},
        {L"c:\\*\\x.exe", L"c:\\a\\b\\x.exe", true},
        {L"c:\\*\\x.exe", L"c:\\a\\b\\x.exe.bak", false},
        {L"c:\\a*;c:\\a*b", L"c:\\a", true},
        {L"c:\\a*;c:\\a*b", L"c:\\ax", true},
        {L"c:\\a*;c:\\a*b", L"c:\\axb", true},
        {L"c:\\a*b", L"c:\\axbx", false},
        {L"c:\\abc;c:\\abd", L"c:\\ab", false},
        {L"c:\\abc;c:\\abd", L"c:\\abd", true},
        {L"c:\\abc;c:\\abd", L"c:\\abcd", false},
        {L"C:\\Tools\\Svc.exe", L"c:\\tools\\svc.exe", true},
        // Non-ASCII capitals keep their case on both sides.
        {L"c:\\\u00c4\\x.exe", L"c:\\\u00c4\\x.exe", true},
        {L"c:\\\u00c4\\x.exe", L"c:\\\u00e4\\x.exe", false},
        {L"c:\\\u00e4\\x.exe", L"c:\\\u00c4\\x.exe", false},
        {L"c:\\a**b", L"c:\\ab", true},
        {L"c:\\a*?", L"c:\\a", false},
        {L"c:\\a*?", L"c:\\ab", true},
    };
    for (const Case& c : cases) {
        CProtectionInfoHelper helper;
        EXPECT_EQ(WithPatterns(helper, c.patterns).IsProtectedProcess(c.path), c.protectedPath)
            << "patterns " << testing::PrintToString(std::wstring(c.patterns)) << " path "
            << testing::PrintToString(std::wstring(c.path));
    }
}

TEST(ProtectedProcessTrie, AgreesWithTheReferenceOnRandomPatternSets)
{
    std::mt19937 random(20001);
    const std::wstring alphabet = L"aAb\\?*";
    auto make = [&](size_t maxLength, bool wildcards) {
        std::wstring s(std::uniform_int_distribution<size_t>(0, maxLength)(random), L'a');
        for (wchar_t& ch : s)
            ch = alphabet[std::uniform_int_distribution<size_t>(0, wildcards ? 5 : 3)(random)];
        return s;
    };
    for (int round = 0; round < 300; ++round) {
        std::vector<std::wstring> patterns;
        for (int i = 0; i < 4; ++i)
            patterns.push_back(make(7, true));
        const ProtectedProcessTrie trie = CProtectionInfoHelper::CreateProtectedProcessTrie(patterns);
        for (int i = 0; i < 20; ++i) {
            const std::wstring text = make(9, false);
            bool expected = false;
            for (const std::wstring& p : patterns)
                expected = expected || ReferenceMatch(p, text);
            ASSERT_EQ(trie.matcher.Matches(text), expected) << "round " << round << " text " << i;
        }
    }
}

TEST(ProtectedProcessTrie, ManyStarsOnALongPathStayLinear)
{
    // Backtracking over every split of the path would not end within the
    // test's time limit; the state-set walk reads each character once.
    CProtectionInfoHelper helper;
    WithPatterns(helper, L"c:\\*a*a*a*a*a*a*a*a*a*a*a*a*b;c:\\*?*?*?*?*?*?*?*?*c");
    const std::wstring path = L"c:\\" + std::wstring(30000, L'a');
    EXPECT_FALSE(helper.IsProtectedProcess(path));
    EXPECT_TRUE(helper.IsProtectedProcess(path + L"b"));
    EXPECT_TRUE(helper.IsProtectedProcess(path + L"c"));
}

// A pattern of 60000 tokens is a chain of as many nodes. Building, copying,
// compiling, matching and freeing it on a thread with a 256 KiB stack shows
// that none of them descends once per token.
TEST(ProtectedProcessTrie, AVeryLongPatternNeedsNoDeepStack)
{
    std::wstring pattern = L"c:\\";
    for (int i = 0; i < 30000; ++i)
        pattern += L"a?";
    struct Outcome {
        const std::wstring* pattern;
        bool bMatchesItsText = false;
        bool bRefusesAShorterOne = false;
        bool bCopyMatches = false;
    } outcome{&pattern};
    const auto run = [](void* context) -> unsigned {
        auto& out = *static_cast<Outcome*>(context);
        {
            const ProtectedProcessTrie trie = CProtectionInfoHelper::CreateProtectedProcessTrie({*out.pattern});
            std::wstring text = *out.pattern;
            std::replace(text.begin(), text.end(), L'?', L'b');
            out.bMatchesItsText = trie.matcher.Matches(text);
            out.bRefusesAShorterOne = !trie.matcher.Matches(text.substr(0, text.size() - 1));
            BraskTrie::Node<bool> copy;
            copy.CopyFrom(trie.root);
            CWildcardMatcher matcher;
            matcher.Compile(copy);
            out.bCopyMatches = matcher.Matches(text);
        }
        return 0;
    };
    const uintptr_t thread =
        _beginthreadex(nullptr, 256 * 1024, run, &outcome, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    ASSERT_NE(thread, 0u);
    const auto handle = reinterpret_cast<HANDLE>(thread);
    DWORD exitCode = STILL_ACTIVE;
    ASSERT_EQ(WaitForSingleObject(handle, 60000), WAIT_OBJECT_0);
    GetExitCodeThread(handle, &exitCode);
    CloseHandle(handle);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(outcome.bMatchesItsText);
    EXPECT_TRUE(outcome.bRefusesAShorterOne);
    EXPECT_TRUE(outcome.bCopyMatches);
}

TEST(ProtectedProcessTrie, LargePatternSetsMatchBeyondTheInlineStateSet)
{
    std::vector<std::wstring> patterns;
    for (int i = 0; i < 400; ++i)
        patterns.push_back(L"c:\\vendor\\tool" + std::to_wstring(i) + L"\\*\\bin?.exe");
    const ProtectedProcessTrie trie = CProtectionInfoHelper::CreateProtectedProcessTrie(patterns);
    ASSERT_GT(trie.matcher.StateCount(), 2048u);
    EXPECT_TRUE(trie.matcher.Matches(L"c:\\vendor\\tool399\\x\\y\\bin1.exe"));
    EXPECT_FALSE(trie.matcher.Matches(L"c:\\vendor\\tool400\\x\\bin1.exe"));
}

TEST(ProtectedProcessTrie, NodesSplitAndCopyDeeply)
{
    BraskTrie::Node<bool> root;
    EXPECT_TRUE(root.Insert(L"c:\\abc", true));
    EXPECT_TRUE(root.Insert(L"c:\\abd*", true));
    EXPECT_FALSE(root.Insert(L"c:\\abc", true));
    ASSERT_EQ(root.edges.size(), 1u);
    EXPECT_EQ(root.edges[0].label, L"c:\\ab");
    ASSERT_EQ(root.edges[0].child->edges.size(), 2u);

    BraskTrie::Node<bool> copy;
    copy.CopyFrom(root);
    root.Clear();
    EXPECT_TRUE(root.edges.empty());
    CWildcardMatcher matcher;
    matcher.Compile(copy);
    EXPECT_TRUE(matcher.Matches(L"c:\\abdxyz"));
    EXPECT_TRUE(matcher.Matches(L"c:\\abc"));
    EXPECT_FALSE(matcher.Matches(L"c:\\ab"));
}

TEST(ProtectionInfoHelper, ConfiguredListsAppendAndAnEmptyListClears)
{
    LogCapture log(2);
    CProtectionInfoHelper helper;
    WithPatterns(helper, L";c:\\a\\x.exe;;c:\\b\\*;");
    WithPatterns(helper, L"c:\\a\\x.exe;c:\\c\\y.exe");
    EXPECT_EQ(helper.ProtectedProcessPaths(),
              (std::vector<std::wstring>{L"c:\\a\\x.exe", L"c:\\b\\*", L"c:\\a\\x.exe", L"c:\\c\\y.exe"}));
    EXPECT_EQ(helper.PatternCount(), 3u);  // the repeated pattern counts once
    EXPECT_TRUE(helper.IsProtectedProcess(L"c:\\b\\z.exe"));
    EXPECT_TRUE(log.Contains(L"CProtectionInfoHelper::CreateProtectedProcessTrie wstrProc = c:\\c\\y.exe"));

    WithPatterns(helper, L"");
    EXPECT_TRUE(helper.ProtectedProcessPaths().empty());
    EXPECT_EQ(helper.PatternCount(), 0u);
    EXPECT_FALSE(helper.IsProtectedProcess(L"c:\\b\\z.exe"));
    EXPECT_FALSE(helper.IsProtectedProcess(L""));
}

TEST(ProtectionInfoHelper, ReportsSwitchChangesAndLeavesUnreadValuesAlone)
{
    CProtectionInfoHelper helper;
    struct Step {
        bool enabled;
        VESKSTATUS enabledStatus;
        VESKSTATUS listStatus;
        bool turnedOn;
        bool turnedOff;
        bool stateAfter;
    } const steps[] = {
        {true, VESK_OK, VESK_OK, true, false, true},
        {true, VESK_OK, VESK_OK, false, false, true},
        {false, VESK_E_NOT_INITIALIZED, VESK_E_NOT_INITIALIZED, false, false, true},
        {false, VESK_OK, VESK_E_NOT_INITIALIZED, false, true, false},
        {false, VESK_OK, VESK_OK, false, false, false},
    };
    WithPatterns(helper, L"c:\\p\\*");  // switch on, list of one
    bool on = false;
    bool off = false;
    helper.SetProtectedProcessPaths({.bEnabled = false, .enabledStatus = VESK_OK, .pathListStatus = VESK_OK}, on,
                                    off);  // back off, and an empty list empties it
    ASSERT_TRUE(off);
    for (const Step& s : steps) {
        helper.SetProtectedProcessPaths({.bEnabled = s.enabled,
                                         .wstrPathList = L"c:\\q\\*",
                                         .enabledStatus = s.enabledStatus,
                                         .pathListStatus = s.listStatus},
                                        on, off);
        EXPECT_EQ(on, s.turnedOn);
        EXPECT_EQ(off, s.turnedOff);
        EXPECT_EQ(helper.IsProtectionEnabled(), s.stateAfter);
    }
    // Three steps read the list, the unread ones left it alone.
    EXPECT_EQ(helper.ProtectedProcessPaths().size(), 3u);
}

TEST(ProtectionInfoHelper, SingleUpdatesAddAndRemoveIgnoringAsciiCase)
{
    CProtectionInfoHelper helper;
    WithPatterns(helper, L"c:\\a\\x.exe");
    helper.UpdateProtectedProcessList({L"C:\\A\\X.EXE", L"c:\\b\\*", L"c:\\b\\*"});
    EXPECT_EQ(helper.ProtectedProcessPaths(), (std::vector<std::wstring>{L"c:\\a\\x.exe", L"c:\\b\\*"}));
    EXPECT_TRUE(helper.IsProtectedProcess(L"c:\\b\\y.exe"));

    helper.UpdateProtectedProcessListEx({L"c:\\nowhere\\*"});
    EXPECT_EQ(helper.PatternCount(), 2u);
    helper.UpdateProtectedProcessListEx({L"C:\\B\\*"});
    EXPECT_FALSE(helper.IsProtectedProcess(L"c:\\b\\y.exe"));
    EXPECT_TRUE(helper.IsProtectedProcess(L"c:\\a\\x.exe"));
    helper.UpdateProtectedProcessList({});
    EXPECT_EQ(helper.PatternCount(), 1u);
}

TEST(ProtectionInfoHelper, LookupsDuringRebuildsSeeAWholeTrie)
{
    CProtectionInfoHelper helper;
    WithPatterns(helper, L"c:\\own\\*;c:\\tmp\\a.exe");
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                if (!helper.IsProtectedProcess(L"c:\\own\\agent.exe"))
                    ++wrong;
                if (helper.IsProtectedProcess(L"c:\\other\\agent.exe"))
                    ++wrong;
            }
        });
    }
    for (int i = 0; i < 300; ++i) {
        helper.UpdateProtectedProcessList({L"c:\\tmp\\" + std::to_wstring(i) + L"?.exe"});
        helper.UpdateProtectedProcessListEx({L"c:\\tmp\\" + std::to_wstring(i) + L"?.exe"});
    }
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
