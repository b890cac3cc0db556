/* The five exported AMI functions (IBIS-AMI argument lists; "long" integers). */
#ifndef ORV_AMI_EXPORTS_H
#define ORV_AMI_EXPORTS_H

#include "ami/abi/AmiAbi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* AMI_Init stores in *AMI_memory_handle the handle that AMI_GetWave and AMI_Close take back;
   AMI_Resolve and AMI_Resolve_Close carry none and act on the current instance. The signatures
   must match the AmiAbi.h typedefs, which AMIExports.cpp asserts at compile time. */
long AMI_Init(double* impulse_matrix, long number_of_rows, long aggressors, double sample_interval,
              double bit_time, char* AMI_parameters_in, char** AMI_parameters_out,
              void** AMI_memory_handle, char** msg);
long AMI_GetWave(double* wave, long wave_size, double* clock_times, char** AMI_parameters_out,
                 void* AMI_memory);
long AMI_Close(void* AMI_memory);
void AMI_Resolve(double bit_time, char* AMI_parameters_in, char** AMI_parameters_out);
void AMI_Resolve_Close(void* pointer);

#ifdef __cplusplus
}
#endif

#endif
