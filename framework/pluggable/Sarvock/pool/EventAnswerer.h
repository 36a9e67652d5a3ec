#pragma once
// The one place that answers the driver and releases reports. Admission, the
// workers, the monitor and the shut-down all come here. The claim is the
// envelope's uiAnswerState, so it travels with the event from holder to holder:
// an answer is claimed before it is sent, counts only when the helper took it,
// and may be tried again after a refusal. A release takes the report pointer
// out of the envelope, so a report is released once whoever asks. An answer
// also marks the event record the envelope points to, for the plug-ins.
#include <cstdint>

#include "AskEvent.h"
#include "PoolDriver.h"

class CEventAnswerer {
public:
    explicit CEventAnswerer(IPoolDriver& driver) noexcept : m_driver(driver) {}

    // Admission: records whether the driver waits for this event.
    static void Accept(AskEvent& evt) noexcept;
    static bool IsOwed(const AskEvent& evt) noexcept;
    static bool WasAnswered(const AskEvent& evt) noexcept;
    static bool HasReport(const AskEvent& evt) noexcept;

    // The plain answer; false when nothing was owed or the helper refused.
    bool Answer(AskEvent& evt, uint32_t block) noexcept;
    // The worker's answer: a reply record goes with a verdict other than 0.
    bool AnswerWithVerdict(AskEvent& evt, uint32_t block, uint32_t verdict) noexcept;
    // Takes the report out of the envelope and hands it back, once.
    void Release(AskEvent& evt) noexcept;
    // A report that leaves the pool unprocessed: answered with allow when owed, released.
    void AllowAndRelease(AskEvent& evt) noexcept;
    // A handler keeps the report (pending): the pool forgets it.
    static EVENT_REPORT* Forget(AskEvent& evt) noexcept;
    // Points the envelope at the worker's event record, whose answered counts an
    // answer then sets; the monitor may answer meanwhile.
    static void UseRecord(AskEvent& evt, VESK_SysEvent* record) noexcept;

    IPoolDriver& Driver() noexcept { return m_driver; }

private:
    template <typename Send>
    bool ClaimAndSend(AskEvent& evt, Send&& send) noexcept;

    IPoolDriver& m_driver;
};
