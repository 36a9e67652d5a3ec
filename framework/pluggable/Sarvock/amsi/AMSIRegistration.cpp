// Registration of the provider through regsvr32, and removal of its keys when
// regsvr32 cannot do it.
#include "AMSIHelper.h"
#include "AMSIProviderViews.h"
#include "LogLine.h"
#include "ProcessUtils.h"
#include "RegKey.h"

bool CAMSIHelper::SetRegisterAMSI(bool bRegister)
{
    LOG_INFO << L"==> " << L"CAMSIHelper::SetRegisterAMSI" << L"," << bRegister;
    // Remembered before anything is tried, so that the next update repeats it.
    m_settings.m_bRegistered.exchange(bRegister);

    bool result = RegOrUnRegAMSI(bRegister);
    if (!result && bRegister) {
        LOG_ERROR << L"Reg AMSI failed.";
    } else if (!result) {
        const bool removed64 = RemoveAMSIReg64();
        const bool removed32 = RemoveAMSIReg32();
        result = removed64 && removed32;
        LOG_NOTICE << L"UnReg AMSI failed. Force to remove AMSI registry. result = " << result;
    }
    LOG_INFO << L"<== " << L"CAMSIHelper::SetRegisterAMSI" << L"," << result;
    return result;
}

bool CAMSIHelper::RegOrUnRegAMSI(bool bRegister)
{
    LOG_INFO << L"CAMSIHelper::RegOrUnRegAMSI" << L" : bReg = " << bRegister;
    // The 64-bit build goes first; when its run fails the 32-bit file is left
    // alone. A failed unregistration is finished by deleting both views' keys.
    for (const AMSIProviderView& view : kProviderViews) {
        if (!RunRegsvr32(view, bRegister))
            return false;
    }
    LOG_LEAVE(L"CAMSIHelper::RegOrUnRegAMSI");
    return true;
}

bool CAMSIHelper::RunRegsvr32(const AMSIProviderView& view, bool bRegister)
{
    std::wstring command = m_settings.*view.pRegsvr32Cmd + L" /s";
    if (!bRegister)
        command += L" /u";
    command += L" \"" + m_settings.*view.pFile + L"\"";
    if (const VESKSTATUS status = ExecuteCommand(command.c_str(), command.size()); Failed(status)) {
        LOG_ERROR << L"RegOrUnRegAMSI failed. error = " << status;
        return false;
    }
    return true;
}

bool CAMSIHelper::RemoveAMSIReg(const std::vector<std::wstring>& keys)
{
    LOG_ENTER(L"CAMSIHelper::RemoveAMSIReg");
    bool result = true;
    RegKey machine;
    if (const LONG error = machine.Open(HKEY_LOCAL_MACHINE, nullptr, KEY_ALL_ACCESS); error != ERROR_SUCCESS) {
        LOG_NOTICE << L"Delete registry key failed. HKEY_LOCAL_MACHINE, Err = " << error;
        LOG_LEAVE(L"CAMSIHelper::RemoveAMSIReg");
        return false;
    }
    for (const std::wstring& key : keys) {
        {
            RegKey probe;
            if (probe.Open(HKEY_LOCAL_MACHINE, key.c_str(), KEY_ALL_ACCESS) != ERROR_SUCCESS)
                continue;  // absent keys are already what we want
        }
        if (const LONG error = machine.RecurseDeleteKey(key.c_str()); error != ERROR_SUCCESS) {
            LOG_NOTICE << L"Delete registry key failed. " << key << L", Err = " << error;
            result = false;
        } else {
            LOG_INFO << L"Delete registry key success." << key;
        }
    }
    LOG_LEAVE(L"CAMSIHelper::RemoveAMSIReg");
    return result;
}

bool CAMSIHelper::RemoveViewKeys(const AMSIProviderView& view)
{
    return RemoveAMSIReg({view.keys.begin(), view.keys.end()});
}

bool CAMSIHelper::RemoveAMSIReg64()
{
    return RemoveViewKeys(kView64);
}

bool CAMSIHelper::RemoveAMSIReg32()
{
    return RemoveViewKeys(kView32);
}
