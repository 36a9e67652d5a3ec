#pragma once
// The eleven value classes. Each says how it stores its value (Read/Write of
// its own storage item) and which conversions it allows; CConfigValueTyped
// turns that into the getters and setters of CConfigValue. The conversion
// code is instantiated once, in ConfigValueTypes.cpp.
#include "ConfigValue.h"

template <typename Derived>
class CConfigValueTyped : public CConfigValue {
public:
    VESKSTATUS GetValue(std::wstring& out) const noexcept override { return Self().Read(out); }
    VESKSTATUS GetValue(unsigned long long& out) const noexcept override { return Self().Read(out); }
    VESKSTATUS GetValue(unsigned int& out) const noexcept override { return Self().Read(out); }
    VESKSTATUS GetValue(unsigned short& out) const noexcept override { return Self().Read(out); }
    VESKSTATUS GetValue(unsigned char& out) const noexcept override { return Self().Read(out); }
    VESKSTATUS GetValue(long long& out) const noexcept override { return Self().Read(out); }
    VESKSTATUS GetValue(int& out) const noexcept override { return Self().Read(out); }
    VESKSTATUS GetValue(short& out) const noexcept override { return Self().Read(out); }
    VESKSTATUS GetValue(char& out) const noexcept override { return Self().Read(out); }
    VESKSTATUS GetValue(bool& out) const noexcept override { return Self().Read(out); }
    VESKSTATUS GetValue(VESK_DataHandleWrapper& out) const noexcept override { return Self().Read(out); }

    VESKSTATUS SetValue(const std::wstring& in) noexcept override { return Self().Write(in); }
    VESKSTATUS SetValue(unsigned long long in) noexcept override { return Self().Write(in); }
    VESKSTATUS SetValue(unsigned int in) noexcept override { return Self().Write(in); }
    VESKSTATUS SetValue(unsigned short in) noexcept override { return Self().Write(in); }
    VESKSTATUS SetValue(unsigned char in) noexcept override { return Self().Write(in); }
    VESKSTATUS SetValue(long long in) noexcept override { return Self().Write(in); }
    VESKSTATUS SetValue(int in) noexcept override { return Self().Write(in); }
    VESKSTATUS SetValue(short in) noexcept override { return Self().Write(in); }
    VESKSTATUS SetValue(char in) noexcept override { return Self().Write(in); }
    VESKSTATUS SetValue(bool in) noexcept override { return Self().Write(in); }
    VESKSTATUS SetValue(const VESK_DataHandleWrapper& in) noexcept override { return Self().Write(in); }

protected:
    // Replaces the value's handle by a new 0x70005 handle that `fill` writes.
    template <typename Fill>
    VESKSTATUS Store(Fill fill) noexcept;

private:
    friend Derived;
    explicit CConfigValueTyped(uint32_t typeCode) noexcept : CConfigValue(typeCode) {}

    const Derived& Self() const noexcept { return static_cast<const Derived&>(*this); }
    Derived& Self() noexcept { return static_cast<Derived&>(*this); }
};

class CConfigValueBool final : public CConfigValueTyped<CConfigValueBool> {
public:
    CConfigValueBool() noexcept : CConfigValueTyped(CONFIG_TYPE_BOOL) {}
    ~CConfigValueBool() override = default;

    template <typename U>
    VESKSTATUS Read(U& out) const noexcept;
    template <typename U>
    VESKSTATUS Write(const U& in) noexcept;
};

// One class for the eight integer widths.
template <typename T>
class CConfigValueInt final : public CConfigValueTyped<CConfigValueInt<T>> {
public:
    CConfigValueInt() noexcept : CConfigValueTyped<CConfigValueInt<T>>(ConfigTypeCodeOf<T>) {}
    ~CConfigValueInt() override = default;

    template <typename U>
    VESKSTATUS Read(U& out) const noexcept;
    template <typename U>
    VESKSTATUS Write(const U& in) noexcept;

private:
    T Stored() const noexcept;
};

class CConfigValueWstr final : public CConfigValueTyped<CConfigValueWstr> {
public:
    CConfigValueWstr() noexcept : CConfigValueTyped(CONFIG_TYPE_WSTR) {}
    ~CConfigValueWstr() override = default;

    template <typename U>
    VESKSTATUS Read(U& out) const noexcept;
    template <typename U>
    VESKSTATUS Write(const U& in) noexcept;
};

// A nested data handle, stored as its name id (u32 item 0x70005) and the
// handle itself as a child item under that name id.
class CConfigValueComplex final : public CConfigValueTyped<CConfigValueComplex> {
public:
    CConfigValueComplex() noexcept : CConfigValueTyped(CONFIG_TYPE_COMPLEX) {}
    ~CConfigValueComplex() override = default;

    template <typename U>
    VESKSTATUS Read(U& out) const noexcept;
    template <typename U>
    VESKSTATUS Write(const U& in) noexcept;

    uint32_t NestedNameId() const noexcept { return m_uiNestedNameId; }

private:
    void OnSharedFromMessage() noexcept override;

    uint32_t m_uiNestedNameId = 0;
};

extern template class CConfigValueTyped<CConfigValueBool>;
extern template class CConfigValueTyped<CConfigValueWstr>;
extern template class CConfigValueTyped<CConfigValueComplex>;
#define VESK_CONFIG_INT_EXTERN(T)             \
    extern template class CConfigValueInt<T>; \
    extern template class CConfigValueTyped<CConfigValueInt<T>>;
VESK_CONFIG_INT_EXTERN(char)
VESK_CONFIG_INT_EXTERN(short)
VESK_CONFIG_INT_EXTERN(int)
VESK_CONFIG_INT_EXTERN(long long)
VESK_CONFIG_INT_EXTERN(unsigned char)
VESK_CONFIG_INT_EXTERN(unsigned short)
VESK_CONFIG_INT_EXTERN(unsigned int)
VESK_CONFIG_INT_EXTERN(unsigned long long)
#undef VESK_CONFIG_INT_EXTERN
