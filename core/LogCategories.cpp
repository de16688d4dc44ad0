/*
 * Each accessor returns a reference to a static category that lives until exit, so it can be used
 * from any thread and before other objects are set up; the macro keeps the six definitions alike
 * but for accessor and name.
 */
#include "core/LogCategories.h"

// Function-local statics: created on first use, with debug as the lowest enabled level.
#define VEXTORA_CATEGORY(accessor, name)                                                           \
    const QLoggingCategory& accessor()                                                             \
    {                                                                                              \
        static const QLoggingCategory category(name, QtDebugMsg);                                  \
        return category;                                                                           \
    }

// These names are what logging filter rules match, for example "vextora.network.debug=false".
VEXTORA_CATEGORY(lcMain, "vextora.main")
VEXTORA_CATEGORY(lcNetwork, "vextora.network")
VEXTORA_CATEGORY(lcUpload, "vextora.upload")
VEXTORA_CATEGORY(lcImage, "vextora.image")
VEXTORA_CATEGORY(lcDatabase, "vextora.database")
VEXTORA_CATEGORY(lcAuth, "vextora.auth")
