/* Included ahead of the mesher's own source when it is compiled into the library: its exit, its
 * console output and its heap go through the library, so that a mesher error returns to
 * fsvrTriangulate as a result code and nothing is printed or leaked behind the host's back. */
#ifndef ORV_FSVR_TRIANGLE_HOOKS_H
#define ORV_FSVR_TRIANGLE_HOOKS_H

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Leaves the running mesher call (never the process). */
void fsvrTriangleExit(int status) __attribute__((noreturn));
/* The mesher's console text: to its log file when one is open, else to the solver's sink. */
int fsvrTrianglePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
/* The mesher's heap, tracked while a mesher call runs. */
void* fsvrTriangleMalloc(size_t size);
void fsvrTriangleFree(void* block);

#ifdef __cplusplus
}
#endif

#ifndef __cplusplus
#define exit(status) fsvrTriangleExit(status)
#define printf fsvrTrianglePrintf
#define malloc(size) fsvrTriangleMalloc(size)
#define free(block) fsvrTriangleFree(block)
#endif

#endif
