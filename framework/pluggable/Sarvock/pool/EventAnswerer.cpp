#include "EventAnswerer.h"

#include <atomic>

namespace {

std::atomic_ref<uint32_t> AnswerState(AskEvent& evt) noexcept
{
    return std::atomic_ref<uint32_t>(evt.uiAnswerState);
}

uint32_t LoadAnswerState(const AskEvent& evt) noexcept
{
    return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(evt.uiAnswerState)).load();
}

std::atomic_ref<EVENT_REPORT*> ReportOf(AskEvent& evt) noexcept
{
    return std::atomic_ref<EVENT_REPORT*>(evt.pEventReport);
}

// The plug-ins read in the event record whether the driver still waits.
void MarkRecordAnswered(AskEvent& evt) noexcept
{
    if (VESK_SysEvent* record = std::atomic_ref<VESK_SysEvent*>(evt.pSysEvent).load()) {
        std::atomic_ref<uint32_t>(record->uiAnsweredCount).store(1);
        std::atomic_ref<uint32_t>(record->uiAnsweredCount2).store(1);
    }
}

}  // namespace

void CEventAnswerer::Accept(AskEvent& evt) noexcept
{
    const bool blocking = evt.pEventReport && (evt.pEventReport->ulEventFlags & EVENT_FLAG_BLOCKING);
    AnswerState(evt).store(blocking ? ASK_ANSWER_OWED : ASK_ANSWER_NOT_NEEDED);
}

bool CEventAnswerer::IsOwed(const AskEvent& evt) noexcept
{
    return LoadAnswerState(evt) == ASK_ANSWER_OWED;
}

bool CEventAnswerer::WasAnswered(const AskEvent& evt) noexcept
{
    return LoadAnswerState(evt) == ASK_ANSWER_GIVEN;
}

bool CEventAnswerer::HasReport(const AskEvent& evt) noexcept
{
    return std::atomic_ref<EVENT_REPORT*>(const_cast<EVENT_REPORT*&>(evt.pEventReport)).load() != nullptr;
}

template <typename Send>
bool CEventAnswerer::ClaimAndSend(AskEvent& evt, Send&& send) noexcept
{
    EVENT_REPORT* report = ReportOf(evt).load();
    if (!report)
        return false;
    uint32_t expected = ASK_ANSWER_OWED;
    if (!AnswerState(evt).compare_exchange_strong(expected, ASK_ANSWER_SENDING))
        return false;
    const bool taken = send(report);
    if (taken)
        MarkRecordAnswered(evt);
    AnswerState(evt).store(taken ? ASK_ANSWER_GIVEN : ASK_ANSWER_OWED);
    return taken;
}

bool CEventAnswerer::Answer(AskEvent& evt, uint32_t block) noexcept
{
    return ClaimAndSend(evt, [&](EVENT_REPORT* report) { return m_driver.ReplyEventReport(report, block); });
}

bool CEventAnswerer::AnswerWithVerdict(AskEvent& evt, uint32_t block, uint32_t verdict) noexcept
{
    return ClaimAndSend(evt, [&](EVENT_REPORT* report) {
        if (verdict == REPLY_VERDICT_NONE)
            return m_driver.ReplyEventReportEx(report, block, nullptr);
        const EventReplyRecord record = MakeReplyRecord(verdict);
        return m_driver.ReplyEventReportEx(report, block, &record);
    });
}

void CEventAnswerer::Release(AskEvent& evt) noexcept
{
    if (EVENT_REPORT* report = ReportOf(evt).exchange(nullptr))
        m_driver.ReleaseEventReport(report);
}

void CEventAnswerer::AllowAndRelease(AskEvent& evt) noexcept
{
    Answer(evt, 0);
    Release(evt);
}

EVENT_REPORT* CEventAnswerer::Forget(AskEvent& evt) noexcept
{
    return ReportOf(evt).exchange(nullptr);
}

void CEventAnswerer::UseRecord(AskEvent& evt, VESK_SysEvent* record) noexcept
{
    std::atomic_ref<VESK_SysEvent*>(evt.pSysEvent).store(record);
}
