#pragma once
// The FlatBuffers payload of an integration report, verified before anything
// is read: it must lie within the report's ulSize, and its strings are read by
// their length. A payload that fails the verifier counts as absent.
#include <cstdint>
#include <string_view>

#include "EventReport.h"

namespace Sarvock::Integration {
struct IntegrationEventTable;
}

// Null when the report has no data area or the payload does not verify.
const Sarvock::Integration::IntegrationEventTable* GetIntegrationPayload(const EVENT_REPORT* report) noexcept;

// A vector of 16-bit characters as a view of its own length.
template <typename Vector>
std::wstring_view PayloadString(const Vector* chars) noexcept
{
    if (!chars)
        return {};
    return {reinterpret_cast<const wchar_t*>(chars->data()), chars->size()};
}
