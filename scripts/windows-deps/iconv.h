/* The character conversion poppler-cpp calls, for a C library that has none: UTF-8 and
 * UTF-16 (little- or big-endian) into one another, with the standard interface and errors
 * (E2BIG, EILSEQ, EINVAL). Built by scripts/windows-deps.sh for the Windows build only. */
#ifndef TF_DEPS_ICONV_H
#define TF_DEPS_ICONV_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* iconv_t;

iconv_t iconv_open(const char* tocode, const char* fromcode);
size_t iconv(iconv_t cd, char** inbuf, size_t* inbytesleft, char** outbuf, size_t* outbytesleft);
int iconv_close(iconv_t cd);

#ifdef __cplusplus
}
#endif

#endif
