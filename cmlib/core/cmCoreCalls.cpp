// The simulator services a code model calls (cm_analog_*, cm_message_*, ...), forwarded through
// the core-interface table the simulator hands to the library when it loads it.

#include "cmlib/abi/cmNgspice.h"

using ORV::cmCore;

// True when the simulator has supplied its table and the slot for fn is filled. The ## operator
// builds the member name, so cm_analog_alloc tests dllitf_cm_analog_alloc. Each wrapper below
// tests its own slot on every call, because the table arrives only after the library is loaded.
#define ORV_CORE(fn) (cmCore() && cmCore()->dllitf_##fn)

extern "C" {

// Without the slot nothing is written through the four result pointers, so a caller that may run
// without the simulator must set them beforehand.
void cm_climit_fcn(double in, double in_offset, double cntl_upper, double cntl_lower,
                   double lower_delta, double upper_delta, double limit_range, double gain,
                   int percent, double* out_final, double* pout_pin_final,
                   double* pout_pcntl_lower_final, double* pout_pcntl_upper_final)
{
    if (ORV_CORE(cm_climit_fcn))
        cmCore()->dllitf_cm_climit_fcn(in, in_offset, cntl_upper, cntl_lower, lower_delta,
                                       upper_delta, limit_range, gain, percent, out_final,
                                       pout_pin_final, pout_pcntl_lower_final,
                                       pout_pcntl_upper_final);
}

// Pure forwarding; y_output and dy_dx keep their earlier contents when the slot is empty.
void cm_smooth_corner(double x_input, double x_center, double y_center, double domain,
                      double lower_slope, double upper_slope, double* y_output, double* dy_dx)
{
    if (ORV_CORE(cm_smooth_corner))
        cmCore()->dllitf_cm_smooth_corner(x_input, x_center, y_center, domain, lower_slope,
                                          upper_slope, y_output, dy_dx);
}

void cm_smooth_discontinuity(double x_input, double x_lower, double y_lower, double x_upper,
                             double y_upper, double* y_output, double* dy_dx)
{
    if (ORV_CORE(cm_smooth_discontinuity))
        cmCore()->dllitf_cm_smooth_discontinuity(x_input, x_lower, y_lower, x_upper, y_upper,
                                                 y_output, dy_dx);
}

// The fallback returns 0.0 and leaves dout_din unwritten, and the x and y tables are not read.
double cm_smooth_pwl(double x_input, double* x, double* y, int size, double input_domain,
                     double* dout_din)
{
    return ORV_CORE(cm_smooth_pwl)
               ? cmCore()->dllitf_cm_smooth_pwl(x_input, x, y, size, input_domain, dout_din)
               : 0.0;
}

// The fallback 1.0 is the neutral value for a factor, so quantities multiplied by it stay at full
// size.
double cm_analog_ramp_factor(void)
{
    return ORV_CORE(cm_analog_ramp_factor) ? cmCore()->dllitf_cm_analog_ramp_factor() : 1.0;
}

void cm_analog_alloc(int tag, int bytes)
{
    if (ORV_CORE(cm_analog_alloc))
        cmCore()->dllitf_cm_analog_alloc(tag, bytes);
}

// The result can be null, so check it before use. The tag must be one given to cm_analog_alloc
// earlier.
void* cm_analog_get_ptr(int tag, int timepoint)
{
    return ORV_CORE(cm_analog_get_ptr) ? cmCore()->dllitf_cm_analog_get_ptr(tag, timepoint) : nullptr;
}

// Returns 1 without the slot, leaving integral and partial as they were; the other int-returning
// calls in this group also fall back to 1.
int cm_analog_integrate(double integrand, double* integral, double* partial)
{
    return ORV_CORE(cm_analog_integrate)
               ? cmCore()->dllitf_cm_analog_integrate(integrand, integral, partial)
               : 1;
}

int cm_analog_converge(double* state)
{
    return ORV_CORE(cm_analog_converge) ? cmCore()->dllitf_cm_analog_converge(state) : 1;
}

// Without the slot no breakpoint is set, and the only sign of it is the returned 1.
int cm_analog_set_temp_bkpt(double time)
{
    return ORV_CORE(cm_analog_set_temp_bkpt) ? cmCore()->dllitf_cm_analog_set_temp_bkpt(time) : 1;
}

int cm_analog_set_perm_bkpt(double time)
{
    return ORV_CORE(cm_analog_set_perm_bkpt) ? cmCore()->dllitf_cm_analog_set_perm_bkpt(time) : 1;
}

// Has no return value, so a caller cannot tell whether the request reached the simulator.
void cm_analog_not_converged(void)
{
    if (ORV_CORE(cm_analog_not_converged))
        cmCore()->dllitf_cm_analog_not_converged();
}

void cm_analog_auto_partial(void)
{
    if (ORV_CORE(cm_analog_auto_partial))
        cmCore()->dllitf_cm_analog_auto_partial();
}

// Null when there is no table to ask, so test the text before printing it.
char* cm_message_get_errmsg(void)
{
    return ORV_CORE(cm_message_get_errmsg) ? cmCore()->dllitf_cm_message_get_errmsg() : nullptr;
}

// The message is dropped when the slot is empty, and 1 is returned.
int cm_message_send(char* msg)
{
    return ORV_CORE(cm_message_send) ? cmCore()->dllitf_cm_message_send(msg) : 1;
}

// The fallback 0.0 cannot be told apart from a netlist value that is really zero.
double cm_netlist_get_c(void)
{
    return ORV_CORE(cm_netlist_get_c) ? cmCore()->dllitf_cm_netlist_get_c() : 0.0;
}

double cm_netlist_get_l(void)
{
    return ORV_CORE(cm_netlist_get_l) ? cmCore()->dllitf_cm_netlist_get_l() : 0.0;
}

// The simulator (39.3) fills its table without the node-name and probe entries, so every slot
// from cm_get_node_name on holds the function meant for the slot two further down. Those
// services are provided here instead and the shifted slots are never called.

const char* cm_get_node_name(const char* conn, unsigned int port) { return nullptr; }

// The other complex functions build their results here, by value, so an operand may also be the
// variable that receives the result.
Complex_t cm_complex_set(double real, double imag)
{
    Complex_t c;
    c.real = real;
    c.imag = imag;
    return c;
}

Complex_t cm_complex_add(Complex_t x, Complex_t y) { return cm_complex_set(x.real + y.real, x.imag + y.imag); }

Complex_t cm_complex_subtract(Complex_t x, Complex_t y)
{
    return cm_complex_set(x.real - y.real, x.imag - y.imag);
}

// (1 + 2j)(3 + 4j) gives 3 - 8 = -5 for the real part and 4 + 6 = 10 for the imaginary part.
Complex_t cm_complex_multiply(Complex_t x, Complex_t y)
{
    return cm_complex_set(x.real * y.real - x.imag * y.imag, x.real * y.imag + x.imag * y.real);
}

// Multiplies by the conjugate of y and divides by its squared magnitude d, so y must not be zero.
// For (1 + 2j) / (3 + 4j), d = 25 and the result is 11/25 + j 2/25 = 0.44 + 0.08j.
Complex_t cm_complex_divide(Complex_t x, Complex_t y)
{
    double d = y.real * y.real + y.imag * y.imag;
    return cm_complex_set((x.real * y.real + x.imag * y.imag) / d, (x.imag * y.real - x.real * y.imag) / d);
}

// Always null, whether or not the simulator has supplied its table; callers need a path of their
// own.
char* cm_get_path(void) { return nullptr; }

// No circuit is ever handed out, so a device must not dereference the result.
CKTcircuit* cm_get_circuit(void) { return nullptr; }

// The three stream functions return the C library's standard streams, which the caller must not
// close.
FILE* cm_stream_out(void) { return stdout; }
FILE* cm_stream_in(void) { return stdin; }
FILE* cm_stream_err(void) { return stderr; }

} // extern "C"
