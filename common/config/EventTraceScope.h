#pragma once
// A timed scope that writes one event-lifetime record through the platform
// trace library when tracing is on at both ends. Costs one query at each end
// when it is off.
#include <cstdint>

// Trace-point numbers: the module id 20001 followed by three digits.
inline constexpr uint32_t TRACE_ID_ADD_NEW_EVENT = 20001100;
inline constexpr uint32_t TRACE_ID_TRANSLATE_TO_VESK_EVENT = 20001101;
inline constexpr uint32_t TRACE_ID_EXCLUDE_FRIEND_PROCESS = 20001102;
inline constexpr uint32_t TRACE_ID_HANDLE_NON_MSI_ON_CREATE = 20001103;
inline constexpr uint32_t TRACE_ID_IS_FILE_COPY = 20001111;
inline constexpr uint32_t TRACE_ID_IS_IN_WHITE_LIST = 20001112;
inline constexpr uint32_t TRACE_ID_IS_GOOD_FILE = 20001113;

class EventTraceScope {
public:
    EventTraceScope(const wchar_t* label, uint64_t context, uint32_t firstId, uint32_t secondId,
                    uint8_t flag = 0) noexcept;
    ~EventTraceScope() { End(); }
    EventTraceScope(const EventTraceScope&) = delete;
    EventTraceScope& operator=(const EventTraceScope&) = delete;

    // Writes the record (once) when tracing is on now.
    void End() noexcept;

    static bool TracingOn() noexcept;
    static int64_t ReadCounter() noexcept;
    // The inline form used by steps that trace without a scope object.
    static void WriteRecord(const wchar_t* label, uint64_t context, uint32_t firstId, uint32_t secondId,
                            const int64_t* startCounter, uint8_t flag) noexcept;

private:
    const wchar_t* m_pwszLabel;
    uint64_t m_ullContext;
    uint32_t m_uiFirstId;
    uint32_t m_uiSecondId;
    int32_t m_iCounterReadResult = 0;
    int64_t m_llStartCounter = 0;
    uint8_t m_flag;
    bool m_bEnded = false;
};
