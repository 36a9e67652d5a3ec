#pragma once
// The disk-time counter of the physical disk that holds the Windows folder.
// The monitor thread owns one for its whole run; every failure is logged by
// the counter and ends the run.
#include <memory>
#include <string>
#include <vector>

class IDiskCounter {
public:
    virtual ~IDiskCounter() = default;

    // The counter path of the system drive's physical disk, or empty.
    virtual std::wstring FindSystemDiskCounterPath() = 0;
    // Opens a query on the path and collects once.
    virtual bool Open(const std::wstring& counterPath) = 0;
    // Collects and reads the counter, in percent.
    virtual bool Sample(double& percent) = 0;
};

// The counter path of the first physical-disk instance whose name contains the
// drive ("C:", matched with its case), or empty; logs each name it looks at.
std::wstring SystemDiskCounterPath(const std::vector<std::wstring>& instanceNames, const wchar_t* drive);

// The performance-counter reader of this machine.
std::unique_ptr<IDiskCounter> MakePdhDiskCounter();
