#include "OplockSetting.h"

#include <cstdint>

#include "LogLine.h"
#include "PathEnvironment.h"
#include "RegKey.h"

bool COplockRetrySetting::Read()
{
    if (!m_bRead.load()) {
        RegKey key;
        uint32_t value = 1;
        if (key.Open(HKEY_LOCAL_MACHINE, VESK_REGISTRY_ROOT, KEY_READ) == ERROR_SUCCESS &&
            key.QueryDWORDValue(value, L"RetryOpenLockFileIfErrorCannotBreakOplock") == ERROR_SUCCESS && value == 0) {
            m_bRetry.store(false);
            LOG_INFO << L"registry RetryOpenLockFileIfErrorCannotBreakOplock = 0. Do not retry open on "
                        L"ERROR_CANNOT_BREAK_OPLOCK";
        }
        m_bRead.store(true);
    }
    return m_bRetry.load();
}

bool ReadRetryOpenLockFileSetting()
{
    static COplockRetrySetting setting;
    return setting.Read();
}
