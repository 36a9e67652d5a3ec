#pragma once
// The process ids other plug-ins registered (function ids 0x5E35 and 0x5E36):
// when one of these processes ends, the command manager is told. A fixed array
// of slots, 0 marking a free one; an id registered twice takes two slots.
//
// Thread rule: m_lockRegPid guards m_arrayRegPid. Writers scan under the
// upgradeable lock and upgrade for the store; Contains takes it shared.
#include <array>
#include <cstdint>

#include <boost/thread/shared_mutex.hpp>

#include "VeskStatus.h"

class CRegisteredPidArray {
public:
    static constexpr size_t kSlotCount = 512;

    // 0xE0FF0001 when every slot is taken: the id is not stored.
    VESKSTATUS AddRegisteredPid(uint32_t pid);
    // Frees the first slot holding the id; 0x20FF0000 whether or not there was one.
    VESKSTATUS RemoveRegisteredPid(uint32_t pid);
    bool Contains(uint32_t pid) const;

private:
    std::array<uint32_t, kSlotCount> m_arrayRegPid{};
    mutable boost::shared_mutex m_lockRegPid;
};
