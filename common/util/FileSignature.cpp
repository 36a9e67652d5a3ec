#include "FileSignature.h"

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <new>
#include <vector>

#include "LogLine.h"
#include "UniqueHandle.h"

namespace {

// The simple display name of a certificate, in two calls.
bool ReadDisplayName(PCCERT_CONTEXT certificate, std::wstring& name, bool logFailures)
{
    const DWORD length = CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
    if (length <= 1) {
        if (logFailures)
            LOG_ERROR << L"Failed to get the length by CertGetNameStringW(), GetLastError=" << GetLastError();
        return false;
    }
    std::unique_ptr<wchar_t[]> buffer(new (std::nothrow) wchar_t[length]());
    if (!buffer) {
        if (logFailures)
            LOG_ERROR << L"Failed to allocate memory for " << length << L" wide char.";
        return false;
    }
    CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, buffer.get(), length);
    name.assign(buffer.get(), wcsnlen(buffer.get(), length));
    return true;
}

// The member tag of a file in a catalog: its hash in upper-case hexadecimal.
std::wstring MemberTag(const BYTE* hash, DWORD length)
{
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring tag;
    tag.reserve(2 * static_cast<size_t>(length));
    for (DWORD i = 0; i < length; ++i) {
        tag.push_back(kDigits[hash[i] >> 4]);
        tag.push_back(kDigits[hash[i] & 0x0F]);
    }
    return tag;
}

// A verification without user interface or revocation checks, of the kind given.
WINTRUST_DATA TrustRequest(DWORD choice)
{
    WINTRUST_DATA trust{};
    trust.cbStruct = sizeof trust;
    trust.dwUIChoice = WTD_UI_NONE;
    trust.fdwRevocationChecks = WTD_REVOKE_NONE;
    trust.dwUnionChoice = choice;
    trust.dwStateAction = WTD_STATEACTION_VERIFY;
    trust.dwProvFlags = WTD_REVOCATION_CHECK_NONE;
    return trust;
}

// Anyone who may add a catalog to the database can sign it with any name: the
// catalog, with the file as its member, must pass the trust check first.
bool IsCatalogTrusted(const CatalogFunctionTable& catalog, const wchar_t* catalogFile, BYTE* hash, DWORD hashLength,
                      const wchar_t* fileName, HANDLE file)
{
    if (!catalog.pfVerifyTrust) {
        LOG_ERROR << L"The catalog cannot be verified: " << catalogFile;
        return false;
    }
    const std::wstring tag = MemberTag(hash, hashLength);
    WINTRUST_CATALOG_INFO member{};
    member.cbStruct = sizeof member;
    member.pcwszCatalogFilePath = catalogFile;
    member.pcwszMemberTag = tag.c_str();
    member.pcwszMemberFilePath = fileName;
    member.hMemberFile = file;
    member.pbCalculatedFileHash = hash;
    member.cbCalculatedFileHash = hashLength;
    WINTRUST_DATA trust = TrustRequest(WTD_CHOICE_CATALOG);
    trust.pCatalog = &member;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = catalog.pfVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trust);
    trust.dwStateAction = WTD_STATEACTION_CLOSE;
    catalog.pfVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trust);
    if (status != 0)
        LOG_ERROR << L"The catalog is not trusted: " << catalogFile << L", WinVerifyTrust() returns " << status;
    return status == 0;
}

// Finds the catalog that holds the open file's hash and, when that catalog
// is trusted, reads its signer.
bool VerifyThroughCatalog(const CatalogFunctionTable& catalog, HCATADMIN admin, const wchar_t* fileName, HANDLE file,
                          std::wstring& signer)
{
    BYTE hash[32] = {};
    DWORD hashLength = sizeof hash;
    const BOOL hashed = catalog.bSecondGeneration ? catalog.pfCalcHashFromFileHandle2(admin, file, &hashLength, hash, 0)
                                                  : catalog.pfCalcHashFromFileHandle(file, &hashLength, hash, 0);
    if (!hashed)
        return false;
    HCATINFO info = catalog.pfEnumCatalogFromHash(admin, hash, hashLength, 0, nullptr);
    if (info == nullptr)
        return false;
    bool found = false;
    CATALOG_INFO details{};
    details.cbStruct = sizeof details;
    if (catalog.pfCatalogInfoFromContext(info, &details, 0)) {
        details.wszCatalogFile[MAX_PATH - 1] = L'\0';
        found = IsCatalogTrusted(catalog, details.wszCatalogFile, hash, hashLength, fileName, file) &&
                GetCatalogSignerName(details.wszCatalogFile, signer);
    } else {
        LOG_ERROR << L" CryptCATCatalogInfoFromContext fail! " << GetLastError();
    }
    catalog.pfReleaseCatalogContext(admin, info, 0);
    return found;
}

void LogUnsigned(const wchar_t* fileName, LONG trustStatus, uint64_t elapsed)
{
    LOG_ERROR << L"Unsigned file! file=" << fileName << L", WinVerifyTrust() returns " << trustStatus;
    LOG_LEAVE(L"ForcePreIncludeQXFile") << L"File is not signed! file=" << fileName << L", elapsed time = " << elapsed
                                        << L" milliseconds";
}

}  // namespace

unique_file OpenSharingReadOnly(const wchar_t* fileName)
{
    return unique_file(
        CreateFileW(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool GetSignerName(HANDLE trustState, std::wstring& name)
{
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(trustState);
    if (provider == nullptr) {
        LOG_ERROR << L"WTHelperProvDataFromStateData() failed, GetLastError=" << GetLastError();
        return false;
    }
    CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
    if (signer == nullptr || signer->csCertChain == 0 || signer->pasCertChain == nullptr) {
        LOG_ERROR << L"WTHelperGetProvSignerFromChain() failed, GetLastError=" << GetLastError();
        return false;
    }
    PCCERT_CONTEXT certificate = signer->pasCertChain[0].pCert;
    if (certificate == nullptr) {
        LOG_ERROR << L"CRYPT_PROVIDER_CERT.pCert is invalid!";
        return false;
    }
    return ReadDisplayName(certificate, name, true);
}

bool GetCatalogSignerName(const wchar_t* catalogPath, std::wstring& name)
{
    if (catalogPath == nullptr)
        return false;
    HCERTSTORE rawStore = nullptr;
    HCRYPTMSG rawMessage = nullptr;
    if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, catalogPath, CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                          CERT_QUERY_FORMAT_FLAG_BINARY, 0, nullptr, nullptr, nullptr, &rawStore, &rawMessage, nullptr))
        return false;
    const unique_cert_store store(rawStore);
    const unique_crypt_msg message(rawMessage);

    DWORD size = 0;
    if (!CryptMsgGetParam(message.get(), CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) || size == 0)
        return false;
    const unique_local info(LocalAlloc(LPTR, size));
    if (!info)
        return false;
    if (!CryptMsgGetParam(message.get(), CMSG_SIGNER_INFO_PARAM, 0, info.get(), &size))
        return false;
    const auto* signerInfo = static_cast<const CMSG_SIGNER_INFO*>(info.get());

    CERT_INFO lookup{};
    lookup.Issuer = signerInfo->Issuer;
    lookup.SerialNumber = signerInfo->SerialNumber;
    const unique_cert_context certificate(CertFindCertificateInStore(
        store.get(), X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, CERT_FIND_SUBJECT_CERT, &lookup, nullptr));
    if (!certificate)
        return false;
    return ReadDisplayName(certificate.get(), name, false);
}

int32_t ForcePreIncludeQXFile(const wchar_t* fileName, wchar_t* signerName, uint32_t length, uint8_t* verified)
{
    return ForcePreIncludeQXFile(CatalogFunctions(), fileName, signerName, length, verified);
}

int32_t ForcePreIncludeQXFile(const CatalogFunctionTable& catalog, const wchar_t* fileName, wchar_t* signerName,
                              uint32_t length, uint8_t* verified)
{
    LOG_ENTER(L"ForcePreIncludeQXFile") << L"pcwszFileName = " << fileName;
    const ULONGLONG started = GetTickCount64();
    if (fileName == nullptr || verified == nullptr) {
        LogUnsigned(fileName, 0, GetTickCount64() - started);
        return SIGN_CHECK_BAD_ARGUMENT_OR_FILE;
    }
    *verified = 0;

    const unique_file file = OpenSharingReadOnly(fileName);
    if (!file) {
        LOG_ERROR << L" PreIncludeQXFile CreateFile fail! " << GetLastError();
        LogUnsigned(fileName, 0, GetTickCount64() - started);
        return SIGN_CHECK_BAD_ARGUMENT_OR_FILE;
    }

    int32_t result = 0;
    std::wstring signer;
    const wchar_t* how = L"embedded";

    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = fileName;
    fileInfo.hFile = file.get();
    WINTRUST_DATA trust = TrustRequest(WTD_CHOICE_FILE);
    trust.pFile = &fileInfo;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG trustStatus = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trust);
    if (trustStatus == 0) {
        if (GetSignerName(trust.hWVTStateData, signer))
            *verified = 1;
        else
            LOG_ERROR << L"GetSignerInfo_FromWinVerifyTrustStateData() failed, GetLastError=" << GetLastError();
    }
    trust.dwStateAction = WTD_STATEACTION_CLOSE;
    if (WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trust) != 0)
        LOG_ERROR << L"WinVerifyTrust clears previous stored state failed.";

    if (*verified == 0) {
        if (!catalog.bAvailable) {
            LOG_ERROR << L"g_WinCryptUtil init fail!";
            result = SIGN_CHECK_NO_CATALOG_FUNCTIONS;
        } else {
            HCATADMIN admin = nullptr;
            const BOOL acquired = catalog.bSecondGeneration
                                      ? catalog.pfAcquireContext2(&admin, nullptr, L"SHA1", nullptr, 0)
                                      : catalog.pfAcquireContext(&admin, nullptr, 0);
            if (!acquired) {
                LOG_NOTICE << L"CryptCATAdminAcquireContext failed, GetLastError=" << GetLastError();
                result = SIGN_CHECK_NO_CATALOG_CONTEXT;
            } else {
                if (VerifyThroughCatalog(catalog, admin, fileName, file.get(), signer)) {
                    *verified = 1;
                    how = L"catalog";
                }
                catalog.pfReleaseContext(admin, 0);
            }
        }
    }

    if (*verified != 0 && signerName != nullptr && length > 0) {
        wmemset(signerName, L'\0', length);
        wcsncpy(signerName, signer.c_str(), std::min<size_t>(signer.size(), length - 1));
    }
    const uint64_t elapsed = GetTickCount64() - started;

    if (*verified != 0) {
        LOG_LEAVE(L"ForcePreIncludeQXFile")
            << L"Is " << how << L" signed. Signer Name = " << signer << L", iRet = "
            << static_cast<int32_t>(signer.size()) << L", elapsed time = " << elapsed << L" milliseconds";
        return static_cast<int32_t>(signer.size());
    }
    LogUnsigned(fileName, trustStatus, elapsed);
    return result;
}
