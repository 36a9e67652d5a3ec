#pragma once
// Whether a file open that fails because an opportunistic lock cannot be
// broken may be retried: on unless the platform's key says 0, read once.
#include <atomic>

class COplockRetrySetting {
public:
    bool Read();

private:
    // Concurrent first callers may both read the registry; both store the same answer.
    std::atomic<bool> m_bRetry{true};
    std::atomic<bool> m_bRead{false};
};

// The process's setting.
bool ReadRetryOpenLockFileSetting();
