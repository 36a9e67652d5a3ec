#pragma once
// An interface object with a manager, its implementation and a fake pool over a
// fake driver, on the stand-in host. Each layer can be left out.
#include <gtest/gtest.h>

#include "FakePorts.h"
#include "HostStandin.h"
#include "SystemAdapterInterface.h"
#include "SystemAdapterMgr.h"

inline bool TestCallback(uint32_t, EVENT_REPORT*)
{
    return false;
}

class AdapterFixture : public testing::Test {
protected:
    void SetUp() override { HostStandin_Reset(); }
    void TearDown() override { HostStandin_Reset(); }

    enum Layers : uint32_t { kImpl = 1, kPoolFacade = 2, kPool = 4, kAll = 7 };

    // Links a manager with the given layers into the interface object.
    void Build(uint32_t layers = kAll)
    {
        manager = std::make_unique<CSystemAdapterMgr>(VESK_OK);
        if (layers & kImpl) {
            auto impl = std::make_unique<CSystemAdapterMgrImpl>(&iface, &driver, HostStandin_Table(), TestCallback);
            if (layers & kPoolFacade) {
                auto made = std::make_unique<FakePool>(journal);
                made->bHasPool = (layers & kPool) != 0;
                pool = made.get();
                iface.SetThreadPool(pool);
                impl->AttachPool(std::move(made));
            }
            manager->SetImpl(std::move(impl));
        }
        ASSERT_TRUE(iface.LinkManager(manager.get()));
    }

    VESKSTATUS Call(uint32_t id, void* in = nullptr, void* out = nullptr) { return iface.CallFunc(id, in, out); }
    CSystemAdapterMgrImpl& Impl() { return *manager->Impl(); }

    Journal journal;
    FakeDriver driver{journal};
    ISystemAdapterInterface iface{&driver, HostStandin_Table(), VESK_E_PLUGIN_NOT_STARTED};
    std::unique_ptr<CSystemAdapterMgr> manager;
    FakePool* pool = nullptr;
};
