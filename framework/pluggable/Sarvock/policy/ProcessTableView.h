#pragma once
// What the self-protection checks and the product process protection read of
// the pool's process information table and its system-process set. The table's
// owner implements it under the table's own locks.
#include <cstdint>
#include <functional>
#include <string>

class IProcessTableView {
public:
    using ProcessVisitor = std::function<void(uint32_t pid, const std::wstring& imagePath)>;

    // Every tracked process in process id order, the table's lock held across the walk.
    virtual void ForEachProcess(const ProcessVisitor& visit) = 0;
    virtual bool IsSystemProcess(uint32_t pid) = 0;
    // False, with `image` empty, for an untracked pid, or when `wait` is off
    // and the table's lock is not free at once.
    virtual bool GetProcessImageFromTable(uint32_t pid, std::wstring& image, bool wait) = 0;

protected:
    ~IProcessTableView() = default;
};
