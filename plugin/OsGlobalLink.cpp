#include "plugin/OsGlobalLink.h"

namespace vk
{
OsRack& OsRack::global() noexcept
{
    static OsRack rack;
    return rack;
}

OsGlobalLink& OsGlobalLink::instance()
{
    static OsGlobalLink link;
    return link;
}

OsGlobalLink::OsGlobalLink() = default;

bool OsGlobalLink::readShared (int&, int&, int&) { return false; }

void OsGlobalLink::publish (int, int) {}

void OsGlobalLink::poll() {}

void OsGlobalLink::timerCallback() { poll(); }
} // namespace vk
