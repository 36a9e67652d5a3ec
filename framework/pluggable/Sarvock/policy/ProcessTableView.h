#pragma once
// What the self-protection checks and the product process protection read of
// the pool's process information table and its system-process set. The table's
// owner implements it under the table's own locks.
#include <cstdint>
#include <functional>
#include <string>

enum class ProcessLookup {
    Found,
    Missing,  // the pid is not tracked
    Busy,     // the table's lock was not free at once and the caller would not wait
};

class IProcessTableView {
public:
    using ProcessVisitor = std::function<void(uint32_t pid, const std::wstring& imagePath)>;

    // Every tracked process in process id order, the table's lock held upgradeable across the walk.
    virtual void ForEachProcess(const ProcessVisitor& visit) = 0;
    virtual bool IsSystemProcess(uint32_t pid) = 0;
    // The image path of a tracked process under the table's shared lock;
    // `image` is left empty unless the answer is Found.
    virtual ProcessLookup FindProcessImage(uint32_t pid, std::wstring& image, bool wait) = 0;

protected:
    ~IProcessTableView() = default;
};
