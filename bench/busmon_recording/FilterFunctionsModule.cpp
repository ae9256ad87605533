// The store's filter functions as a module that the sqlite3 program loads (".load <module>
// talvo_filter_functions_init"), so that it runs the store's very statements.
#include "vormek/access/busmonitor/StoreFilterFunctions.h"

#include <sqlite3.h>

extern "C" __attribute__((visibility("default"))) int talvo_filter_functions_init(sqlite3* handle, char** error,
                                                                                   const void*)
{
    if (qcl::addFilterFunctions(handle))
        return SQLITE_OK;
    *error = sqlite3_mprintf("the filter functions could not be added");
    return SQLITE_ERROR;
}
