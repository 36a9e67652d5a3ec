#pragma once
// One owner for every kind of handle: a move-only holder with a traits type
// that names the invalid value and the close call.
#include <windows.h>

#include <wincrypt.h>

#include <utility>

template <typename Traits>
class unique_handle {
public:
    using pointer = typename Traits::pointer;

    unique_handle() noexcept = default;
    explicit unique_handle(pointer value) noexcept : m_value(value) {}
    ~unique_handle() { reset(); }
    unique_handle(const unique_handle&) = delete;
    unique_handle& operator=(const unique_handle&) = delete;
    unique_handle(unique_handle&& other) noexcept : m_value(other.release()) {}
    unique_handle& operator=(unique_handle&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    pointer get() const noexcept { return m_value; }
    explicit operator bool() const noexcept { return m_value != Traits::invalid(); }
    pointer release() noexcept { return std::exchange(m_value, Traits::invalid()); }
    void reset(pointer value = Traits::invalid()) noexcept
    {
        if (m_value != Traits::invalid())
            Traits::close(m_value);
        m_value = value;
    }
    // For calls that fill a handle: closes what is held first.
    pointer* put() noexcept
    {
        reset();
        return &m_value;
    }

private:
    pointer m_value = Traits::invalid();
};

// The traits of a kind that is empty at its zero value and closed by one call
// that takes the value alone.
template <typename Pointer, auto Close>
struct CloseFunctionTraits {
    using pointer = Pointer;
    static pointer invalid() noexcept { return Pointer{}; }
    static void close(pointer value) noexcept { Close(value); }
};
// A file handle is empty at INVALID_HANDLE_VALUE, not at null.
struct FileHandleTraits : CloseFunctionTraits<HANDLE, CloseHandle> {
    static pointer invalid() noexcept { return INVALID_HANDLE_VALUE; }
};
// A store is closed with no flags: a context still held keeps it alive.
inline void CloseCertStore(HCERTSTORE store) noexcept
{
    CertCloseStore(store, 0);
}

using unique_event = unique_handle<CloseFunctionTraits<HANDLE, CloseHandle>>;
using unique_kernel_handle = unique_event;
using unique_file = unique_handle<FileHandleTraits>;
using unique_hkey = unique_handle<CloseFunctionTraits<HKEY, RegCloseKey>>;
using unique_service = unique_handle<CloseFunctionTraits<SC_HANDLE, CloseServiceHandle>>;
using unique_module = unique_handle<CloseFunctionTraits<HMODULE, FreeLibrary>>;
using unique_local = unique_handle<CloseFunctionTraits<HLOCAL, LocalFree>>;
using unique_cert_store = unique_handle<CloseFunctionTraits<HCERTSTORE, CloseCertStore>>;
using unique_crypt_msg = unique_handle<CloseFunctionTraits<HCRYPTMSG, CryptMsgClose>>;
using unique_cert_context = unique_handle<CloseFunctionTraits<PCCERT_CONTEXT, CertFreeCertificateContext>>;
