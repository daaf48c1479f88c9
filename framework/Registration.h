// What every deliverable registers with the FFGL layer: a factory for its one
// plug-in class and the information record built from its metadata.
#pragma once

#include "framework/PluginBase.h"

#include "ffgl/FFGLPluginInfo.h"

#include <new>

namespace kelvaro {

// Allocates without throwing; a constructor that throws counts as no object.
template <class Plugin, const PluginMetadata& metadata>
FFUInt32 createPlugin(CFFGLPlugin** out) {
    if (!out) return FF_FAIL;
    try {
        *out = new (std::nothrow) Plugin(&metadata);
    } catch (...) {
        *out = nullptr;
    }
    return *out ? FF_SUCCESS : FF_FAIL;
}

// The library's information record: API 2.1, plug-in version from the
// metadata, FFGL type equal to the kind.
template <class Plugin, const PluginMetadata& metadata>
CFFGLPluginInfo registerPlugin() {
    return CFFGLPluginInfo(createPlugin<Plugin, metadata>, metadata.id, metadata.name, 2, 1,
                           static_cast<FFUInt32>(metadata.versionMajor), static_cast<FFUInt32>(metadata.versionMinor),
                           static_cast<FFUInt32>(metadata.kind), metadata.description, kAboutText);
}

}  // namespace kelvaro
