// In place of the 32-bit regsvr32.exe where the system lacks one: registers
// (or with /u unregisters) one server DLL and answers with regsvr32's exit
// codes, 0 on success.
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {
enum ExitCode : int { kOk = 0, kBadArguments = 1, kLoadFailed = 3, kNoEntryPoint = 4, kCallFailed = 5 };

int Run()
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return kBadArguments;
    bool unregister = false;
    std::wstring dll;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"/u" || arg == L"-u")
            unregister = true;
        else if (arg == L"/s" || arg == L"-s")
            continue;
        else
            dll = arg;
    }
    LocalFree(argv);
    if (dll.empty())
        return kBadArguments;

    HMODULE module = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return kLoadFailed;
    using Entry = HRESULT(WINAPI*)();
    const auto entry = reinterpret_cast<Entry>(
        reinterpret_cast<void*>(GetProcAddress(module, unregister ? "DllUnregisterServer" : "DllRegisterServer")));
    int result = kNoEntryPoint;
    if (entry)
        result = FAILED(entry()) ? kCallFailed : kOk;
    FreeLibrary(module);
    return result;
}
}  // namespace

int main()
{
    return Run();
}
