/*
 * Makes a uniquely named folder under the temp path, fills it with raw or encrypted files and
 * deletes it with its files at the end. Encrypted text passes through the raw write, so in both
 * cases an existing file is replaced.
 */
#include "SysConfigFixture.h"

#include <gtest/gtest.h>

#include <atomic>

#include "util_VeskDataCrypto.h"

SysConfigFolder::SysConfigFolder()
{
    static std::atomic<int> counter{0};
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps test programs running side by side apart, and the counter keeps apart
    // the folders of one process: process 4100 gets 4100_0, then 4100_1.
    m_path = std::wstring(temp) + L"SarvockConfig" + std::to_wstring(GetCurrentProcessId()) + L"_" +
             std::to_wstring(counter++);
    CreateDirectoryW(m_path.c_str(), nullptr);
}

SysConfigFolder::~SysConfigFolder()
{
    WIN32_FIND_DATAW data{};
    const HANDLE find = FindFirstFileW((m_path + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            DeleteFileW(File(data.cFileName).c_str());
        } while (FindNextFileW(find, &data));
        // The search holds the folder open, so it has to end before the folder can be removed.
        FindClose(find);
    }
    RemoveDirectoryW(m_path.c_str());
}

void SysConfigFolder::WriteEncrypted(const std::wstring& name, const std::string& plain) const
{
    CryptoBuffer cipher;
    uint32_t size = 0;
    ASSERT_TRUE(VeskDataCrypto(1, nullptr, reinterpret_cast<const uint8_t*>(plain.data()),
                               static_cast<uint32_t>(plain.size()), cipher, size));
    // The length is passed along because cipher text may contain zero bytes.
    WriteRaw(name, std::string(reinterpret_cast<const char*>(cipher.get()), size));
}

void SysConfigFolder::WriteRaw(const std::wstring& name, const std::string& bytes) const
{
    const HANDLE file = CreateFileW(File(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_EQ(written, bytes.size());
}

void SysConfigFolder::Remove(const std::wstring& name) const
{
    DeleteFileW(File(name).c_str());
}
