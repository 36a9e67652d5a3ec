#include "IntegrationPayload.h"

#include "IntegrationEvent_generated.h"

const Sarvock::Integration::IntegrationEventTable* GetIntegrationPayload(const EVENT_REPORT* report) noexcept
{
    if (!report || report->ulDataOffset >= report->ulSize)
        return nullptr;
    const uint64_t start = uint64_t{report->ulDataOffset} + report->integration.ulIntegrationDataOffset;
    if (start >= report->ulSize)
        return nullptr;
    const auto* bytes = reinterpret_cast<const uint8_t*>(report) + start;
    flatbuffers::Verifier verifier(bytes, static_cast<size_t>(report->ulSize - start));
    if (!Sarvock::Integration::VerifyIntegrationEventTableBuffer(verifier))
        return nullptr;
    return Sarvock::Integration::GetIntegrationEventTable(bytes);
}
