#include "iconv.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

struct zbar_iconv_state {
    UINT code_page;
};

static UINT code_page_of(const char* name) {
    if (strcmp(name, "UTF-8") == 0) {
        return CP_UTF8;
    }
    if (strcmp(name, "SJIS") == 0) {
        return 932;
    }
    if (strcmp(name, "BIG-5") == 0) {
        return 950;
    }
    if (strcmp(name, "CP437") == 0) {
        return 437;
    }
    if (strncmp(name, "ISO8859-", 8) == 0) {
        /* ISO 8859-1 .. -16 are code pages 28591 .. 28606 (there is no part 12). */
        const int part = atoi(name + 8);
        if (part >= 1 && part <= 16 && part != 12) {
            return (UINT)(28590 + part);
        }
    }
    return 0;
}

iconv_t iconv_open(const char* tocode, const char* fromcode) {
    const UINT cp = code_page_of(fromcode);
    if (strcmp(tocode, "UTF-8") != 0 || cp == 0 || !IsValidCodePage(cp)) {
        errno = EINVAL;
        return (iconv_t)-1;
    }
    struct zbar_iconv_state* cd = malloc(sizeof *cd);
    if (cd == NULL) {
        errno = ENOMEM;
        return (iconv_t)-1;
    }
    cd->code_page = cp;
    return cd;
}

size_t iconv(iconv_t cd, char** inbuf, size_t* inbytesleft, char** outbuf, size_t* outbytesleft) {
    if (inbuf == NULL || *inbuf == NULL || *inbytesleft == 0) {
        return 0; /* no shift state to reset or flush */
    }
    if (*inbytesleft > 0x3FFFFFFF) {
        errno = E2BIG;
        return (size_t)-1;
    }
    const int in_len = (int)*inbytesleft;
    /* MB_ERR_INVALID_CHARS makes an invalid byte an error instead of U+FFFD, so ZBar goes on to
       try its next character set as it does with a real iconv. UTF-8 itself is checked by the
       same flag. */
    const int wide_len =
        MultiByteToWideChar(cd->code_page, MB_ERR_INVALID_CHARS, *inbuf, in_len, NULL, 0);
    if (wide_len <= 0) {
        errno = EILSEQ;
        return (size_t)-1;
    }
    WCHAR* wide = malloc((size_t)wide_len * sizeof(WCHAR));
    if (wide == NULL) {
        errno = ENOMEM;
        return (size_t)-1;
    }
    MultiByteToWideChar(cd->code_page, MB_ERR_INVALID_CHARS, *inbuf, in_len, wide, wide_len);
    const int out_len = WideCharToMultiByte(CP_UTF8, 0, wide, wide_len, NULL, 0, NULL, NULL);
    if (out_len <= 0 || (size_t)out_len > *outbytesleft) {
        free(wide);
        errno = out_len <= 0 ? EILSEQ : E2BIG;
        return (size_t)-1;
    }
    WideCharToMultiByte(CP_UTF8, 0, wide, wide_len, *outbuf, out_len, NULL, NULL);
    free(wide);
    *inbuf += in_len;
    *inbytesleft = 0;
    *outbuf += out_len;
    *outbytesleft -= (size_t)out_len;
    return 0;
}

int iconv_close(iconv_t cd) {
    free(cd);
    return 0;
}
