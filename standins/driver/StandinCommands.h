#pragma once
// What the library does with configuration, commands and protected items.
// Every function runs with the state's lock held.
#include "StandinState.h"

namespace qxstandin {

QXCESTATUS KeepDeviceConfig(State& state, uint32_t id, const void* data);
QXCESTATUS RunCommand(State& state, uint32_t command, const void* input, uint64_t inputSize, void* output,
                      uint64_t* outputSize);
QXCESTATUS ChangeProtectedItems(State& state, const ProtectedItemList* list, bool add);

}  // namespace qxstandin
