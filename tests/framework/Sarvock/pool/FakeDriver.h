/*
 * Keeps a ledger entry per report address, so a test can ask through Entry what became of a report
 * the pool handled on its own threads. Both reply methods end in Record, which either refuses the
 * answer or books it; a release is booked on its own and checked against the answers booked so
 * far. One mutex covers the writes to the ledger and to the lists of configurations and dumps.
 * MakeReport builds zeroed reports to feed in.
 */
#pragma once
// A driver helper stand-in with a ledger: every answer and release per report.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "PoolDriver.h"

struct LedgerEntry {
    int answers = 0;
    int releases = 0;
    uint32_t block = 0;
    uint32_t verdict = 0;
    bool answeredBeforeRelease = true;
};

class FakeDriver final : public IPoolDriver {
public:
    bool ReplyEventReport(EVENT_REPORT* report, uint32_t block) noexcept override { return Record(report, block, 0); }
    bool ReplyEventReportEx(EVENT_REPORT* report, uint32_t block, const EventReplyRecord* record) noexcept override
    {
        if (record && (record->uiSize != 20 || record->uiKind != 16))
            return false;
        return Record(report, block, record ? record->uiVerdict : 0);
    }
    void ReleaseEventReport(EVENT_REPORT* report) noexcept override
    {
        std::lock_guard guard(m_lock);
        LedgerEntry& entry = m_ledger[report];
        ++entry.releases;
        // A refused answer books nothing, so a blocking report whose answers were all refused
        // still counts as unanswered here. The flag is never set back to true.
        if ((report->ulEventFlags & EVENT_FLAG_BLOCKING) && entry.answers == 0)
            entry.answeredBeforeRelease = false;
    }
    VESKSTATUS CheckEventValid(EVENT_REPORT* report) noexcept override
    {
        return report->ulReserved0 == 0xDEAD ? VESK_E_EVENT_INVALID : VESK_OK;
    }
    VESKSTATUS SetEventSendConfig(const EventSendConfig& config) noexcept override
    {
        {
            // The lock ends with this block, before the hook runs: a hook that calls Entry would
            // otherwise lock the same non-recursive mutex twice.
            std::lock_guard guard(m_lock);
            sendConfigs.push_back(config);
        }
        if (onSendConfig)
            onSendConfig(config);
        return VESK_OK;
    }
    VESKSTATUS SetEventSendConfig2(const VESK_SysEventInfoEx& info) noexcept override
    {
        std::lock_guard guard(m_lock);
        sendConfigs2.push_back(info);
        return VESK_OK;
    }

    VESKSTATUS DumpExploitProcess(uint64_t processId, const std::wstring& folder) noexcept override
    {
        std::lock_guard guard(m_lock);
        dumps.emplace_back(processId, folder);
        return VESK_OK;
    }

    LedgerEntry Entry(EVENT_REPORT* report)
    {
        std::lock_guard guard(m_lock);
        // A report not seen before gets a fresh entry, so it reads as no answers and no releases.
        // The caller receives a copy.
        return m_ledger[report];
    }
    std::atomic<int> refuseAnswers{0};  // the next n answers are refused
    std::vector<EventSendConfig> sendConfigs;
    // Called after each send configuration is recorded; set it before the pool exists.
    std::function<void(const EventSendConfig&)> onSendConfig;
    std::vector<VESK_SysEventInfoEx> sendConfigs2;
    std::vector<std::pair<uint64_t, std::wstring>> dumps;

private:
    bool Record(EVENT_REPORT* report, uint32_t block, uint32_t verdict)
    {
        // Refusals come before the ledger: with the counter at 2, two replies return false and the
        // third is booked as answer 1.
        if (refuseAnswers.load() > 0) {
            --refuseAnswers;
            return false;
        }
        std::lock_guard guard(m_lock);
        LedgerEntry& entry = m_ledger[report];
        ++entry.answers;
        entry.block = block;
        entry.verdict = verdict;
        return true;
    }
    std::mutex m_lock;
    std::map<EVENT_REPORT*, LedgerEntry> m_ledger;
};

inline std::unique_ptr<EVENT_REPORT> MakeReport(uint32_t type, bool blocking, uint32_t pid = 100)
{
    auto report = std::make_unique<EVENT_REPORT>();
    *report = EVENT_REPORT{};
    report->ulSize = sizeof(EVENT_REPORT);
    report->ulDataOffset = sizeof(EVENT_REPORT);
    report->ulEventType = type;
    report->ulEventFlags = blocking ? EVENT_FLAG_BLOCKING : 0;
    report->ulProcessId = pid;
    return report;
}
