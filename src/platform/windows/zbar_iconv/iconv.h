#pragma once

/* The slice of iconv that ZBar's QR text decoder calls, for the Windows build, which has no
   iconv: conversions into UTF-8 from the character sets a QR symbol can name (ISO 8859-x, CP437,
   Shift JIS, Big5, UTF-8), done by the Windows code-page converters. */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zbar_iconv_state* iconv_t;

/* Only "UTF-8" is a known target. An unknown character set gives (iconv_t)-1 and EINVAL. */
iconv_t iconv_open(const char* tocode, const char* fromcode);
/* Converts the whole input in one go; stops with EILSEQ on bytes that are not valid in the
   source character set, E2BIG when the output does not fit (nothing is written then). */
size_t iconv(iconv_t cd, char** inbuf, size_t* inbytesleft, char** outbuf, size_t* outbytesleft);
int iconv_close(iconv_t cd);

#ifdef __cplusplus
}
#endif
