#include "ConfigBatchContext.h"

#include <cstring>
#include <string>

#include "VeskConfig.h"

namespace {

// Copies at most N-1 characters and terminates; a text that cannot be read stays empty.
template <typename Char, size_t N>
void ReadCut(const VESK_DataHandleWrapper& handle, uint32_t nameId, Char (&field)[N]) noexcept
{
    field[0] = 0;
    try {
        std::basic_string<Char> text;
        if constexpr (std::is_same_v<Char, char>)
            handle.GetStringAt(nameId, text);
        else
            handle.GetWStringAt(nameId, text);
        const size_t count = text.size() < N - 1 ? text.size() : N - 1;
        std::memcpy(field, text.data(), count * sizeof(Char));
        field[count] = 0;
    } catch (const std::exception&) {
        field[0] = 0;
    }
}

// Writes a fixed field up to its terminator, never past its end.
template <typename Char, size_t N>
void PutText(VESK_DataHandleWrapper& handle, uint32_t nameId, const Char (&field)[N]) noexcept
{
    uint32_t length = 0;
    while (length < N && field[length] != 0)
        ++length;
    if constexpr (std::is_same_v<Char, char>)
        VESK_Msg_PutString(handle.Handle(), nameId, field, length);
    else
        VESK_Msg_PutWString(handle.Handle(), nameId, field, length);
}

}  // namespace

VESKSTATUS GetChildAt(const VESK_DataHandleWrapper& parent, uint32_t nameId, uint32_t index,
                      VESK_DataHandleWrapper& child) noexcept
{
    return VESK_Msg_GetDataAt(parent.Handle(), nameId, index, &child.Handle());
}

void WriteConfigBatchContext(const ConfigBatchContext& context, VESK_DataHandleWrapper& contextHandle) noexcept
{
    PutText(contextHandle, CONFIG_CTX_TEXT_A, context.szTextA);
    VESK_DataHandleWrapper detail(CONFIG_CTX_DETAIL);
    WriteConfigBatchDetail(context.detail, detail);
    contextHandle.PutData(detail);
}

void WriteConfigBatchDetail(const ConfigBatchDetail& detail, VESK_DataHandleWrapper& detailHandle) noexcept
{
    PutText(detailHandle, CONFIG_CTX_TEXT_B, detail.szTextB);
    PutText(detailHandle, CONFIG_CTX_TEXT_C, detail.szTextC);

    VESK_DataHandleWrapper inner(CONFIG_CTX_INNER);
    inner.PutUInt32(CONFIG_CTX_NUMBER_E, detail.uiNumberE);
    PutText(inner, CONFIG_CTX_TEXT_D, detail.wszTextD);

    VESK_DataHandleWrapper numbers(CONFIG_CTX_NUMBERS);
    numbers.PutUInt32(CONFIG_CTX_NUMBER_F, detail.uiNumberF);
    numbers.PutUInt32(CONFIG_CTX_NUMBER_G, detail.uiNumberG);
    numbers.PutUInt32(CONFIG_CTX_NUMBER_H, detail.uiNumberH);
    inner.PutData(numbers);
    detailHandle.PutData(inner);
}

void ReadConfigBatchContext(const VESK_DataHandleWrapper& contextHandle, ConfigBatchContext& context) noexcept
{
    context = {};
    ReadCut(contextHandle, CONFIG_CTX_TEXT_A, context.szTextA);
    VESK_DataHandleWrapper detail;
    if (Succeeded(GetChildAt(contextHandle, CONFIG_CTX_DETAIL, 0, detail)))
        ReadConfigBatchDetail(detail, context.detail);
}

void ReadConfigBatchDetail(const VESK_DataHandleWrapper& detailHandle, ConfigBatchDetail& detail) noexcept
{
    detail = {};
    ReadCut(detailHandle, CONFIG_CTX_TEXT_B, detail.szTextB);
    ReadCut(detailHandle, CONFIG_CTX_TEXT_C, detail.szTextC);

    VESK_DataHandleWrapper inner;
    if (Failed(GetChildAt(detailHandle, CONFIG_CTX_INNER, 0, inner)))
        return;
    inner.GetUInt32At(CONFIG_CTX_NUMBER_E, &detail.uiNumberE);
    ReadCut(inner, CONFIG_CTX_TEXT_D, detail.wszTextD);

    VESK_DataHandleWrapper numbers;
    if (Failed(GetChildAt(inner, CONFIG_CTX_NUMBERS, 0, numbers)))
        return;
    numbers.GetUInt32At(CONFIG_CTX_NUMBER_F, &detail.uiNumberF);
    numbers.GetUInt32At(CONFIG_CTX_NUMBER_G, &detail.uiNumberG);
    numbers.GetUInt32At(CONFIG_CTX_NUMBER_H, &detail.uiNumberH);
}
