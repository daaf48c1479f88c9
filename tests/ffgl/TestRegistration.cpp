// The one information record of the test executable, as a deliverable has it.
#include "TestPlugin.h"

static CFFGLPluginInfo testInfo(createTestPlugin, "KT01", "KV Test Sixteen!", 2, 1, 1, 0, FF_SOURCE,
                                "A test plug-in", "Test about text");
