/* UTF-8 and UTF-16 conversions behind the iconv interface (see iconv.h). Each call converts
 * whole characters only: one that does not fit the output stops it with E2BIG, one cut at the
 * end of the input with EINVAL, a malformed one (overlong UTF-8, a lone surrogate, a value
 * past U+10FFFF) with EILSEQ; the pointers then stand before that character. */
#include "iconv.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>

/* Converts text one character at a time through its code point: iconv calls decode on the input,
   passes the result to encode, and moves the caller's pointers and counts only when both succeed.
   iconv_open allocates the converter that names the two encodings, iconv only reads it, and
   iconv_close frees it. Nothing carries over between calls, so unconverted bytes stay with the
   caller. The helpers report through their return values, which iconv turns into errno. */
enum encoding { ENC_UTF8, ENC_UTF16LE, ENC_UTF16BE, ENC_UNKNOWN };

/* Neither field is ever ENC_UNKNOWN, because iconv_open refuses it; decode, encode and put16 rely
   on this, taking whatever is neither UTF-8 nor UTF-16LE as big-endian. */
struct converter {
    enum encoding from;
    enum encoding to;
};

/* Only `a` is folded to upper case, so `b` must already be in capitals. */
static int same_name(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a >= 'a' && *a <= 'z' ? (char)(*a - 'a' + 'A') : *a;
        if (x != *b) return 0;
    }
    /* Equal only if both strings ended together: "utf-16" against "UTF-16LE" stops at NUL versus
       'L' and fails. */
    return *a == *b;
}

static enum encoding encoding_of(const char* name) {
    if (same_name(name, "UTF-8") || same_name(name, "UTF8")) return ENC_UTF8;
    if (same_name(name, "UTF-16LE") || same_name(name, "UTF16LE")) return ENC_UTF16LE;
    if (same_name(name, "UTF-16BE") || same_name(name, "UTF16BE")) return ENC_UTF16BE;
    return ENC_UNKNOWN;
}

iconv_t iconv_open(const char* tocode, const char* fromcode) {
    struct converter* c;
    enum encoding to = encoding_of(tocode), from = encoding_of(fromcode);
    if (to == ENC_UNKNOWN || from == ENC_UNKNOWN) {
        errno = EINVAL;
        return (iconv_t)-1;
    }
    c = malloc(sizeof *c);
    if (!c) {
        errno = ENOMEM;
        return (iconv_t)-1;
    }
    c->from = from;
    c->to = to;
    return c;
}

int iconv_close(iconv_t cd) {
    /* (iconv_t)-1 is what a failed iconv_open returns, so it must not reach free. */
    if (cd == (iconv_t)-1 || !cd) {
        errno = EBADF;
        return -1;
    }
    free(cd);
    return 0;
}

/* Reads one character: its length in bytes, 0 when cut short (EINVAL), -1 when malformed. */
static int decode(enum encoding enc, const unsigned char* s, size_t n, uint32_t* cp) {
    if (enc == ENC_UTF8) {
        /* The smallest code point that needs each length, indexed by length. It catches overlong
           forms: C0 80 gives 0, below the 0x80 that two bytes require. */
        static const uint32_t min_of_length[] = {0, 0, 0x80, 0x800, 0x10000};
        int len, i;
        uint32_t v;
        if (n < 1) return 0;
        if (s[0] < 0x80) {
            *cp = s[0];
            return 1;
        }
        if ((s[0] & 0xE0) == 0xC0) {
            len = 2;
            v = s[0] & 0x1F;
        } else if ((s[0] & 0xF0) == 0xE0) {
            len = 3;
            v = s[0] & 0x0F;
        } else if ((s[0] & 0xF8) == 0xF0) {
            len = 4;
            v = s[0] & 0x07;
        } else {
            return -1;
        }
        for (i = 1; i < len; ++i) {
            /* Tested byte by byte, so a bad byte that is present wins over a missing one: E2 82 is
               cut short, E2 41 is malformed. */
            if ((size_t)i >= n) return 0;
            if ((s[i] & 0xC0) != 0x80) return -1;
            /* Six bits per continuation byte: E2 82 AC goes 0x2, 0x82, 0x20AC. */
            v = (v << 6) | (s[i] & 0x3F);
        }
        if (v < min_of_length[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return -1;
        *cp = v;
        return len;
    } else {
        uint32_t hi, lo;
        if (n < 2) return 0;
        hi = enc == ENC_UTF16LE ? (uint32_t)(s[0] | s[1] << 8) : (uint32_t)(s[0] << 8 | s[1]);
        if (hi < 0xD800 || hi > 0xDFFF) {
            *cp = hi;
            return 2;
        }
        if (hi > 0xDBFF) return -1;
        /* A high surrogate at the end of the input may still get its other half, so it counts as
           cut short, not malformed. */
        if (n < 4) return 0;
        /* The halves carry ten bits each: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. */
        lo = enc == ENC_UTF16LE ? (uint32_t)(s[2] | s[3] << 8) : (uint32_t)(s[2] << 8 | s[3]);
        if (lo < 0xDC00 || lo > 0xDFFF) return -1;
        *cp = 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00);
        return 4;
    }
}

static void put16(enum encoding enc, unsigned char* d, uint32_t unit) {
    if (enc == ENC_UTF16LE) {
        d[0] = (unsigned char)(unit & 0xFF);
        d[1] = (unsigned char)(unit >> 8);
    } else {
        d[0] = (unsigned char)(unit >> 8);
        d[1] = (unsigned char)(unit & 0xFF);
    }
}

/* Writes one character: its length in bytes, 0 when it does not fit in n bytes. */
static int encode(enum encoding enc, unsigned char* d, size_t n, uint32_t cp) {
    if (enc == ENC_UTF8) {
        if (cp < 0x80) {
            if (n < 1) return 0;
            d[0] = (unsigned char)cp;
            return 1;
        }
        if (cp < 0x800) {
            if (n < 2) return 0;
            /* The shift binds tighter than the OR: U+00E9 gives C0 | 3 = C3, then A9. */
            d[0] = (unsigned char)(0xC0 | cp >> 6);
            d[1] = (unsigned char)(0x80 | (cp & 0x3F));
            return 2;
        }
        if (cp < 0x10000) {
            if (n < 3) return 0;
            d[0] = (unsigned char)(0xE0 | cp >> 12);
            d[1] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
            d[2] = (unsigned char)(0x80 | (cp & 0x3F));
            return 3;
        }
        if (n < 4) return 0;
        d[0] = (unsigned char)(0xF0 | cp >> 18);
        d[1] = (unsigned char)(0x80 | ((cp >> 12) & 0x3F));
        d[2] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
        d[3] = (unsigned char)(0x80 | (cp & 0x3F));
        return 4;
    }
    if (cp < 0x10000) {
        if (n < 2) return 0;
        put16(enc, d, cp);
        return 2;
    }
    if (n < 4) return 0;
    /* The reverse of the sum in decode: U+1F600 leaves 0xF600, which splits into 0x3D and 0x200,
       hence D83D DE00. */
    put16(enc, d, 0xD800 + ((cp - 0x10000) >> 10));
    put16(enc, d + 2, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    return 4;
}

size_t iconv(iconv_t cd, char** inbuf, size_t* inbytesleft, char** outbuf, size_t* outbytesleft) {
    const struct converter* c = cd;
    if (cd == (iconv_t)-1 || !cd) {
        errno = EBADF;
        return (size_t)-1;
    }
    /* No shift state to reset or flush. */
    if (!inbuf || !*inbuf) return 0;
    /* Tested before the input count, so a missing output fails even when no input is left. */
    if (!outbuf || !*outbuf || !outbytesleft) {
        errno = E2BIG;
        return (size_t)-1;
    }
    while (*inbytesleft > 0) {
        uint32_t cp = 0;
        int in = decode(c->from, (const unsigned char*)*inbuf, *inbytesleft, &cp);
        int out;
        if (in == 0) {
            errno = EINVAL;
            return (size_t)-1;
        }
        if (in < 0) {
            errno = EILSEQ;
            return (size_t)-1;
        }
        /* The input pointer has not moved yet, so after E2BIG a call with more room decodes the
           same character again. */
        out = encode(c->to, (unsigned char*)*outbuf, *outbytesleft, cp);
        if (out == 0) {
            errno = E2BIG;
            return (size_t)-1;
        }
        *inbuf += in;
        *inbytesleft -= (size_t)in;
        *outbuf += out;
        *outbytesleft -= (size_t)out;
    }
    return 0;
}
