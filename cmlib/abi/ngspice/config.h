/* Build settings of the simulator the code-model library is loaded into
 * (the distribution's 39.3 package): XSPICE and CIDER on, OSDI off.
 * Only what changes the layout of the shared records matters here. */
#ifndef ORV_CMLIB_NGSPICE_CONFIG_H
#define ORV_CMLIB_NGSPICE_CONFIG_H

#define XSPICE 1
#define CIDER 1
#define PSS 1
#define SIMULATOR 1
#undef OSDI

#define HAVE_LIMITS_H 1
#define HAVE_FLOAT_H 1
#define STDC_HEADERS 1
#define HAVE_STRINGS_H 1
#define HAVE_CTYPE_H 1
#define HAVE_FCNTL_H 1
#define HAVE_UNISTD_H 1
#define HAVE_DLFCN_H 1
#define HAVE_ISNAN 1
#define HAVE_ISINF 1
#define HAVE_DECL_ISNAN 1
#define HAVE_DECL_ISINF 1

#endif
