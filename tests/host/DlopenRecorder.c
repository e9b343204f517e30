/* Preloaded into a test host: appends the name of every library the process
   asks dlopen for to the file named by FERROTONE_DLOPEN_LOG, one per line. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

void* dlopen (const char* name, int flags)
{
    static void* (*next) (const char*, int);
    const char* log = getenv ("FERROTONE_DLOPEN_LOG");

    if (next == NULL)
        next = (void* (*) (const char*, int)) dlsym (RTLD_NEXT, "dlopen");

    if (log != NULL && name != NULL)
    {
        FILE* f = fopen (log, "a");

        if (f != NULL)
        {
            fprintf (f, "%s\n", name);
            fclose (f);
        }
    }

    return next (name, flags);
}
