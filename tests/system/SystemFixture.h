#pragma once
#include <windows.h>

#include <string>

#include "QxSysEvtStandin.h"

// A wide text for a test's failure message (beyond ASCII, each character keeps its low byte).
inline std::string Narrow(const std::wstring& text)
{
    return {text.begin(), text.end()};
}

inline std::wstring PluginBesideThisProgram()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1) + L"Sarvock.dll";
}

// The verdict of one report, once it is released: "allowed", "blocked", "not
// asked" (released unanswered) or "not sent" (its process excluded at the
// driver); empty when it was not released in time.
inline std::wstring Verdict(const QxStandinEvent& event)
{
    QxStandinOutcome outcome{};
    if (!QxStandin_WaitEvent(QxStandin_InjectEvent(&event), QXSTANDIN_WAIT_RELEASED, 10000, &outcome))
        return {};
    if (outcome.uiState == QXSTANDIN_EVENT_EXCLUDED)
        return L"not sent";
    return outcome.uiAnswerCount == 0 ? L"not asked" : outcome.uiAnswer ? L"blocked" : L"allowed";
}
