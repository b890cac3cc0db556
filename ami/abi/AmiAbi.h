/* Function types of the five AMI functions (IBIS-AMI argument lists; "long" integers): the
   library's exports are declared with them and every loader of an AMI library casts to them. */
#ifndef ORV_AMI_ABI_H
#define ORV_AMI_ABI_H

#ifdef __cplusplus
extern "C" {
#endif

typedef long (*TAmiInitFn)(double* impulse_matrix, long number_of_rows, long aggressors,
                           double sample_interval, double bit_time, char* AMI_parameters_in,
                           char** AMI_parameters_out, void** AMI_memory_handle, char** msg);
typedef long (*TAmiGetWaveFn)(double* wave, long wave_size, double* clock_times,
                              char** AMI_parameters_out, void* AMI_memory);
typedef long (*TAmiCloseFn)(void* AMI_memory);
typedef void (*TAmiResolveFn)(double bit_time, char* AMI_parameters_in, char** AMI_parameters_out);
typedef void (*TAmiResolveCloseFn)(void* pointer);

#ifdef __cplusplus
}
#endif

#endif
