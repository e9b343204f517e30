/*
 * Numbers URIs by their place in a growing list, counted from 1, so a repeated URI gets its old
 * number and 0 stays invalid. Both feature structs hold the object's own address, so it must not
 * be copied or moved.
 */
#pragma once

// The URID map and unmap features of the plain LV2 test hosts.
#include <lv2/urid/urid.h>

#include <string>
#include <vector>

class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        for (std::size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) i + 1;

        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    const char* unmap (LV2_URID urid) const { return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr; }

    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID u) { return static_cast<UridMap*> (h)->unmap (u); } };

private:
    std::vector<std::string> uris;
};
